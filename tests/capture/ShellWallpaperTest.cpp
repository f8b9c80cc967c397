// The desktop beneath a kept-out window where a shell draws the wallpaper itself (GNOME Shell,
// inside its compositor, from its settings; Cinnamon, from the pixmap its settings daemon paints),
// each wallpaper set through GSettings while the recording runs, as a user sets one: a picture
// (zoomed, centred, scaled, the dark one where the desktop prefers dark), a plain colour
// and gradients. Beneath ours, where no recorded window lies, every picture shows what the
// screen shows there once ours is gone, within a few levels: never black, never a single colour
// where the screen shows a picture.
//
// The recording reads the desktop's settings as a user's recorder does, from the desktop's home
// and session bus: the test points this process at them, and GLib keeps the first home it was
// given for the life of a process, so each case runs in a process of its own (as ctest runs it).
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "Desktop.h"
#include "PrivateDisplay.h"
#include "TempDir.h"
#include "TestEnvironment.h"
#include "TestScreen.h"
#include "core/platform/x11/TopLevelScene.h"

namespace vistrel {
namespace {

using namespace std::chrono_literals;
using platform::PixelRect;

constexpr int kScreenWidth = 800, kScreenHeight = 600;
constexpr PixelRect kRecorded{0, 0, kScreenWidth, kScreenHeight};
// Ours: a translucent window kept out (as the REC bar: its face and the room of its shadow),
// away from GNOME's top bar and banners and Cinnamon's panel, within a centred picture.
constexpr PixelRect kOurs{240, 300, 320, 120};
constexpr int kLevels = 4;  // how far a pixel may lie from the screen's, per channel

// Runs a program in `environment` and waits for it; true when it succeeded.
bool run(const std::vector<std::string>& command, const std::vector<std::string>& environment) {
    std::vector<char*> argv, envp;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A smooth picture, different along both edges (a misplaced or misscaled one shows), written by
// ffmpeg.
std::string writePicture(const test::TempDir& folder, const std::string& name, int width, int height,
                         const std::string& blue) {
    const std::string path = (folder / name).string();
    const std::string filter = "nullsrc=s=" + std::to_string(width) + "x" + std::to_string(height) +
                               ",geq=r='X*255/W':g='Y*255/H':b='" + blue + "',format=rgb24";
    if (!run({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", filter, "-frames:v", "1", path},
             {"PATH=" + std::string(std::getenv("PATH"))}))
        return {};
    return path;
}

// This process as a program of the desktop's session: its home's settings, its session bus.
class InSession {
public:
    explicit InSession(const std::vector<std::string>& environment) {
        for (const std::string& entry : environment)
            for (const char* name : {"HOME=", "XDG_CONFIG_HOME=", "XDG_RUNTIME_DIR=", "XDG_DATA_HOME=",
                                     "XDG_CACHE_HOME=", "DBUS_SESSION_BUS_ADDRESS="})
                if (entry.rfind(name, 0) == 0) {
                    const std::string variable(name, std::string(name).size() - 1);
                    if (const char* was = std::getenv(variable.c_str())) before_.emplace_back(variable, was);
                    setenv(variable.c_str(), entry.c_str() + variable.size() + 1, 1);
                }
    }
    ~InSession() {
        for (const auto& [name, value] : before_) setenv(name.c_str(), value.c_str(), 1);
    }
    InSession(const InSession&) = delete;
    InSession& operator=(const InSession&) = delete;

private:
    std::vector<std::pair<std::string, std::string>> before_;
};

struct Setting {
    std::string schema, key, value;
};
struct WallpaperCase {
    std::string name;
    std::vector<Setting> settings;
};

struct ShellCase {
    std::string desktop;
    std::string schema;  // where the desktop reads its background's settings
    std::vector<WallpaperCase> (*wallpapers)(const std::string& background, const std::string& picture,
                                             const std::string& darkPicture);
};

void PrintTo(const ShellCase& shell, std::ostream* out) { *out << shell.desktop; }

std::vector<WallpaperCase> gnomeWallpapers(const std::string& background, const std::string& picture,
                                           const std::string& dark) {
    const std::string interface = "org.gnome.desktop.interface";
    return {
        {"a picture, zoomed",
         {{background, "picture-options", "zoom"}, {background, "picture-uri", "file://" + picture}}},
        {"a plain colour",
         {{background, "picture-options", "none"},
          {background, "color-shading-type", "solid"},
          {background, "primary-color", "#a03c28"}}},
        {"a vertical gradient",
         {{background, "primary-color", "#204080"},
          {background, "secondary-color", "#e0c040"},
          {background, "color-shading-type", "vertical"}}},
        {"a horizontal gradient", {{background, "color-shading-type", "horizontal"}}},
        {"the picture centred",
         {{background, "color-shading-type", "solid"}, {background, "picture-options", "centered"}}},
        {"the picture scaled", {{background, "picture-options", "scaled"}}},
        {"the dark picture where the desktop prefers dark",
         {{background, "picture-uri-dark", "file://" + dark},
          {background, "picture-options", "stretched"},
          {interface, "color-scheme", "prefer-dark"}}},
    };
}

std::vector<WallpaperCase> cinnamonWallpapers(const std::string& background, const std::string& picture,
                                              const std::string&) {
    return {
        {"a picture, zoomed",
         {{background, "picture-options", "zoom"}, {background, "picture-uri", "file://" + picture}}},
        {"a plain colour",
         {{background, "picture-options", "none"},
          {background, "color-shading-type", "solid"},
          {background, "primary-color", "#a03c28"}}},
    };
}

// Whether a pixel shows ours: its green face at 75 % over anything.
bool looksOurs(std::uint32_t rgb) {
    return (rgb >> 16 & 0xff) <= 90 && (rgb & 0xff) <= 90 && (rgb >> 8 & 0xff) >= 150;
}

class ShellWallpaperBeneathOurs : public ::testing::TestWithParam<ShellCase> {};

TEST_P(ShellWallpaperBeneathOurs, ShowsTheWallpaperTheScreenShows) {
    if (!test::useXServer()) GTEST_SKIP() << "needs the X server of scripts/test";
    const ShellCase& shell = GetParam();
    test::PrivateDisplay display(
        test::displayOptions(test::linuxDesktop(shell.desktop), kScreenWidth, kScreenHeight));
    ASSERT_FALSE(display.name().empty()) << display.error();
    const test::DisplaySwitch onIt(display.name());
    const std::vector<std::string> environment = display.desktopEnvironment();
    const InSession inSession(environment);
    ASSERT_EQ(std::string(g_get_user_config_dir()), std::string(std::getenv("XDG_CONFIG_HOME")))
        << "this process read another home's settings before: run each case in a process of its own";

    const test::TempDir folder;
    const std::string picture = writePicture(folder, "picture.png", 500, 300, "90");
    const std::string dark = writePicture(folder, "dark.png", 400, 400, "200-X*120/W");
    ASSERT_FALSE(picture.empty() || dark.empty()) << "ffmpeg wrote no picture";

    const auto ours = test::TestWindow::withAlpha(kOurs.x, kOurs.y, kOurs.width, kOurs.height, 0xc00cac0c,
                                                  test::TestWindow::Shown::overrideRedirect, true);
    const auto showsOurs = [] {
        return test::waitUntil(
            [] { return looksOurs(test::readScreen(kOurs.x + kOurs.width / 2, kOurs.y + 10, 1, 1).front()); },
            20s);
    };
    ASSERT_TRUE(showsOurs()) << "the screen never showed ours";
    test::RecordedArea recording(kRecorded);
    ASSERT_TRUE(recording.waitForPictures(1));
    // A window elsewhere that changes on request, so that pictures are taken.
    const auto changing =
        test::TestWindow::filled(20, 250, 30, 30, 0xc8c828, test::TestWindow::Shown::overrideRedirect);
    int shade = 0;
    const auto newPicture = [&] {
        const std::size_t before = recording.count();
        shade = (shade + 16) % 200;
        changing->fill(200, 200 - shade, 40);
        return recording.waitForPictures(before + 1);
    };
    const auto oursRoomIn = [](const test::Picture& picture) {
        std::vector<std::uint32_t> room;
        for (int y = kOurs.y; y < kOurs.y + kOurs.height; ++y)
            for (int x = kOurs.x; x < kOurs.x + kOurs.width; ++x)
                room.push_back(picture.at(x - kRecorded.x, y - kRecorded.y));
        return room;
    };
    // The screen beside ours (a band above it), which the wallpaper fills.
    const PixelRect beside{kOurs.x, kOurs.y - 60, kOurs.width, 40};
    std::vector<std::uint32_t> besideBefore =
        test::readScreen(beside.x, beside.y, beside.width, beside.height);

    for (const WallpaperCase& wallpaper : shell.wallpapers(shell.schema, picture, dark)) {
        SCOPED_TRACE(shell.desktop + ": " + wallpaper.name);
        for (const Setting& setting : wallpaper.settings)
            ASSERT_TRUE(run({"gsettings", "set", setting.schema, setting.key, setting.value}, environment))
                << "gsettings could not set " << setting.key;
        // The desktop has drawn it beside ours: changed there, and still.
        std::vector<std::uint32_t> besideNow;
        ASSERT_TRUE(test::waitUntil(
            [&] {
                besideNow = test::readStillScreen(beside.x, beside.y, beside.width, beside.height);
                return besideNow != besideBefore;
            },
            20s))
            << "the desktop did not draw the wallpaper";
        besideBefore = besideNow;
        // Pictures taken since, until two in a row show the same beneath ours.
        std::vector<std::uint32_t> last;
        ASSERT_TRUE(test::waitUntil(
            [&] {
                if (!newPicture()) return false;
                std::vector<std::uint32_t> now = oursRoomIn(recording.last());
                const bool same = now == last;
                last = std::move(now);
                return same;
            },
            20s))
            << "the pictures beneath ours kept changing";
        const test::Picture settled = recording.last();

        ours->unmap();
        const std::vector<std::uint32_t> without = test::readStillScreen(
            kOurs.x, kOurs.y, kOurs.width, kOurs.height, [](const std::vector<std::uint32_t>& pixels) {
                return std::none_of(pixels.begin(), pixels.end(), looksOurs);
            });
        int unlike = 0;
        std::string first;
        for (int y = 0; y < kOurs.height; ++y)
            for (int x = 0; x < kOurs.width; ++x) {
                const std::uint32_t want = without[static_cast<std::size_t>(y) * kOurs.width + x];
                const std::uint32_t shown = settled.at(kOurs.x + x - kRecorded.x, kOurs.y + y - kRecorded.y);
                bool near = true;
                for (int shift = 0; shift < 24; shift += 8)
                    near = near && std::abs(static_cast<int>(want >> shift & 0xff) -
                                            static_cast<int>(shown >> shift & 0xff)) <= kLevels;
                if (near || unlike++ > 0) continue;
                char text[96];
                std::snprintf(text, sizeof text, "(%d, %d): %06x, not %06x", kOurs.x + x, kOurs.y + y, shown,
                              want);
                first = text;
            }
        EXPECT_EQ(unlike, 0) << "pixels of the picture beneath ours unlike the screen without ours, of "
                             << kOurs.width * kOurs.height << "; the first " << first;
        ours->map();
        ASSERT_TRUE(showsOurs());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shells, ShellWallpaperBeneathOurs,
    ::testing::Values(ShellCase{"GnomeShell", "org.gnome.desktop.background", gnomeWallpapers},
                      ShellCase{"Cinnamon", "org.cinnamon.desktop.background", cinnamonWallpapers}),
    [](const testing::TestParamInfo<ShellCase>& info) { return info.param.desktop; });

}  // namespace
}  // namespace vistrel
