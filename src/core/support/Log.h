#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vistrel::log {

// Diagnostics: single lines on standard output that begin with an emoji ("✅ …", "❌ …").
void diagnostic(std::string_view line);

// The structured log (subsystem "com.orvane.vistrel", a category such as "capture"), at the
// debug level. Lines go to the installed sink; the default sink writes them to stderr only
// when VISTREL_DEBUG_LOG is set, so normal runs stay quiet.
struct Entry {
    std::string subsystem;
    std::string category;
    std::string message;
};
using Sink = std::function<void(const Entry&)>;

void debug(std::string_view subsystem, std::string_view category, std::string_view message);

// Replaces the sink (tests capture entries this way); returns the previous one.
Sink setSink(Sink sink);

inline constexpr std::string_view kSubsystem = "com.orvane.vistrel";

}  // namespace vistrel::log
