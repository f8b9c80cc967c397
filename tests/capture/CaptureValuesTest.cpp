#include <QCoreApplication>
#include <QSettings>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <regex>

#include "core/capture/CaptureConfiguration.h"
#include "core/capture/CaptureEngine.h"
#include "core/capture/CaptureError.h"
#include "core/recording/RecordingInfo.h"
#include "core/support/AtomicFile.h"
#include "core/support/Json.h"
#include "core/support/SerialQueue.h"

namespace vistrel {
namespace {

TEST(CaptureError, EachCaseSaysWhatFailedWhereAndWhy) {
    using Code = CaptureError::Code;
    struct Case {
        CaptureError error;
        const char* text;
    };
    const Case cases[] = {
        {CaptureError(Code::streamStartFailed, "The area does not lie on the display"),
         "The recording could not be started: The area does not lie on the display."},
        {CaptureError(Code::streamFailed, "No space left on device", "/media/usb/Recordings/Recording_1"),
         "The recording could not be written to \u201C/media/usb/Recordings/Recording_1\u201D: No space left "
         "on "
         "device."},
        {CaptureError(Code::streamFailed, "The connection to the X server was lost."),
         "The recording stopped: The connection to the X server was lost."},
        {CaptureError(Code::writerSetupFailed, "Read-only file system", "/sys/kernel"),
         "The recording could not be created in \u201C/sys/kernel\u201D: Read-only file system."},
        {CaptureError(Code::contentRefreshFailed, "Cannot open the X display :1"),
         "The displays and windows could not be read: Cannot open the X display :1."},
        {CaptureError(Code::metadataSaveFailed, "Permission denied", "/r/Recording_1/cursor.json"),
         "The cursor and keyboard data could not be saved to \u201C/r/Recording_1/cursor.json\u201D: "
         "Permission "
         "denied."},
        {CaptureError(Code::permissionDenied),
         "The screen cannot be recorded: the X display could not be opened."},
        {CaptureError(Code::permissionDenied, "Cannot open the X display :4711"),
         "The screen cannot be recorded: Cannot open the X display :4711."},
        {CaptureError(Code::noDisplayAvailable), "There is no display to record."},
        {CaptureError(Code::outputURLInvalid), "The recording has no file to write the screen movie to."},
    };
    for (const Case& c : cases) EXPECT_STREQ(c.error.what(), c.text);

    // Equal by case, whatever the cause: the same failure twice is one alert.
    const CaptureError a(Code::streamFailed, "disk full");
    EXPECT_EQ(a, CaptureError(Code::streamFailed, "window closed"));
    EXPECT_FALSE(a == CaptureError(Code::writerSetupFailed, "disk full"));
    EXPECT_EQ(a.underlyingDescription(), "disk full");
}

// The cause and the path come from the exception that reported the failure.
TEST(CaptureError, CauseAndPathOfAFailure) {
    const std::filesystem::filesystem_error files("create_directory", "/sys/kernel/Recording_1",
                                                  std::make_error_code(std::errc::read_only_file_system));
    EXPECT_EQ(failureCause(files), "Read-only file system");
    EXPECT_EQ(failurePath(files), "/sys/kernel/Recording_1");
    const AtomicWriteError atomic(AtomicWriteError::Step::write, ENOSPC, "/r/Recording_1/cursor.json");
    EXPECT_EQ(failureCause(atomic), "No space left on device");
    EXPECT_EQ(failurePath(atomic), "/r/Recording_1/cursor.json");
    const std::runtime_error plain("tracker stuck");
    EXPECT_EQ(failureCause(plain), "tracker stuck");
    EXPECT_EQ(failurePath(plain), "");
}

TEST(RecordingFolderName, IsIsoTimeWithHyphensForColons) {
    const auto time =
        WallClock::time_point(std::chrono::seconds(1741944413)) + std::chrono::milliseconds(900);
    EXPECT_EQ(CaptureEngine::recordingFolderName(time), "Recording_2025-03-14T09-26-53Z");
}

TEST(RecordingInfo, WritesAreaAsScreenBoundsAndCrop) {
    RecordingInfo info;
    info.displayID = 42;
    info.displayWidth = 1920;
    info.displayHeight = 1080;
    info.screenBounds = Rect{{80, 820.5}, {320, 180}};
    info.cropRect = info.screenBounds;
    const std::string text = encodeRecordingInfo(info);
    const auto value = json::parse(text);
    std::vector<std::string> keys;
    for (auto it = value.begin(); it != value.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"displayID", "displayWidth", "displayHeight", "screenBounds",
                                              "cropRect", "displayScale"}));
    EXPECT_NE(text.find("[\n    [\n      80,\n      820.5\n    ],"), std::string::npos) << text;
    EXPECT_EQ(decodeRecordingInfo(text), info);

    info.cropRect.reset();
    EXPECT_EQ(json::parse(encodeRecordingInfo(info)).count("cropRect"), 0u);
}

