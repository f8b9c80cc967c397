#include "core/support/Log.h"

#include <cstdio>
#include <mutex>

namespace vistrel::log {
namespace {

std::mutex& sinkMutex() {
    static std::mutex mutex;
    return mutex;
}

Sink& currentSink() {
    static Sink sink = [](const Entry& entry) { writeLine(stderr, entry.message); };
    return sink;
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
