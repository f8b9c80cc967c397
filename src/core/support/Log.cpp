#include "core/support/Log.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace vistrel::log {
namespace {

std::mutex& sinkMutex() {
    static std::mutex mutex;
    return mutex;
}

Sink& currentSink() {
    static Sink sink = [](const Entry& entry) {
        static const bool enabled = std::getenv("VISTREL_DEBUG_LOG") != nullptr;
        if (!enabled) return;
        std::fprintf(stderr, "[%s:%s] %s\n", entry.subsystem.c_str(), entry.category.c_str(), entry.message.c_str());
    };
    return sink;
}

}  // namespace

void diagnostic(std::string_view line) {
    std::string text(line);
    text.push_back('\n');
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void debug(std::string_view subsystem, std::string_view category, std::string_view message) {
    Entry entry{std::string(subsystem), std::string(category), std::string(message)};
    std::lock_guard lock(sinkMutex());
    if (currentSink()) currentSink()(entry);
}

Sink setSink(Sink sink) {
    std::lock_guard lock(sinkMutex());
    Sink previous = std::move(currentSink());
    currentSink() = std::move(sink);
    return previous;
}

}  // namespace vistrel::log