// The desktop's scale and the capture rate are kept (the cursor is drawn at the one, the exports
// build every picture at the other); older folders, and values that are no positive number, read
// as scale 1 and no rate.
TEST(RecordingInfo, KeepsTheDesktopsScaleAndTheCaptureRateAndReadsOlderFoldersWithout) {
    RecordingInfo info;
    info.displayWidth = 2560;
    info.displayHeight = 1440;
    info.screenBounds = Rect{{0, 0}, {2560, 1440}};
    info.displayScale = 2;
    info.frameRate = 50;
    const auto written = json::parse(encodeRecordingInfo(info));
    EXPECT_EQ(written["displayScale"], 2);
    EXPECT_EQ(written["frameRate"], 50);
    EXPECT_EQ(decodeRecordingInfo(encodeRecordingInfo(info)), info);
    info.displayScale = 1.5;
    info.frameRate = 29.97;
    EXPECT_EQ(decodeRecordingInfo(encodeRecordingInfo(info)), info);

    const std::string head =
        R"({"displayID": 1, "displayWidth": 800, "displayHeight": 600, "screenBounds": [[0, 0], [800, 600]])";
    for (const char* value : {"null", "0", "-2", "\"2\""}) {
        for (const char* key : {"displayScale", "frameRate"}) {
            const RecordingInfo read = decodeRecordingInfo(head + ", \"" + key + "\": " + value + "}");
            EXPECT_EQ(read.displayScale, 1) << key << " " << value;
            EXPECT_EQ(read.frameRate, std::nullopt) << key << " " << value;
        }
    }
    const RecordingInfo older = decodeRecordingInfo(head + "}");
    EXPECT_EQ(older.displayScale, 1);
    EXPECT_EQ(older.frameRate, std::nullopt);
}

TEST(DesktopScale, IsXftDpiOverNinetySix) {
    struct Case {
        const char* resources;
        double scale;
    };
    const Case cases[] = {
        {"", 1},
        {"Xcursor.size:\t24\n", 1},
        {"Xft.antialias:\t1\nXft.dpi:\t192\nXft.hinting:\t1\n", 2},
        {"Xft.dpi: 144", 1.5},
        {"Xft.dpi:\t96\n", 1},
        {"Xft.dpi:\t120.5\r\n", 120.5 / 96},
        {"Xft.dpi:\t0\n", 1},
        {"Xft.dpi:\tlarge\n", 1},
        {"Xft.dpix:\t192\n", 1},
        {"Xft.dpi:\t96\nXft.dpi:\t192\n", 2},  // the later entry wins
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(platform::desktopScaleFromResources(c.resources), c.scale) << c.resources;
}

TEST(RecordingInfo, ReadsRectanglesLeniently) {
    struct Case {
        const char* json;
        Rect bounds;
        std::optional<Rect> crop;
    };
    const std::string head = R"({"displayID": 1, "displayWidth": 800, "displayHeight": 600, )";
    const Case cases[] = {
        {R"("screenBounds": [[1, 2], [3, 4]]})", {{1, 2}, {3, 4}}, std::nullopt},
        {R"("screenBounds": []})", {{0, 0}, {800, 600}}, std::nullopt},
        {R"("screenBounds": [[1, 2], [3]]})", {{0, 0}, {800, 600}}, std::nullopt},
        {R"("screenBounds": [[1, 2, 9], [3, 4, 9], [5]], "cropRect": [[1, 2]]})",
         {{1, 2}, {3, 4}},
         std::nullopt},
        {R"("screenBounds": [[0, 0], [8, 6]], "cropRect": [[5, 6], [7, 8]], "extra": true})",
         {{0, 0}, {8, 6}},
         Rect{{5, 6}, {7, 8}}},
        {R"("screenBounds": [[0, 0], [8, 6]], "cropRect": null})", {{0, 0}, {8, 6}}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto info = decodeRecordingInfo(head + c.json);
        EXPECT_EQ(info.screenBounds, c.bounds) << c.json;
        EXPECT_EQ(info.cropRect, c.crop) << c.json;
    }
    const char* broken[] = {
        R"({"displayWidth": 800, "displayHeight": 600, "screenBounds": []})",
        R"({"displayID": "1", "displayWidth": 800, "displayHeight": 600, "screenBounds": []})",
        R"({"displayID": 1, "displayWidth": 800, "displayHeight": 600})",
        R"({"displayID": 1, "displayWidth": 800, "displayHeight": 600, "screenBounds": "wide"})",
        R"({"displayID": 1, "displayWidth": 800, "displayHeight": 600, "screenBounds": [["a", 1], [2, 3]]})",
    };
    for (const char* text : broken) EXPECT_THROW(decodeRecordingInfo(text), json::DecodingError) << text;
}

TEST(CaptureConfiguration, EmptySaveLocationMeansTheDefaultFolder) {
    QSettings settings;
    const auto movies =
        std::filesystem::path(QStandardPaths::writableLocation(QStandardPaths::MoviesLocation).toStdString());
    CaptureConfiguration configuration;
    settings.remove(kSaveLocationKey);
    EXPECT_FALSE(configuration.saveLocation());
    EXPECT_EQ(configuration.effectiveSaveLocation(), movies / "OrvaneVistrel");
    settings.setValue(kSaveLocationKey, QString());
    EXPECT_FALSE(configuration.saveLocation());
    EXPECT_EQ(configuration.effectiveSaveLocation(), movies / "OrvaneVistrel");
    settings.setValue(kSaveLocationKey, QStringLiteral("/srv/recordings"));
    EXPECT_EQ(configuration.effectiveSaveLocation(), std::filesystem::path("/srv/recordings"));
    settings.remove(kSaveLocationKey);
}

TEST(SerialQueue, RunsInOrderOnOneThreadAndSyncWaits) {
    SerialQueue queue("com.orvane.vistrel.test");
    std::vector<int> order;
    std::thread::id worker;
    for (int i = 0; i < 100; ++i)
        queue.async([&, i] {
            if (i == 0) worker = std::this_thread::get_id();
            EXPECT_EQ(std::this_thread::get_id(), worker);
            order.push_back(i);
        });
    int seen = -1;
    queue.sync([&] {
        seen = static_cast<int>(order.size());
        queue.sync([&] { ++seen; });  // on the queue itself: runs inline instead of deadlocking
    });
    EXPECT_EQ(seen, 101);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
    EXPECT_THROW(queue.sync([] { throw std::runtime_error("boom"); }), std::runtime_error);
    EXPECT_EQ(queue.label(), "com.orvane.vistrel.test");
}

}  // namespace
}  // namespace vistrel
