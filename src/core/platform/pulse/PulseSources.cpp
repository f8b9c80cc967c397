// Lists the sound server's sources with a short-lived blocking main loop.

#include <pulse/pulseaudio.h>

#include <memory>

#include "core/platform/pulse/AudioRecording.h"

namespace vistrel::platform {
namespace {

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

}  // namespace

std::vector<AudioSourceDescription> listAudioSources() {
    std::vector<AudioSourceDescription> sources;
    std::unique_ptr<pa_mainloop, MainloopDeleter> loop(pa_mainloop_new());
    if (!loop) return sources;
    std::unique_ptr<pa_context, ContextDeleter> context(
        pa_context_new(pa_mainloop_get_api(loop.get()), "OrvaneVistrel"));
    if (!context || pa_context_connect(context.get(), nullptr, PA_CONTEXT_NOFAIL, nullptr) < 0)
        return sources;
    // Wait for the connection (a bounded number of iterations: the server is local).
    for (int i = 0; i < 2000; ++i) {
        const pa_context_state_t state = pa_context_get_state(context.get());
        if (state == PA_CONTEXT_READY) break;
        if (!PA_CONTEXT_IS_GOOD(state)) return sources;
        if (pa_mainloop_iterate(loop.get(), 1, nullptr) < 0) return sources;
    }
    if (pa_context_get_state(context.get()) != PA_CONTEXT_READY) return sources;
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
    while (pa_operation_get_state(operation.get()) == PA_OPERATION_RUNNING)
        if (pa_mainloop_iterate(loop.get(), 1, nullptr) < 0) break;
    return sources;
}

}  // namespace vistrel::platform
