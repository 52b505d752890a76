// portal-sim: a stand-in for the Orvane portal that tests, benchmarks and the demo talk to.
#include <iostream>
#include <string>
#include <vector>

#include "admin_cli.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return orvane::portal_sim::run_cli(args, std::cout, std::cerr);
}
