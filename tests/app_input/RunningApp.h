#pragma once

// The real application started on an X server of the test's own, watched and driven from outside
// as a user's desktop sees it: its windows found by title, their geometry as the X server has it,
// keys and clicks through XTest (xdotool).

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QStringList>
#include <QVariant>

#include "PrivateDisplay.h"

namespace vistrel::test {

class RunningApp {
public:
    // Starts the application (`program`: another build of it) on `display` with a home folder of
    // its own (settings, recordings), the given arguments and the extra environment
    // (QT_SCALE_FACTOR, PULSE_SERVER, …).
    RunningApp(const std::string& display, const std::filesystem::path& home, const QStringList& arguments,
               const QProcessEnvironment& extra = {},
               const QString& program = QStringLiteral(VISTREL_APP_EXECUTABLE));
    ~RunningApp();
    RunningApp(const RunningApp&) = delete;
    RunningApp& operator=(const RunningApp&) = delete;

    bool started() const { return process_.state() == QProcess::Running; }
    // The application's process id, as xdotool's --pid takes it.
    QString processId() const { return QString::number(process_.processId()); }
    // Everything the application printed so far (for failure messages).
    QString output() const;
    // Sends SIGTERM and waits for the application to end (at most `ms`); whether it ended.
    bool terminate(int ms);
    // Kills the application with SIGKILL (as `kill -9` or a power cut: nothing of it runs any
    // more) and waits until its process is gone; whether it is.
    bool killNow();
    // Waits for the application to end by itself (at most `ms`); whether it ended.
    bool waitForEnd(int ms = 30000);

    // A visible window of the application titled exactly `title`, once there is one (at most
    // `ms`); empty when none came.
    QString waitForWindow(const QString& title, int ms = 30000);
    // The same, of a window whose geometry meets `condition` (a popover or a tooltip pill, which
    // carry the application's name).
    QString waitForWindowWhere(const QString& title, const std::function<bool(const QRect&)>& condition,
                               int ms = 30000);
    // The application's visible windows titled exactly `title` now.
    QStringList windowsTitled(const QString& title) const;
    // Waits until the window is no longer shown (at most `ms`); whether it went.
    bool waitForWindowGone(const QString& window, int ms = 30000);
    // The window's rectangle in root coordinates (device pixels), as the server has it: without
    // the window manager's frame, and with it.
    std::optional<QRect> geometry(const QString& window) const;
    std::optional<QRect> frameGeometry(const QString& window) const;
    // Waits until `condition` holds for the window's geometry (looked at again whenever the
    // previous look has finished); the last geometry seen, also when it never held.
    std::optional<QRect> waitForGeometry(const QString& window,
                                         const std::function<bool(const QRect&)>& condition,
                                         int ms = 30000) const;
    // The same, of the window's geometry with the window manager's frame.
    std::optional<QRect> waitForFrameGeometry(const QString& window,
                                              const std::function<bool(const QRect&)>& condition,
                                              int ms = 30000) const;

    // Gives the window the keyboard focus and types the key combination ("ctrl+e").
    void key(const QString& window, const QString& combination) const;
    // A click with the first button at a point of the root window.
    void click(const QPoint& at) const;
    // Asks the window to close as a window manager's close does (WM_DELETE_WINDOW), also a window
    // that no window manager manages.
    void askToClose(const QString& window) const;
    // The window's depth in bits (24: the screen's own visual; 32: with an alpha channel); 0 when
    // it is gone.
    int depth(const QString& window) const;

