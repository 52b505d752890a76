# Shared by scripts/windows-deps and scripts/windows-qt: a cache of libraries cross-built for
# Windows (MinGW-w64) from Debian's own source packages. Sourced, not run. The caller sets
# CACHE_NAME, SOURCES ("SOURCE-PACKAGE RELEASE" pairs), optionally EXTRA_STEPS (steps with no
# source package), a key_extra function (what besides the scripts decides the content) and one
# build_NAME function per entry, then calls cache_main "$@".
#
# The prefix lives outside the work tree (ORVANE_WIN_CACHE, default /var/cache/orvane-win),
# named by a hash of the calling script, this file, the toolchain, key_extra and the compiler,
# so a change of any of them builds anew and a later run on this machine finds it warm. Each
# entry is staged and marked done on its own, so an interrupted run resumes where it stopped;
# the prefix is moved into place only when every entry is in.
set -euo pipefail
shopt -s inherit_errexit
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
CACHE=${ORVANE_WIN_CACHE:-/var/cache/orvane-win}
HOST=x86_64-w64-mingw32
JOBS=${JOBS:-$(nproc)}
TOOLCHAIN=$ROOT/cmake/mingw-w64-x86_64.cmake
EXTRA_STEPS=()

log() { echo "$(basename "$0"): $*" >&2; }

# fetch SOURCE-PACKAGE: its pinned Debian source, unpacked with patches applied, in $WORK/src.
fetch() {
  local src=$1 release version dir
  release=$(release_of "$src")
  dir="$WORK/src/$src"
  if [ ! -f "$dir/.unpacked" ]; then
    rm -rf "$dir" "$dir.dl"
    local sandbox=()
    [ "$(id -u)" -eq 0 ] && sandbox=(-o APT::Sandbox::User=root)
    # Newest first; a revision listed in the index but not (or no longer) served is passed over.
    for version in $(apt-cache showsrc "$src" 2>/dev/null | sed -n 's/^Version: //p' \
                       | awk -v r="$release" 'index($0, r) == 1' | sort -rV); do
      mkdir -p "$dir.dl"
      if (cd "$dir.dl" && apt-get source -qq "${sandbox[@]}" --download-only "$src=$version" \
            >/dev/null 2>&1); then
        # apt checked the files against the signed archive index; the uploader's own signature
        # needs their key, which no package here carries.
        (cd "$dir.dl" && dpkg-source --no-check -x --skip-debianization ./*.dsc unpacked >/dev/null)
        mv "$dir.dl/unpacked" "$dir"
        echo "$src $version" >"$dir/.unpacked"
        break
      fi
      rm -rf "$dir.dl"
    done
    rm -rf "$dir.dl"
    if [ ! -f "$dir/.unpacked" ]; then
      log "no source of $src $release could be fetched (deb-src list there? scripts/bootstrap --windows)"
      exit 1
    fi
  fi
  cat "$dir/.unpacked" >>"$STAGE/versions.txt"
  echo "$dir"
}

release_of() {
  local entry
  for entry in "${SOURCES[@]}"; do
    set -- $entry
    [ "$1" = "$src" ] && { echo "$2"; return; }
  done
}

cmake_dep() {  # cmake_dep NAME SOURCE-DIR [cmake options...]
  local name=$1 dir=$2; shift 2
  local tree="$WORK/build-$name" output="$WORK/build-$name.log"
  # A build tree that an interrupted run left goes on from where it stopped (the key names the
  # options, so no tree of other options is found here). The output goes to a file, and its end
  # to the terminal when a step fails.
  if ! { cmake -S "$dir" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release \
           -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DORVANE_WIN_DEPS="$STAGE" \
           -DCMAKE_INSTALL_PREFIX="$STAGE" -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF "$@" \
         && cmake --build "$tree" -j "$JOBS" && cmake --install "$tree"; } >"$output" 2>&1; then
    tail -n 40 "$output" >&2
    log "$name failed; its whole output: $output"
    return 1
  fi
}

cache_main() {  # cache_main [--prefix]
  local key
  key=$({ sha256sum "$0" "${BASH_SOURCE[0]}" "$TOOLCHAIN" | cut -d' ' -f1
          key_extra
          "$HOST-g++-posix" --version | head -1; } | sha256sum | cut -c1-16)
  PREFIX=$CACHE/$CACHE_NAME-$key
  if [ "${1:-}" = --prefix ]; then echo "$PREFIX"; return; fi
  if [ -f "$PREFIX/.complete" ]; then echo "$PREFIX"; return; fi

  WORK=$CACHE/work-$CACHE_NAME-$key   # sources, build trees and done-marks of this key
  STAGE=$WORK/prefix                  # becomes $PREFIX when everything is in
  mkdir -p "$WORK/src" "$STAGE"
  local entry name start
  for entry in "${SOURCES[@]}" "${EXTRA_STEPS[@]}"; do
    set -- $entry
    name=${1//-/_}
    [ -f "$WORK/done-$name" ] && continue
    log "building $1"
    start=$SECONDS
    "build_$name"
    touch "$WORK/done-$name"
    log "$1 done in $((SECONDS - start)) s"
  done

  touch "$STAGE/.complete"
  rm -rf "$PREFIX"
  mv "$STAGE" "$PREFIX"
  rm -rf "$WORK"
  echo "$PREFIX"
}
