#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace vistrel::log {

// Diagnostics: single lines on standard output that begin with an emoji ("✅ …", "❌ …").
void diagnostic(std::string_view line);

// The structured log (subsystem "com.orvane.vistrel", a category such as "capture"): the
// engine's and the exports' lines and the media library's own warnings and errors. Entries go to
// the installed sink; the default sink writes each message as one line on stderr, those of the
// debug level only when $VISTREL_DEBUG_LOG is set to something other than "" or "0".
enum class Level {
    standard,  // what happened to a recording or an export
    debug,     // what is expected in normal use (a library's remarks about choices we made)
};

struct Entry {
    std::string subsystem;
    std::string category;
    std::string message;
    Level level = Level::standard;
};
using Sink = std::function<void(const Entry&)>;

void debug(std::string_view subsystem, std::string_view category, std::string_view message);

// An entry at the debug level.
void detail(std::string_view subsystem, std::string_view category, std::string_view message);

// Writes `line` and a newline to `stream` in one call, line breaks inside it turned into spaces.
void writeLine(std::FILE* stream, std::string_view line);

// Replaces the sink (tests capture entries this way); returns the previous one.
Sink setSink(Sink sink);

inline constexpr std::string_view kSubsystem = "com.orvane.vistrel";

}  // namespace vistrel::log
