// Lists the sound server's sources with a short-lived main loop of the caller's thread, waiting
// for the server at most kSoundServerAnswerLimit.

#include <pulse/pulseaudio.h>

#include <chrono>
#include <functional>
#include <memory>

#include "core/platform/pulse/AudioRecording.h"
#include "core/platform/pulse/ServerWatch.h"

namespace vistrel::platform {
namespace {

using pulse_internal::ServerWatch;
using Clock = std::chrono::steady_clock;

struct MainloopDeleter {
    void operator()(pa_mainloop* m) const { pa_mainloop_free(m); }
};
struct ContextDeleter {
    void operator()(pa_context* c) const {
        pa_context_disconnect(c);
        pa_context_unref(c);
    }
};
struct OperationDeleter {
    void operator()(pa_operation* o) const { pa_operation_unref(o); }
};

enum class Outcome { done, failed, unanswered };

// Runs the loop until `done` holds, it fails, or `deadline` passes.
Outcome runUntil(pa_mainloop* loop, const std::function<bool()>& done, const std::function<bool()>& failed,
                 Clock::time_point deadline) {
    while (!done()) {
        if (failed()) return Outcome::failed;
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
        if (left.count() <= 0) return Outcome::unanswered;
        if (pa_mainloop_prepare(loop, static_cast<int>(left.count())) < 0 || pa_mainloop_poll(loop) < 0 ||
            pa_mainloop_dispatch(loop) < 0)
            return Outcome::failed;
    }
    return Outcome::done;
}

}  // namespace

std::vector<AudioSourceDescription> listAudioSources() {
    std::vector<AudioSourceDescription> sources;
    ServerWatch& watch = ServerWatch::shared();
    if (!watch.mayAsk(false)) return sources;
    std::unique_ptr<pa_mainloop, MainloopDeleter> loop(pa_mainloop_new());
    if (!loop) return sources;
    std::unique_ptr<pa_context, ContextDeleter> context(
        pa_context_new(pa_mainloop_get_api(loop.get()), "OrvaneVistrel"));
    if (!context || pa_context_connect(context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return sources;
    const Clock::time_point deadline = Clock::now() + kSoundServerAnswerLimit;
    const auto contextFailed = [&] { return !PA_CONTEXT_IS_GOOD(pa_context_get_state(context.get())); };
    Outcome outcome = runUntil(
        loop.get(), [&] { return pa_context_get_state(context.get()) == PA_CONTEXT_READY; }, contextFailed,
        deadline);
    if (outcome == Outcome::done) {
        auto callback = [](pa_context*, const pa_source_info* info, int eol, void* user) {
            if (eol || !info) return;
            auto* list = static_cast<std::vector<AudioSourceDescription>*>(user);
            const char* vendor =
                info->proplist ? pa_proplist_gets(info->proplist, "device.vendor.name") : nullptr;
            if ((!vendor || !*vendor) && info->proplist)
                vendor = pa_proplist_gets(info->proplist, "alsa.card_name");
            list->push_back({info->name ? info->name : "", info->description ? info->description : "",
                             vendor ? vendor : "", info->monitor_of_sink != PA_INVALID_INDEX});
        };
        std::unique_ptr<pa_operation, OperationDeleter> operation(
            pa_context_get_source_info_list(context.get(), callback, &sources));
        if (!operation) return sources;
        outcome = runUntil(
            loop.get(), [&] { return pa_operation_get_state(operation.get()) != PA_OPERATION_RUNNING; },
            contextFailed, deadline);
    }
    if (outcome == Outcome::unanswered) {
        watch.unanswered();
        sources.clear();  // a list cut short says nothing true
    } else if (outcome == Outcome::done) {
        watch.answered();
    }
    return sources;
}

}  // namespace vistrel::platform
