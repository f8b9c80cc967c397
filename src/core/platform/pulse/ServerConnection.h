#pragma once

// Internal to the PulseAudio layer: one stream's connection to the sound server on the
// asynchronous API (a threaded main loop and its context), with every wait for the server bounded
// by kSoundServerAnswerLimit (AudioRecording.h) and ended at once by interrupt(). Closing never
// waits for the server. The recordings and the playback both stand on it.

#include <pulse/pulseaudio.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

namespace vistrel::platform::pulse_internal {

class ServerConnection {
public:
    // What a wait is waiting for says, each time the loop wakes it, whether it is still waiting.
    enum class Progress { waiting, done, failed };
    enum class Outcome { done, failed, unanswered, interrupted };

    ServerConnection() = default;
    ~ServerConnection() { close(); }
    ServerConnection(const ServerConnection&) = delete;
    ServerConnection& operator=(const ServerConnection&) = delete;

    pa_threaded_mainloop* loop() const { return loop_; }
    pa_context* context() const { return context_; }

    // Starts the main loop and connects the context as "OrvaneVistrel"; the waits that follow
    // until startAnswerLimit() share its limit. At once unanswered when the server left a call
    // unanswered a moment ago (see ServerWatch), unless this is a `probe`. On success returns
    // with the loop's lock held; otherwise everything is closed again and failure() says why.
    bool connect(bool probe);

    // A new kSoundServerAnswerLimit from now for the waits that follow (the loop's lock held).
    void startAnswerLimit();

    // With the loop's lock held: waits until `progress` says done or failed, the context fails,
    // the limit passes or interrupt() is called. The server's answers are noted for ServerWatch.
    Outcome await(const std::function<Progress()>& progress);

    // As await(), for what the server may rightly keep one waiting for (room in a stream that its
    // sink has not taken in yet): the wait goes on as long as the server answers the questions
    // that `ask` sends it (an operation, a new one once the last was answered), and ends, as
    // unanswered, once a question has gone unanswered for the limit.
    Outcome awaitWhileAnswering(const std::function<Progress()>& progress,
                                const std::function<pa_operation*()>& ask);

    // Why the last connect() or await() did not succeed, in words for a log line.
    const std::string& failure() const { return failure_; }

    // From any thread: the wait in progress and every later one end at once, as interrupted.
    void interrupt();
    bool interrupted() const { return interrupted_.load(); }

    // Without the loop's lock: stops the loop's thread, so that no callback runs after it (the
    // streams can then be freed); close() then disconnects and frees the rest.
    void stopLoop();
    void close();

    // With the loop's thread stopped: lets go of a stream of this connection (its callbacks
    // cleared first) and sets it to null.
    static void dropStream(pa_stream*& stream);

private:
    static void contextState(pa_context*, void* self);
    static void limitReached(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self);
    // await() without noting the outcome.
    Outcome wait(const std::function<Progress()>& progress);
    void noteFailure(Outcome outcome);

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_usec_t deadline_ = 0;  // on PulseAudio's monotonic clock (pa_rtclock_now)
    bool limitPassed_ = false;
    bool loopStopped_ = false;
    std::string failure_;
    std::atomic<bool> interrupted_{false};
    std::mutex loopGuard_;  // interrupt() against connect() and close() making and freeing the loop
};

}  // namespace vistrel::platform::pulse_internal
