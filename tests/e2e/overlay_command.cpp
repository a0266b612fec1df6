// Asks the running overlay to exit as its tray menu's exit item and the confirmation do,
// and prints its exit code. Exit status 0 when it ended, 1 when it did not within 20 s.
#include <cstdio>

#include "overlay_process.hpp"

int main() {
  const std::optional<DWORD> code = zn::e2e::exit_through_tray_command(20000);
  if (!code) {
    std::printf("the overlay did not end\n");
    return 1;
  }
  std::printf("the overlay ended with exit code %lu\n", static_cast<unsigned long>(*code));
  return 0;
}
