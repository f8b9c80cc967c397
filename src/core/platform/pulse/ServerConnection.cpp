#include "core/platform/pulse/ServerConnection.h"

#include <algorithm>
#include <chrono>

#include "core/platform/pulse/AudioRecording.h"
#include "core/platform/pulse/ServerWatch.h"

namespace vistrel::platform::pulse_internal {

namespace {
constexpr const char* kUnanswered = "the sound server does not answer";
constexpr pa_usec_t kAnswerLimit = static_cast<pa_usec_t>(
    std::chrono::duration_cast<std::chrono::microseconds>(kSoundServerAnswerLimit).count());
}  // namespace

bool ServerConnection::connect(bool probe) {
    close();
    failure_.clear();
    if (interrupted_) {
        failure_ = "interrupted";
        return false;
    }
    if (!ServerWatch::shared().mayAsk(probe)) {
        failure_ = kUnanswered;
        return false;
    }
    pa_threaded_mainloop* loop = pa_threaded_mainloop_new();
    if (!loop) {
        failure_ = "out of memory";
        return false;
    }
    {
        std::lock_guard guard(loopGuard_);
        loop_ = loop;
    }
    loopStopped_ = false;
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "OrvaneVistrel");
    if (!context_) {
        failure_ = "out of memory";
        close();
        return false;
    }
    pa_context_set_state_callback(context_, &ServerConnection::contextState, this);
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
        pa_threaded_mainloop_start(loop_) < 0) {
        failure_ = pa_strerror(pa_context_errno(context_));
        close();
        return false;
    }
    pa_threaded_mainloop_lock(loop_);
    startAnswerLimit();
    // A server that accepts the connection and then says nothing (stopped, hung) is given up on
    // after the limit.
    const Outcome outcome = await([this] {
        return pa_context_get_state(context_) == PA_CONTEXT_READY ? Progress::done : Progress::waiting;
    });
    if (outcome == Outcome::done) return true;
    pa_threaded_mainloop_unlock(loop_);
    close();
    return false;
}

void ServerConnection::startAnswerLimit() { deadline_ = pa_rtclock_now() + kAnswerLimit; }

ServerConnection::Outcome ServerConnection::await(const std::function<Progress()>& progress) {
    const Outcome outcome = wait(progress);
    noteFailure(outcome);
    return outcome;
}

ServerConnection::Outcome ServerConnection::awaitWhileAnswering(const std::function<Progress()>& progress,
                                                                const std::function<pa_operation*()>& ask) {
    // Waits in halves of the limit: a question answered lets the next half begin with a new one;
    // one left unanswered for a whole limit ends the wait.
    pa_operation* question = nullptr;
    pa_usec_t askedAt = 0;
    Outcome outcome = Outcome::unanswered;
    for (;;) {
        if (!question) {
            question = ask();
            askedAt = pa_rtclock_now();
        }
        deadline_ = question ? std::min(pa_rtclock_now() + kAnswerLimit / 2, askedAt + kAnswerLimit)
                             : askedAt + kAnswerLimit;
        outcome = wait(progress);
        if (outcome != Outcome::unanswered || !question) break;
        if (pa_operation_get_state(question) == PA_OPERATION_DONE) {
            pa_operation_unref(question);
            question = nullptr;
        } else if (pa_rtclock_now() >= askedAt + kAnswerLimit) {
            break;
        }
    }
    if (question) {
        if (pa_operation_get_state(question) == PA_OPERATION_RUNNING) pa_operation_cancel(question);
        pa_operation_unref(question);
    }
    noteFailure(outcome);
    return outcome;
}

ServerConnection::Outcome ServerConnection::wait(const std::function<Progress()>& progress) {
    limitPassed_ = pa_rtclock_now() >= deadline_;
    pa_time_event* limit =
        limitPassed_ ? nullptr
                     : pa_context_rttime_new(context_, deadline_, &ServerConnection::limitReached, this);
    Outcome outcome = Outcome::done;
    for (;;) {
        const Progress now = progress();
        if (now == Progress::done) break;
        if (now == Progress::failed || !PA_CONTEXT_IS_GOOD(pa_context_get_state(context_))) {
            outcome = Outcome::failed;
            break;
        }
        if (interrupted_) {
            outcome = Outcome::interrupted;
            break;
        }
        if (limitPassed_) {
            outcome = Outcome::unanswered;
            break;
        }
        pa_threaded_mainloop_wait(loop_);
    }
    if (limit) pa_threaded_mainloop_get_api(loop_)->time_free(limit);
    return outcome;
}

void ServerConnection::noteFailure(Outcome outcome) {
    switch (outcome) {
        case Outcome::done:
            ServerWatch::shared().answered();
            break;
        case Outcome::failed:
            failure_ = pa_strerror(pa_context_errno(context_));
            break;
        case Outcome::unanswered:
            failure_ = kUnanswered;
            ServerWatch::shared().unanswered();
            break;
        case Outcome::interrupted:
            failure_ = "interrupted";
            break;
    }
}

void ServerConnection::interrupt() {
    interrupted_ = true;
    std::lock_guard guard(loopGuard_);
    if (!loop_) return;
    pa_threaded_mainloop_lock(loop_);
    pa_threaded_mainloop_signal(loop_, 0);
    pa_threaded_mainloop_unlock(loop_);
}

void ServerConnection::stopLoop() {
    if (loop_ && !loopStopped_) pa_threaded_mainloop_stop(loop_);
    loopStopped_ = true;
}

void ServerConnection::close() {
    if (!loop_) return;
    pa_threaded_mainloop* loop = nullptr;
    {
        std::lock_guard guard(loopGuard_);
        loop = loop_;
    }
    stopLoop();
    if (context_) {
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
    }
    {
        std::lock_guard guard(loopGuard_);
        loop_ = nullptr;
    }
    pa_threaded_mainloop_free(loop);
}

void ServerConnection::dropStream(pa_stream*& stream) {
    if (!stream) return;
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_set_read_callback(stream, nullptr, nullptr);
    pa_stream_set_write_callback(stream, nullptr, nullptr);
    pa_stream_set_suspended_callback(stream, nullptr, nullptr);
    pa_stream_set_started_callback(stream, nullptr, nullptr);
    pa_stream_set_moved_callback(stream, nullptr, nullptr);
    pa_stream_disconnect(stream);
    pa_stream_unref(stream);
    stream = nullptr;
}

void ServerConnection::contextState(pa_context*, void* self) {
    pa_threaded_mainloop_signal(static_cast<ServerConnection*>(self)->loop_, 0);
}

void ServerConnection::limitReached(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* user) {
    auto* self = static_cast<ServerConnection*>(user);
    self->limitPassed_ = true;
    pa_threaded_mainloop_signal(self->loop_, 0);
}

}  // namespace vistrel::platform::pulse_internal
