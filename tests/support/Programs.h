#pragma once

// Programs a test starts beside itself (an X server, a window manager, a bus daemon): each in a
// process group of its own, which the programs it starts join, and stopped with them.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace vistrel::test::programs {

// How long a starting program may take to say it is ready.
constexpr std::chrono::seconds kStartLimit{60};

// This process's environment, "NAME=value" each.
std::vector<std::string> thisEnvironment();

// Sets "NAME=value" in `entries`, in place of the variable's value there.
void setVariable(std::vector<std::string>& entries, const std::string& assignment);

// Starts `arguments[0]` (looked up in PATH) with its output going nowhere, in a process group of
// its own, which the programs it starts join. -1 when it could not start. Descriptors without
// close-on-exec stay open in it.
pid_t spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& environment);

// The first line a starting program writes to `fd` (without its end), read until the program
// ends or kStartLimit has passed; empty when none came.
std::string readFirstLine(int fd);

// Waits until `condition` holds, looking again every 20 ms, at most `limit`.
bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = kStartLimit);

// SIGTERM to the program and the programs it started (its process group: a window manager's
// helpers, the services a bus started), and SIGKILL after a while: a window manager can miss the
// signal (fluxbox, when it comes just before it waits for its next X event, which never comes
// once its clients are gone), and a helper can outlive its X server and bus (KWin's
// kglobalaccel5). `pid` is -1 afterwards; nothing happens where it is not above 0.
void stop(pid_t& pid);

}  // namespace vistrel::test::programs
