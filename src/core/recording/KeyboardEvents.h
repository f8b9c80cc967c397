#pragma once

// `keyboard_events.json`: the keyboard shortcuts pressed during a recording, each with its time.
// Written by the capture only when one was recorded; read by the cursor video for its badges.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vistrel {

struct KeyboardShortcutEvent {
    double timestamp = 0;  // seconds since the recording's time zero
    std::string combo;     // "Shift+", "Ctrl+", "Alt+", "Super+" in that order (those held), then the key
};

// The contents of `keyboard_events.json`: {"events": [{"timestamp": …, "combo": …}, …]}.
struct KeyboardEventMetadata {
    std::vector<KeyboardShortcutEvent> events;

    // Pretty-printed; "/" written as "\/". Throws json::EncodingError for a non-finite time.
    std::string encode() const;
    // Both keys of every event are required: throws json::DecodingError naming the value.
    static KeyboardEventMetadata decode(std::string_view bytes);
    // Written atomically. Throws json::EncodingError or std::system_error.
    void write(const std::filesystem::path& file) const;
    static KeyboardEventMetadata read(const std::filesystem::path& file);
};

}  // namespace vistrel