    // xdotool on the application's display; its output, one element per line.
    QStringList xdotool(const QStringList& arguments) const;
    // Any X client program on the application's display (xprop, xwininfo); its output's lines.
    QStringList run(const QString& program, const QStringList& arguments) const;

private:
    std::string display_;
    QProcess process_;
    std::filesystem::path log_;
};

// Looks at `condition` every 20 ms until it holds (at most `ms`); whether it held.
bool waitUntil(const std::function<bool()>& condition, int ms = 30000);

// A table of cases that each start the application on one private display of `Width` × `Height`
// with a window manager, made before the first case and stopped after the last.
template <typename Case, int Width, int Height>
class SharedDisplayTable : public testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite() {
        PrivateDisplay::Options options;
        options.width = Width;
        options.height = Height;
        options.windowManager = true;
        display_ = std::make_unique<PrivateDisplay>(options);
    }
    static void TearDownTestSuite() { display_.reset(); }
    static PrivateDisplay& display() { return *display_; }

private:
    static inline std::unique_ptr<PrivateDisplay> display_;
};

// Writes a value into the application's settings file below `home` (in the XDG config folder the
// application is given).
void writeAppSetting(const std::filesystem::path& home, const QString& key, const QVariant& value);

// Where the recorder bar's parts lie at 1×, in points. Its window holds its face with room around
// it (for the shadow where a compositing manager runs): 20 points left and right, 12 above and 28
// below. The face's top lies 33 points below the top of the screen; the toolbar is 46 points
// high, so its buttons' centres lie 23 below the face's top. From the window's right edge: the
// Record button's centre 162 points (the room 20, the row's end spacing 10, Settings 52, 4,
// Export 48, 4, half of Record's 48), the Settings button's 56 (20, 10, half of Settings' 52).
// The recording bar's Stop button, its last, lies 46 points from the right edge (20, the
// capsule's inset 16, half of the button's 20), at half the capsule's height. Left of Record, past
// a divider of 21: the audio indicator (58 wide while no input is ticked) and, 2 further left, the
// microphone indicator, as wide as its device's name needs: 30 points into it is on it whatever
// the name (20 + 10 + 52 + 4 + 48 + 4 + 48 + 21 + 58 + 2 + 30 = 297). From the window's left edge:
// the camera indicator's centre 185 points while it is off (the room 20, the row's start spacing
// 10, Quit 26, a divider and its room 42, Display 58, half of Cam's 58).
namespace bar {
constexpr int kRoomLeft = 20, kRoomTop = 12, kRoomBottom = 28, kFaceTop = 33, kButtonsBelowFaceTop = 23;
constexpr int kRecordFromRight = 162, kSettingsFromRight = 56, kStopFromRight = 46, kCameraFromLeft = 185;
constexpr int kAudioFromRight = 236, kMicrophoneFromRight = 297;
// Whether the bar's window `g` stands where the application puts it on a screen `screenWidth`
// points wide: centred, its face kFaceTop below the top.
bool placed(const QRect& g, int screenWidth);
// The centres of the toolbar's Record and Settings buttons and of the recording bar's Stop button,
// and points on the toolbar's microphone, audio and camera (off) indicators (they open their
// pickers), in device pixels, for the bar's window `g` at `scale` device pixels a point.
QPoint recordButton(const QRect& g, int scale = 1);
QPoint settingsButton(const QRect& g, int scale = 1);
QPoint stopButton(const QRect& g, int scale = 1);
QPoint microphoneIndicator(const QRect& g, int scale = 1);
QPoint audioIndicator(const QRect& g, int scale = 1);
QPoint cameraIndicator(const QRect& g, int scale = 1);
}  // namespace bar

// A home for a recording run of the application: recordings go to `home`/Recordings (written
// into its settings); the returned environment points it at the suite's sound server `pulse`.
QProcessEnvironment recordingHome(const std::filesystem::path& home, const std::string& pulse);

// The monotonic time (seconds) the application's log gives for its recording's first picture, the
// movie's time zero ("📹 Recording session started at 1807.290899402s"); none before it.
std::optional<double> movieZero(const QString& log);
// The monotonic clock (CLOCK_MONOTONIC, the one the application stamps its samples with), seconds.
double monotonicSeconds();

// "950×700 at 485,190" for failure messages.
std::string describe(const std::optional<QRect>& rect);

}  // namespace vistrel::test
