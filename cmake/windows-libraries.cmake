# The targets that the Linux build takes from pkg-config, made from the prefix that
# scripts/windows-deps filled (static libraries, so their import macros are switched off).
find_library(ORVANE_UTF8PROC_LIBRARY NAMES utf8proc utf8proc_static REQUIRED)
find_path(ORVANE_UTF8PROC_INCLUDE_DIR utf8proc.h REQUIRED)
add_library(PkgConfig::UTF8PROC STATIC IMPORTED)
set_target_properties(PkgConfig::UTF8PROC PROPERTIES
  IMPORTED_LOCATION "${ORVANE_UTF8PROC_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${ORVANE_UTF8PROC_INCLUDE_DIR}"
  INTERFACE_COMPILE_DEFINITIONS UTF8PROC_STATIC)

# cpp-httplib header-only (the tests' in-process portal server), plain HTTP over Winsock.
find_path(ORVANE_HTTPLIB_INCLUDE_DIR httplib.h REQUIRED)
add_library(PkgConfig::CPP_HTTPLIB INTERFACE IMPORTED)
set_target_properties(PkgConfig::CPP_HTTPLIB PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${ORVANE_HTTPLIB_INCLUDE_DIR}"
  INTERFACE_LINK_LIBRARIES "ws2_32;crypt32")
