#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vistrel::test {

// A PulseAudio server of the test's own, for tests that stop it (SIGSTOP), let its sinks suspend
// when idle, or count the streams a process holds: the suite's shared server serves other tests
// meanwhile. Its default sink is a null sink; `use()` points this process's sound clients at it
// (PULSE_SERVER) until the server goes. Everything is stopped and removed on destruction.
class PrivateSoundServer {
public:
    struct Options {
        std::string sink = "private_null";
        // module-suspend-on-idle: an idle sink or source suspends after this many seconds.
        std::optional<int> suspendOnIdleSeconds;
    };

    explicit PrivateSoundServer(const Options& options);
    ~PrivateSoundServer();
    PrivateSoundServer(const PrivateSoundServer&) = delete;
    PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

    // "unix:<socket>" once the server answers; empty otherwise, with the reason in `error()`.
    const std::string& address() const { return address_; }
    const std::string& error() const { return error_; }
    pid_t pid() const { return server_; }
    const std::string& sink() const { return sink_; }

    // PULSE_SERVER of this process names this server from now on (the previous value comes back
    // when the server goes).
    void use();

    // Stops the server's process (SIGSTOP) and returns once the kernel shows it stopped; it then
    // answers nobody until resume() (SIGCONT), which returns once it runs again.
    void pause();
    void resume();

    // pactl against this server: its output, or empty when it failed.
    std::string pactl(const std::string& arguments) const;
    // Returns once `source` hands sound to a reader asking for 20 ms fragments (false when none
    // came within 30 s). A null sink renders in blocks of its idle latency (up to two seconds),
    // and a reader's lower latency takes hold only at the next block: a stream connected a moment
    // ago hears nothing until then, the streams already there from then on.
    bool waitForSound(const std::string& source) const;
    // The media names ("System Audio", "Microphone", …) of the record streams that process `pid`
    // holds now, in the server's order.
    std::vector<std::string> recordStreamsOf(pid_t pid) const;
    // The same of its playback streams ("Preview").
    std::vector<std::string> playbackStreamsOf(pid_t pid) const;
    // The state pactl shows for a sink or source ("RUNNING", "IDLE", "SUSPENDED"); empty when
    // there is no such device.
    std::string sinkState(const std::string& sink) const;

private:
    // The media names of `pid`'s streams of a kind pactl lists ("source-outputs"), each block
    // beginning with `heading`.
    std::vector<std::string> streamsOf(pid_t pid, const std::string& kind, const std::string& heading) const;

    std::filesystem::path folder_;
    std::string address_;
    std::string error_;
    std::string sink_;
    pid_t server_ = -1;
    std::optional<std::string> previousServer_;
    bool used_ = false;
};

}  // namespace vistrel::test
