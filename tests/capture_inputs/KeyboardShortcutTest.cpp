#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "InputTestSupport.h"
#include "TempDir.h"
#include "core/capture/inputs/KeyboardShortcutTracker.h"
#include "core/platform/x11/ScreenCapture.h"
#include "core/support/Json.h"

namespace vistrel {
namespace {

platform::KeyDownEvent key(std::string characters, bool control, bool option, bool shift, bool command) {
    platform::KeyDownEvent event;
    event.characters = std::move(characters);
    event.control = control;
    event.option = option;
    event.shift = shift;
    event.command = command;
    return event;
}

// Written as the Linux desktop writes shortcuts: "Shift+Ctrl+Alt+Super+" (those held) and the key.
TEST(KeyboardShortcut, CombinationTextIsWrittenInTheDesktopsWords) {
    struct Case {
        platform::KeyDownEvent event;
        std::optional<std::string> combo;
    };
    const std::vector<Case> cases = {
        {key("c", true, false, false, false), "Ctrl+C"},
        {key("z", true, false, true, false), "Shift+Ctrl+Z"},
        {key("s", false, false, false, true), "Super+S"},
        {key("k", true, true, false, true), "Ctrl+Alt+Super+K"},
        {key("z", false, false, true, true), "Shift+Super+Z"},
        {key("a", true, true, true, true), "Shift+Ctrl+Alt+Super+A"},
        {key("x", false, true, false, false), "Alt+X"},   // Alt counts
        {key("ä", true, false, false, false), "Ctrl+Ä"},  // upper-casing beyond ASCII
        {key("/", false, false, false, true), "Super+/"},
        {key("+", true, false, false, false), "Ctrl++"},
        // Keys that show no character are named.
        {key("\r", true, false, false, false), "Ctrl+Return"},
        {key("\t", false, true, false, false), "Alt+Tab"},
        {key(" ", true, false, false, false), "Ctrl+Space"},
        {key("\x1b", true, false, true, false), "Shift+Ctrl+Escape"},
        {key("\b", true, false, false, false), "Ctrl+Backspace"},
        {key("\x7f", true, true, false, false), "Ctrl+Alt+Delete"},
        {key("a", false, false, false, false), std::nullopt},  // plain typing
        {key("a", false, false, true, false), std::nullopt},   // Shift alone
        {key("", true, false, false, false), std::nullopt},    // a modifier key itself
    };
    for (const auto& c : cases) {
        const auto combo = KeyboardShortcutTracker::shortcutCombo(c.event);
        EXPECT_EQ(combo, c.combo) << c.event.characters;
        // No other desktop's key symbols (⌃ ⌥ ⇧ ⌘) in any text.
        if (combo) {
            for (const char* symbol : {"\u2303", "\u2325", "\u21E7", "\u2318"}) {
                EXPECT_EQ(combo->find(symbol), std::string::npos) << *combo;
            }
        }
    }
}

TEST(KeyboardEventMetadata, FileHoldsEventsWithTimestampAndCombo) {
    KeyboardEventMetadata metadata{{{3.25, "⌘S"}, {4.5, "⌘/"}}};
    const std::string bytes = metadata.encode();
    EXPECT_NE(bytes.find("\"combo\" : \"⌘S\""), std::string::npos) << bytes;  // symbols as characters
    EXPECT_NE(bytes.find("⌘\\/"), std::string::npos) << bytes;             // "/" escaped
    EXPECT_NE(bytes.find("\"timestamp\" : 3.25"), std::string::npos) << bytes;
    const auto back = KeyboardEventMetadata::decode(bytes);
    ASSERT_EQ(back.events.size(), 2u);
    EXPECT_EQ(back.events[1].combo, "⌘/");
    EXPECT_EQ(back.events[0].timestamp, 3.25);
}

TEST(KeyboardEventMetadata, AnEventMissingAKeyFailsTheWholeFile) {
    for (const char* text : {R"({"events": [{"timestamp": 1, "combo": "⌘S"}, {"timestamp": 2}]})",
                             R"({"events": [{"combo": "⌘S"}]})", R"({"events": [{"timestamp": "1", "combo": "⌘S"}]})",
                             R"({})"})
        EXPECT_THROW(KeyboardEventMetadata::decode(text), json::DecodingError) << text;
}

TEST(KeyboardShortcutTracker, NothingBeforeTheStartTimeAndNoFileWithoutShortcuts) {
    test::TempDir folder;
    KeyboardShortcutTracker tracker(false);
    tracker.startTracking(std::nullopt);
    tracker.keyDown(key("s", false, false, false, true));  // before time zero
    tracker.setStartTime(platform::monotonicNanos());
    tracker.keyDown(key("q", false, false, false, false));
    tracker.stopTracking();
    EXPECT_TRUE(tracker.events().empty());
    tracker.writeFile(folder.path());
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "keyboard_events.json"));
}

TEST(KeyboardShortcutTracker, RecordsShortcutsTypedOnTheXServer) {
    if (!test::useTestDisplay()) GTEST_SKIP() << "no X server";
    test::TempDir folder;
    KeyboardShortcutTracker tracker;
    tracker.startTracking(std::nullopt);
    ASSERT_TRUE(tracker.isTracking());
    const auto zero = platform::monotonicNanos();
    tracker.setStartTime(zero);
    ASSERT_EQ(test::run("xdotool key --delay 20 ctrl+alt+super+k a shift+b super+shift+z alt+x"), 0);
    ASSERT_TRUE(test::waitUntil([&] { return tracker.events().size() >= 3; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    tracker.stopTracking();
    const double elapsed = static_cast<double>(platform::monotonicNanos() - zero) / 1e9;
    const auto events = tracker.events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].combo, "Ctrl+Alt+Super+K");
    EXPECT_EQ(events[1].combo, "Shift+Super+Z");
    EXPECT_EQ(events[2].combo, "Alt+X");
    for (const auto& event : events) {
        EXPECT_GE(event.timestamp, 0);
        EXPECT_LE(event.timestamp, elapsed);
    }
    tracker.writeFile(folder.path());
    const auto file = KeyboardEventMetadata::read(folder.path() / "keyboard_events.json");
    ASSERT_EQ(file.events.size(), 3u);
    EXPECT_EQ(file.events[0].combo, "Ctrl+Alt+Super+K");
}

}  // namespace
}  // namespace vistrel
