// Writers killed at random moments: a child process writes over and over until the parent
// kills it, as a crash or a power cut would stop the program mid-save.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <thread>

namespace zn::test {

// ZN_KILL_COUNT kills (default `default_kills`), each `after_kill` call seeing what the
// killed writer left. The moments spread over a few writes.
inline void kill_writer_repeatedly(int default_kills, const std::function<void()>& write,
                                   const std::function<void(int kill)>& after_kill) {
  const char* count = std::getenv("ZN_KILL_COUNT");
  const int kills = count != nullptr ? std::atoi(count) : default_kills;
  std::mt19937 rng(21);
  std::uniform_int_distribution<int> moment_us(0, 30000);
  for (int k = 0; k < kills; ++k) {
    const pid_t child = fork();
    if (child == 0) {
      for (;;) write();
    }
    if (child < 0) std::abort();
    std::this_thread::sleep_for(std::chrono::microseconds(moment_us(rng)));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    after_kill(k);
  }
}

}  // namespace zn::test
