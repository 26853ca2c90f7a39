#pragma once
// Tests that kill a process at the worst moment: a forked child that dies at its k-th write step
// of the files (a rename, a sync or a replacement), and a bounded wait for it.
#include <sys/types.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/files/Files.h"

// In the child: the k-th rename, sync or replacement kills it before it is made.
inline void KillAtWriteStep(int k) {
  auto count = [writes = 0, k]() mutable {
    if (++writes == k) ::kill(::getpid(), SIGKILL);
    return true;
  };
  auto shared = std::make_shared<decltype(count)>(count);
  platform::files::SetRenameHook([shared](const std::string&, const std::string&) { return (*shared)(); });
  platform::files::SetSyncHook([shared](const std::string&) { return (*shared)(); });
  platform::files::SetReplaceHook([shared](const std::string&) { return (*shared)(); });
}

// The child's wait status once it ended; empty when it had not ended within `limit` (it is then
// killed, so no test leaves a process behind).
inline std::optional<int> WaitForChild(pid_t child, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  int status = 0;
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) return status;
    if (done < 0) return std::nullopt;  // not a child of this process
    if (std::chrono::steady_clock::now() >= until) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, &status, 0);
  return std::nullopt;
}
