// Runs a test program in a network namespace of its own, with only its loopback interface up.
// The serial tests bind the agent's fixed ports (47236 for the desktop lock, 47237 for the
// headless guard): in their own namespace an agent running on the same machine, or another
// build's test run, neither makes them fail nor is disturbed by them. As root the namespace is
// made directly; without root through a user namespace that maps this user to itself. When
// neither can be made the program still runs, and ORVANE_PRIVATE_NETWORK_UNAVAILABLE tells it
// why, so that the tests say so when they skip (private_network_environment.cpp).
//
//   private-network-launcher PROGRAM [ARGUMENTS...]
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string failed(const char* what, int error) {
  return std::string(what) + ": " + std::strerror(error);
}

// "" when the file took the text.
std::string write_proc_file(const char* file, const std::string& text) {
  const int fd = open(file, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return failed(file, errno);
  const bool whole = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  const int error = errno;
  close(fd);
  return whole ? "" : failed(file, error);
}

// A new namespace has its loopback interface down: nothing could bind 127.0.0.1.
std::string bring_loopback_up() {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return failed("socket", errno);
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  std::string error;
  if (ioctl(fd, SIOCGIFFLAGS, &request) != 0) {
    error = failed("reading the flags of lo", errno);
  } else {
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    if (ioctl(fd, SIOCSIFFLAGS, &request) != 0) error = failed("bringing lo up", errno);
  }
  close(fd);
  return error;
}

// "" when this process is now in a network namespace of its own with loopback up, else why not.
std::string enter_private_network() {
  if (unshare(CLONE_NEWNET) == 0) return bring_loopback_up();
  const std::string as_is = failed("unshare(CLONE_NEWNET)", errno);
  // Without root: a user namespace in which this user keeps its own ids, and which owns the new
  // network namespace. The capabilities it gives end with exec; the namespace stays.
  const std::string uid = std::to_string(getuid()), gid = std::to_string(getgid());
  if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
    return as_is + "; " + failed("unshare(CLONE_NEWUSER | CLONE_NEWNET)", errno);
  for (const auto& [file, text] : {std::pair{"/proc/self/setgroups", std::string("deny")},
                                   std::pair{"/proc/self/uid_map", uid + " " + uid + " 1"},
                                   std::pair{"/proc/self/gid_map", gid + " " + gid + " 1"}}) {
    if (std::string error = write_proc_file(file, text); !error.empty()) return error;
  }
  return bring_loopback_up();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PROGRAM [ARGUMENTS...]\n", argv[0]);
    return 2;
  }
  const std::string reason = enter_private_network();
  if (reason.empty()) {
    unsetenv("ORVANE_PRIVATE_NETWORK_UNAVAILABLE");
  } else {
    setenv("ORVANE_PRIVATE_NETWORK_UNAVAILABLE", reason.c_str(), 1);
  }
  execv(argv[1], argv + 1);
  std::fprintf(stderr, "%s: cannot run %s: %s\n", argv[0], argv[1], std::strerror(errno));
  return 127;
}
