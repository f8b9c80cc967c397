#include "core/support/Log.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string_view>

namespace vistrel::log {
namespace {

std::mutex& sinkMutex() {
    static std::mutex mutex;
    return mutex;
}

bool debugLevelShown() {
    const char* value = std::getenv("VISTREL_DEBUG_LOG");
    return value && *value && std::string_view(value) != "0";
}

Sink& currentSink() {
    static Sink sink = [](const Entry& entry) {
        if (entry.level == Level::debug && !debugLevelShown()) return;
        writeLine(stderr, entry.message);
    };
    return sink;
}

void send(Entry entry) {
    std::lock_guard lock(sinkMutex());
    if (currentSink()) currentSink()(entry);
}

}  // namespace

void writeLine(std::FILE* stream, std::string_view line) {
    // One line per entry, written with one call so lines from several threads never interleave.
    std::string text;
    text.reserve(line.size() + 1);
    for (char c : line) text.push_back(c == '\n' || c == '\r' ? ' ' : c);
    text.push_back('\n');
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

void diagnostic(std::string_view line) { writeLine(stdout, line); }

void debug(std::string_view subsystem, std::string_view category, std::string_view message) {
    send({std::string(subsystem), std::string(category), std::string(message), Level::standard});
}

void detail(std::string_view subsystem, std::string_view category, std::string_view message) {
    send({std::string(subsystem), std::string(category), std::string(message), Level::debug});
}

Sink setSink(Sink sink) {
    std::lock_guard lock(sinkMutex());
    Sink previous = std::move(currentSink());
    currentSink() = std::move(sink);
    return previous;
}

}  // namespace vistrel::log
