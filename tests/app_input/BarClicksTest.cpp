// The first click on a control of the recorder bar does what the control does, whatever window of
// the application had the keyboard and the pointer before: the real application on an X server of
// the test's own with openbox, clicks through XTest (xdotool) at the control's place on the
// screen. Before the click, nothing else was opened, or a popover of the bar was open (it holds the
// keyboard and the pointer), or one was open and closed with Escape, or the export window or the
// settings window was active (also while recording). Quit ends the application, Record starts a
// recording, Stop ends it, the camera indicator opens its picker and Settings its popover; a click
// on the control a popover hangs from only closes it.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "PrivateDisplay.h"
#include "RunningApp.h"
#include "TempDir.h"
#include "TestEnvironment.h"
#include "media/TestMedia.h"

namespace vistrel {
namespace {

constexpr int kClickScreenWidth = 1280, kClickScreenHeight = 800;
// Narrower than the toolbar (541 wide at 1×), wider than the recording's capsule (194); the
// popovers' width.
constexpr int kToolbarWidth = 400, kPopoverWidth = 260;

// One run of the application, with one recording in its folder (the export window opens with it).
class ClickSession {
public:
    ClickSession(const test::PrivateDisplay& display, const std::string& pulse) {
        const auto recording = home_ / "Recordings" / "Recording_2025-03-01T09-15-27Z";
        std::filesystem::create_directories(recording);
        test::media::makeMovie(recording / "screen.mov", {});
        app_.emplace(display.name(), home_.path(), QStringList{}, test::recordingHome(home_.path(), pulse));
    }

    test::RunningApp& app() { return *app_; }
    std::string output() const { return app_->output().toStdString(); }

    // The bar's window once it stands placed, with its toolbar (`idle`) or its recording face.
    QString bar(bool idle = true) {
        QString found;
        test::waitUntil([&] {
            for (const QString& window : app_->windowsTitled("Record")) {
                const std::optional<QRect> g = app_->geometry(window);
                if (g && test::bar::placed(*g, kClickScreenWidth) && (g->width() >= kToolbarWidth) == idle)
                    found = window;
            }
            return !found.isEmpty() || !app_->started();
        });
        return found;
    }
    QRect barGeometry(bool idle = true) { return app_->geometry(bar(idle)).value_or(QRect()); }

    // The popover open below the bar whose arrow points at `control` (its panel lies across the
    // control's x), once there is one; empty when none came within `ms`.
    QString popoverAt(const QPoint& control, int ms = 30000) {
        return app_->waitForWindowWhere(
            "OrvaneVistrel",
            [&](const QRect& g) {
                return g.width() == kPopoverWidth && g.left() <= control.x() && control.x() <= g.right();
            },
            ms);
    }
    // Whether no popover is open once the events in hand are handled (the bar answers a click
    // elsewhere first).
    bool noPopover() {
        for (const QString& window : app_->windowsTitled("OrvaneVistrel"))
            if (const auto g = app_->geometry(window); g && g->width() == kPopoverWidth) return false;
        return true;
    }

