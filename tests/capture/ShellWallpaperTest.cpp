// The desktop beneath kept-out windows where a shell draws the wallpaper itself (GNOME Shell,
// inside its compositor, from its settings; Cinnamon, from the pixmap its settings daemon paints),
// each wallpaper set through GSettings as a user sets one (the first before the recording starts,
// the others while it runs): a picture (zoomed, centred, scaled, the dark one where the desktop
// prefers dark), a plain colour and gradients. Ours lie in the middle and where the REC bar lies,
// at the top centre. Beneath ours, where no recorded window lies, the pictures show what the
// screen shows there once ours is gone, within a few levels (from the recording's first picture;
// for a wallpaper set while it runs, once it has read the settings and painted the picture):
// never black, never a single colour where the screen shows a picture; where GNOME Shell draws
// its top bar, the wallpaper, never the bar's black.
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
// Ours: translucent windows kept out (as the REC bar: its face and the room of its shadow). One
// away from GNOME's top bar and banners and Cinnamon's panel, within a centred picture; one where
// the REC bar lies, at the top centre, its room above the face reaching over GNOME's top bar.
constexpr PixelRect kOurs{240, 300, 320, 120};
constexpr PixelRect kOursAtTop{300, 21, 200, 80};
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
    // The wallpaper fills the REC bar's place at the top. A picture centred or scaled leaves the
    // colours around it there, which GNOME Shell on software OpenGL (here) shows black; ours in
    // the middle lies within the picture.
    bool reachesTop = true;
};

