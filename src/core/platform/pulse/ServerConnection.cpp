#include "core/platform/pulse/ServerConnection.h"

#include <chrono>

#include "core/platform/pulse/AudioRecording.h"
#include "core/platform/pulse/ServerWatch.h"

namespace vistrel::platform::pulse_internal {

namespace {
constexpr const char* kUnanswered = "the sound server does not answer";
}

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

void ServerConnection::startAnswerLimit() {
    deadline_ = pa_rtclock_now() +
                static_cast<pa_usec_t>(
                    std::chrono::duration_cast<std::chrono::microseconds>(kSoundServerAnswerLimit).count());
}

ServerConnection::Outcome ServerConnection::await(const std::function<Progress()>& progress, bool tentative) {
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
    noteFailure(outcome, tentative);
    return outcome;
}

bool ServerConnection::answers(pa_operation* request) {
    if (!request) return false;
    pa_operation_set_state_callback(request, &ServerConnection::operationState, this);
    startAnswerLimit();
    const Outcome outcome = await([request] {
        switch (pa_operation_get_state(request)) {
            case PA_OPERATION_RUNNING:
                return Progress::waiting;
            case PA_OPERATION_DONE:
                return Progress::done;
            default:
                return Progress::failed;
        }
    });
    pa_operation_set_state_callback(request, nullptr, nullptr);
    if (pa_operation_get_state(request) == PA_OPERATION_RUNNING) pa_operation_cancel(request);
    pa_operation_unref(request);
    return outcome == Outcome::done;
}

void ServerConnection::noteFailure(Outcome outcome, bool tentative) {
    switch (outcome) {
        case Outcome::done:
            ServerWatch::shared().answered();
            break;
        case Outcome::failed:
            failure_ = pa_strerror(pa_context_errno(context_));
            break;
        case Outcome::unanswered:
            failure_ = kUnanswered;
            if (!tentative) ServerWatch::shared().unanswered();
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

void ServerConnection::operationState(pa_operation*, void* self) {
    pa_threaded_mainloop_signal(static_cast<ServerConnection*>(self)->loop_, 0);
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