    // The keyboard typed into the window (the bar's shortcuts reach every window of ours).
    void key(const QString& window, const QString& combination) { app_->key(window, combination); }
    // The window, given the keyboard by the window manager as a click on it would.
    void activate(const QString& window) { app_->xdotool({"windowactivate", "--sync", window}); }

private:
    test::TempDir home_;
    std::optional<test::RunningApp> app_;
};

QPoint quitButton(const QRect& g) {
    // From the window's left edge: the room 20, the row's start spacing 10, half of Quit's 26.
    return {g.left() + test::bar::kRoomLeft + 10 + 13, test::bar::kFaceTop + test::bar::kButtonsBelowFaceTop};
}

// What the application had open, and active, just before the click; empty when it could not open
// it (the reason).
struct Before {
    const char* name;
    std::function<std::string(ClickSession&)> open;
};

const Before kNothing{"nothing", [](ClickSession&) { return std::string(); }};
const Before kSettingsPopover{"the settings popover open", [](ClickSession& s) -> std::string {
                                  const QPoint settings = test::bar::settingsButton(s.barGeometry());
                                  s.app().click(settings);
                                  return s.popoverAt(settings).isEmpty() ? "no settings popover" : "";
                              }};
const Before kCameraPicker{"the camera picker open", [](ClickSession& s) -> std::string {
                               const QPoint camera = test::bar::cameraIndicator(s.barGeometry());
                               s.app().click(camera);
                               return s.popoverAt(camera).isEmpty() ? "no camera picker" : "";
                           }};
const Before kClosedPopover{"a popover closed", [](ClickSession& s) -> std::string {
                                const QPoint settings = test::bar::settingsButton(s.barGeometry());
                                s.app().click(settings);
                                const QString popover = s.popoverAt(settings);
                                if (popover.isEmpty()) return "no settings popover";
                                s.app().xdotool({"key", "Escape"});  // into the keyboard it holds
                                return s.app().waitForWindowGone(popover) ? "" : "Escape left it open";
                            }};
const Before kExportWindow{"the export window active", [](ClickSession& s) -> std::string {
                               // Ctrl+E opens it once the bar has found the recording.
                               QString window;
                               test::waitUntil([&] {
                                   s.key(s.bar(), "ctrl+e");
                                   window = s.app().waitForWindow("Export to Final Cut Pro", 1000);
                                   return !window.isEmpty();
                               });
                               if (window.isEmpty()) return "no export window";
                               s.activate(window);
                               return "";
                           }};
const Before kSettingsWindow{"the settings window active", [](ClickSession& s) -> std::string {
                                 s.key(s.bar(), "ctrl+comma");
                                 const QString window = s.app().waitForWindow("Settings");
                                 if (window.isEmpty()) return "no settings window";
                                 s.activate(window);
                                 return "";
                             }};
const Before kRecordingSettingsWindow{"the settings window active while recording",
                                      [](ClickSession& s) -> std::string {
                                          s.app().click(test::bar::recordButton(s.barGeometry()));
                                          const QString bar = s.bar(false);
                                          if (bar.isEmpty()) return "no recording";
                                          s.key(bar, "ctrl+comma");
                                          const QString window = s.app().waitForWindow("Settings");
                                          if (window.isEmpty()) return "no settings window";
                                          s.activate(window);
                                          return "";
                                      }};

// A control of the bar, where it lies on the bar's window `g` (with its toolbar, or its recording
// face for a control of the recording bar), and whether its first click did what it does (it waits
// for that).
struct Control {
    const char* name;
    std::function<QPoint(const QRect&)> at;
    std::function<testing::AssertionResult(ClickSession&)> done;
    bool onRecordingBar = false;
};

const Control kQuit{"Quit", quitButton, [](ClickSession& s) {
                        if (!s.app().waitForEnd())
                            return testing::AssertionFailure() << "the application did not end";
                        return testing::AssertionSuccess();
                    }};
const Control kRecord{"Record", [](const QRect& g) { return test::bar::recordButton(g); },
                      [](ClickSession& s) {
                          if (s.bar(false).isEmpty())
                              return testing::AssertionFailure() << "no recording bar";
                          return testing::AssertionSuccess();
                      }};
const Control kCamera{"the camera indicator", [](const QRect& g) { return test::bar::cameraIndicator(g); },
                      [](ClickSession& s) {
                          if (s.popoverAt(test::bar::cameraIndicator(s.barGeometry())).isEmpty())
                              return testing::AssertionFailure() << "no camera picker";
                          return testing::AssertionSuccess();
                      }};
const Control kSettings{"Settings", [](const QRect& g) { return test::bar::settingsButton(g); },
                        [](ClickSession& s) {
                            if (s.popoverAt(test::bar::settingsButton(s.barGeometry())).isEmpty())
                                return testing::AssertionFailure() << "no settings popover";
                            return testing::AssertionSuccess();
                        }};
// Settings while its own popover is open: the click closes it, and opens no other.
const Control kSettingsClosing{"Settings", [](const QRect& g) { return test::bar::settingsButton(g); },
                               [](ClickSession& s) {
                                   if (!test::waitUntil([&] { return s.noPopover(); }))
                                       return testing::AssertionFailure() << "the popover stayed open";
                                   // The bar answers clicks again, and opened nothing meanwhile.
                                   const QPoint camera = test::bar::cameraIndicator(s.barGeometry());
                                   s.app().click(camera);
                                   if (s.popoverAt(camera).isEmpty())
                                       return testing::AssertionFailure() << "the bar took no click after";
                                   if (!s.popoverAt(test::bar::settingsButton(s.barGeometry()), 0).isEmpty())
                                       return testing::AssertionFailure()
                                              << "the settings popover opened again";
                                   return testing::AssertionSuccess();
                               }};

struct FirstClick {
    Before before;
    Control control;
};

void PrintTo(const FirstClick& c, std::ostream* out) { *out << c.control.name << " after " << c.before.name; }

// Stop: the recording ends and the toolbar comes back.
const Control kStop{"Stop", [](const QRect& g) { return test::bar::stopButton(g); },
                    [](ClickSession& s) {
                        if (s.bar(true).isEmpty())
                            return testing::AssertionFailure() << "the recording went on";
                        return testing::AssertionSuccess();
                    },
                    true};

const FirstClick kClicks[] = {
    {kNothing, kQuit},
    {kSettingsPopover, kQuit},
    {kSettingsPopover, kRecord},
    {kSettingsPopover, kCamera},
    {kSettingsPopover, kSettingsClosing},
    {kCameraPicker, kSettings},
    {kClosedPopover, kQuit},
    {kExportWindow, kQuit},
    {kExportWindow, kSettings},
    {kSettingsWindow, kQuit},
    {kSettingsWindow, kRecord},
    {kRecordingSettingsWindow, kStop},
};

class BarFirstClick : public test::SharedDisplayTable<FirstClick, kClickScreenWidth, kClickScreenHeight> {};

TEST_P(BarFirstClick, DoesWhatTheControlDoes) {
    const FirstClick& click = GetParam();
    const auto pulse = test::pulseServer();
    if (!test::xDisplay() || !pulse) GTEST_SKIP() << "needs the test environment (scripts/test)";
    ASSERT_FALSE(display().name().empty()) << display().error();
    ClickSession session(display(), *pulse);
    ASSERT_TRUE(session.app().started());
    ASSERT_FALSE(session.bar().isEmpty()) << session.output();

    const std::string failed = click.before.open(session);
    ASSERT_EQ(failed, "") << session.output();
    session.app().click(click.control.at(session.barGeometry(!click.control.onRecordingBar)));
    EXPECT_TRUE(click.control.done(session)) << session.output();
}

std::string firstClickName(const testing::TestParamInfo<FirstClick>& info) {
    std::string name;
    bool upper = true;
    for (const char c : std::string(info.param.control.name) + " after " + info.param.before.name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            upper = true;
            continue;
        }
        name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        upper = false;
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Windows, BarFirstClick, testing::ValuesIn(kClicks), firstClickName);

}  // namespace
}  // namespace vistrel