struct ShellCase {
    std::string desktop;
    std::string schema;  // where the desktop reads its background's settings
    bool topBar;         // the shell draws a bar of its own along the top (GNOME Shell's)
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
         {{background, "color-shading-type", "solid"}, {background, "picture-options", "centered"}},
         false},
        {"the picture scaled", {{background, "picture-options", "scaled"}}, false},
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

    const PixelRect places[] = {kOurs, kOursAtTop};
    std::vector<std::unique_ptr<test::TestWindow>> ours;
    for (const PixelRect& place : places)
        ours.push_back(test::TestWindow::withAlpha(place.x, place.y, place.width, place.height, 0xc00cac0c,
                                                   test::TestWindow::Shown::overrideRedirect, true));
    const auto showsOurs = [&] {
        return test::waitUntil(
            [&] {
                return std::all_of(std::begin(places), std::end(places), [](const PixelRect& place) {
                    return looksOurs(
                        test::readScreen(place.x + place.width / 2, place.y + place.height - 10, 1, 1)
                            .front());
                });
            },
            20s);
    };
    ASSERT_TRUE(showsOurs()) << "the screen never showed ours";
    // Started once the first wallpaper shows.
    std::optional<test::RecordedArea> recording;
    // A window elsewhere that changes on request, so that pictures are taken.
    const auto changing =
        test::TestWindow::filled(20, 250, 30, 30, 0xc8c828, test::TestWindow::Shown::overrideRedirect);
    int shade = 0;
    const auto newPicture = [&] {
        const std::size_t before = recording->count();
        shade = (shade + 16) % 200;
        changing->fill(200, 200 - shade, 40);
        return recording->waitForPictures(before + 1);
    };
    const auto near = [](std::uint32_t a, std::uint32_t b) {
        for (int shift = 0; shift < 24; shift += 8)
            if (std::abs(static_cast<int>(a >> shift & 0xff) - static_cast<int>(b >> shift & 0xff)) > kLevels)
                return false;
        return true;
    };
    // The screen beside ours (a band above the one, a strip down the left of the other, from the
    // screen's top), which the wallpaper fills but where a shell draws its top bar.
    const PixelRect beside{kOurs.x, kOurs.y - 60, kOurs.width, 40};
    const PixelRect besideTop{kOursAtTop.x - 40, 0, 20, kOursAtTop.y + kOursAtTop.height};
    std::vector<std::uint32_t> besideBefore =
        test::readScreen(beside.x, beside.y, beside.width, beside.height);
    const std::vector<std::uint32_t> besideTopBefore =
        test::readScreen(besideTop.x, besideTop.y, besideTop.width, besideTop.height);
    // How many rows at the top the shell draws itself: found at the first wallpaper, as those the
    // wallpaper did not change.
    std::optional<int> shellRows;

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
        if (!shellRows) {
            const std::vector<std::uint32_t> now =
                test::readStillScreen(besideTop.x, besideTop.y, besideTop.width, besideTop.height);
            int rows = 0;
            while (rows < besideTop.height && std::equal(now.begin() + rows * besideTop.width,
                                                         now.begin() + (rows + 1) * besideTop.width,
                                                         besideTopBefore.begin() + rows * besideTop.width))
                ++rows;
            shellRows = rows;
            if (shell.topBar)
                ASSERT_TRUE(rows > 0 && rows < kOursAtTop.y + kOursAtTop.height / 2)
                    << "the shell's top bar not found beside ours: " << rows << " rows unchanged";
            else
                ASSERT_EQ(rows, 0) << "the wallpaper did not change at the screen's top";
        }
        // The screen without ours, as the desktop draws the wallpaper (Cinnamon fades from the last
        // one to it): the same over two looks, ours shown between them.
        std::vector<std::vector<std::uint32_t>> without;
        const auto lookWithoutOurs = [&] {
            std::vector<std::vector<std::uint32_t>> was = std::move(without);
            without.clear();
            for (const auto& window : ours) window->unmap();
            for (const PixelRect& place : places)
                without.push_back(test::readStillScreen(place.x, place.y, place.width, place.height,
                                                        [](const std::vector<std::uint32_t>& pixels) {
                                                            return std::none_of(pixels.begin(), pixels.end(),
                                                                                looksOurs);
                                                        }));
            for (const auto& window : ours) window->map();
            return showsOurs() && without == was;
        };
        ASSERT_TRUE(test::waitUntil(lookWithoutOurs, 30s)) << "the desktop kept changing the wallpaper";
        // How many pixels of a picture beneath ours are unlike the wallpaper, and the first of them.
        const auto unlikeIn = [&](const test::Picture& picture) {
            int unlike = 0;
            std::string first;
            for (std::size_t i = 0; i < std::size(places); ++i) {
                const PixelRect& place = places[i];
                if (place == kOursAtTop && !wallpaper.reachesTop) continue;
                const auto screen = [&](int x, int y) {
                    return without[i][static_cast<std::size_t>(y - place.y) * place.width + (x - place.x)];
                };
                // Where the shell draws its top bar the screen shows no wallpaper: the pictures show
                // it there, never the bar's black. Where the wallpaper below the bar is one colour
                // down the column (a plain colour, a horizontal gradient), they show that colour.
                const int top = std::max(place.y, *shellRows);
                const auto wantAbove = [&](int x) -> std::optional<std::uint32_t> {
                    const int bottom = std::min(top + 16, place.y + place.height);
                    for (int y = top + 1; y < bottom; ++y)
                        if (screen(x, y) != screen(x, top)) return std::nullopt;
                    return screen(x, top);
                };
                for (int y = place.y; y < place.y + place.height; ++y)
                    for (int x = place.x; x < place.x + place.width; ++x) {
                        const std::uint32_t shown = picture.at(x - kRecorded.x, y - kRecorded.y);
                        bool right = near(shown, screen(x, y));
                        if (y < top) {
                            const std::optional<std::uint32_t> above = wantAbove(x);
                            right = above ? near(shown, *above) : !right;
                        }
                        if (right || unlike++ > 0) continue;
                        char text[112];
                        std::snprintf(text, sizeof text, "(%d, %d): %06x, the screen without ours %06x%s", x,
                                      y, shown, screen(x, y), y < top ? " (the shell's top bar)" : "");
                        first = text;
                    }
            }
            return std::pair{unlike, first};
        };
        if (!recording) {
            // A recording started with it shown shows it beneath ours from its first picture.
            recording.emplace(kRecorded);
            ASSERT_TRUE(recording->waitForPictures(1));
            const auto [count, first] = unlikeIn(recording->all().front());
            EXPECT_EQ(count, 0)
                << "pixels of the recording's first picture beneath ours unlike the wallpaper; "
                   "the first "
                << first;
            continue;
        }
        // Pictures taken since, until one shows the wallpaper beneath ours (its picture is read
        // and painted while the recording goes on).
        std::pair<int, std::string> unlike;
        EXPECT_TRUE(test::waitUntil(
            [&] {
                if (!newPicture()) return false;
                unlike = unlikeIn(recording->last());
                return unlike.first == 0;
            },
            20s))
            << "pixels of the picture beneath ours unlike the wallpaper: " << unlike.first << "; the first "
            << unlike.second;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shells, ShellWallpaperBeneathOurs,
    ::testing::Values(ShellCase{"GnomeShell", "org.gnome.desktop.background", true, gnomeWallpapers},
                      ShellCase{"Cinnamon", "org.cinnamon.desktop.background", false, cinnamonWallpapers}),
    [](const testing::TestParamInfo<ShellCase>& info) { return info.param.desktop; });

}  // namespace
}  // namespace vistrel
