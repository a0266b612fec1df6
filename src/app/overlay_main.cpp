// The overlay program.
#include <cstdio>
#include <exception>

#include "shell/app_startup.hpp"

int main() {
  try {
    zn::AppServices services = zn::system_app_services();
    return zn::run_app(services);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
}
