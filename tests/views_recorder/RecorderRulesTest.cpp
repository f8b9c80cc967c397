#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "views/recorder/RecorderControls.h"
#include "views/recorder/RecorderRules.h"

namespace vistrel::views {
namespace {

TEST(RecorderRules, CaptureSourcesByRawText) {
    EXPECT_EQ(captureSourceFromRawValue("Display"), CaptureSource::display);
    EXPECT_EQ(captureSourceFromRawValue("Window"), CaptureSource::window);
    EXPECT_EQ(captureSourceFromRawValue("Area"), CaptureSource::area);
    EXPECT_FALSE(captureSourceFromRawValue("display"));
    EXPECT_FALSE(captureSourceFromRawValue(""));
    for (CaptureSource source : allCaptureSources)
        EXPECT_EQ(captureSourceFromRawValue(rawValue(source)), source);
}

TEST(RecorderRules, ShortenedDeviceNames) {
    struct Case {
        QString name, webcam, microphone;
    };
    const Case cases[] = {
        {"FaceTime HD Camera", "MacBook...", "FaceTime HD ..."},
        {"macbook pro mic", "MacBook...", "Built-in"},
        {"Twelve chars", "Twelve chars", "Twelve chars"},         // 12
        {"Thirteen char", "Thirteen ...", "Thirteen char"},       // 13
        {"Fifteen chars!!", "Fifteen c...", "Fifteen chars!!"},   // 15
        {"Sixteen chars!!!", "Sixteen c...", "Sixteen char..."},  // 16
        {"MacBook Pro Microphone Array", "MacBook...", "Built-in"},
        {"Kamera 👩‍👩‍👧‍👦 links", "Kamera 👩‍👩‍👧‍👦 ...",
         "Kamera 👩‍👩‍👧‍👦 links"},  // one family emoji is one character
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shortenedWebcamName(c.name), c.webcam) << c.name.toStdString();
        EXPECT_EQ(shortenedMicrophoneName(c.name), c.microphone) << c.name.toStdString();
    }
}

TEST(RecorderRules, IndicatorWidths) {
    EXPECT_EQ(mediaIndicatorWidth(true, true, true, QString("A long device name")), 50);
    EXPECT_EQ(mediaIndicatorWidth(true, false, false, std::nullopt), 44);
    EXPECT_EQ(mediaIndicatorWidth(false, true, false, QString("Name")), 58) << "inactive: the fallback";
    EXPECT_EQ(mediaIndicatorWidth(false, false, true, QString("")), 50) << "empty name: the fallback";
    EXPECT_EQ(mediaIndicatorWidth(false, false, true, QString("abc")), 56);
    EXPECT_EQ(mediaIndicatorWidth(false, false, true, QString(30, 'x')), 101);
    EXPECT_EQ(mediaIndicatorWidth(false, true, true, QString("123456789")), 64);
    EXPECT_EQ(mediaIndicatorWidth(false, true, true, QString("1234567890")), 69);
    EXPECT_EQ(mediaIndicatorWidth(false, true, true, QString(18, 'x')), 109);
    EXPECT_EQ(mediaIndicatorWidth(false, true, true, QString(40, 'x')), 109);
}

TEST(RecorderRules, LevelMeterFraction) {
    EXPECT_EQ(levelMeterFraction(-0.5f), 0);
    EXPECT_EQ(levelMeterFraction(0.25f), 0.25);
    EXPECT_EQ(levelMeterFraction(3.0f), 1);
    EXPECT_EQ(levelMeterFraction(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(levelMeterFraction(std::numeric_limits<float>::infinity()), 0);
}

TEST(RecorderRules, DeviceSymbolsFollowTheFirstMatchingGroup) {
    EXPECT_EQ(microphoneIcon("USB Wireless Mic"), "airpodspro");
    EXPECT_EQ(microphoneIcon("External Microphone"), "mic.badge.plus");
    EXPECT_EQ(microphoneIcon("MacBook Pro Microphone"), "laptopcomputer");
    EXPECT_EQ(microphoneIcon("Built-in Audio Analog Stereo"), "laptopcomputer");
    EXPECT_EQ(microphoneIcon("Studio Mic"), "mic.fill");
    EXPECT_EQ(microphoneIcon("MYBLUETOOTHHEADSET"), "airpodspro") << "any case, inside a word";
    EXPECT_EQ(webcamIcon("FaceTime HD Camera"), "laptopcomputer");
    EXPECT_EQ(webcamIcon("iPhone Camera"), "iphone");
    EXPECT_EQ(webcamIcon("USB Camera"), "web.camera");
    EXPECT_EQ(webcamIcon("Studio Cam"), "video.fill");
    EXPECT_EQ(audioInputIcon("Loopback Aggregate"), "arrow.triangle.2.circlepath");
    EXPECT_EQ(audioInputIcon("Aggregate Device"), "rectangle.stack");
    EXPECT_EQ(audioInputIcon("USB Audio Interface"), "waveform.path");
    EXPECT_EQ(audioInputIcon("BlackHole 2ch"), "circle.dotted");
    EXPECT_EQ(audioInputIcon("FCP Mixdown"), "film");
    EXPECT_EQ(audioInputIcon("Soundflower (2ch)"), "waveform");
}

TEST(RecorderRules, DisplayRowTexts) {
    platform::DisplayDescription hdmi{7, "HDMI-1", {0, 0, 1920, 1080}, true};
    platform::DisplayDescription panel{3, "eDP-1", {1920, 0, 2560, 1600}, false};
    const std::vector<ScreenFacts> screens = {
        {"HDMI-1", "Dell U2720Q", 59.94}, {"eDP-1", "", 119.88}, {"DP-2", "", 75}, {"screen", "", 0}};
    EXPECT_EQ(getDisplayInfo(hdmi, screens), (DisplayInfo{"Dell U2720Q", "1920×1080", 59}));
    EXPECT_EQ(getDisplayInfo(panel, screens), (DisplayInfo{"Built-in Display", "2560×1600", 119}));
    EXPECT_EQ(getDisplayInfo(hdmi, {{"HDMI-1", "X", 0}}).fps, 60) << "no rate: 60fps";
    // A screen whose monitor gives no model is named by its output or monitor (as an X server
    // with RandR names every screen); a number only for a display without any name.
    struct Case {
        platform::DisplayDescription display;
        DisplayInfo info;
    };
    const std::vector<Case> unnamed = {
        {{354, "DP-2", {0, 0, 1280, 1024}, false}, {"DP-2", "1280×1024", 75}},
        {{354, "screen", {0, 0, 1920, 1080}, true}, {"screen", "1920×1080", 60}},  // Xvfb's one screen
        {{5, "DP-4", {0, 0, 800, 600}, false}, {"DP-4", "800×600", 60}},           // no screen: 60fps
        {{3, "", {0, 0, 800, 600}, false}, {"Display 3", "800×600", 60}},
    };
    for (const auto& c : unnamed) EXPECT_EQ(getDisplayInfo(c.display, screens), c.info) << c.display.name;
    EXPECT_EQ(displayDetailLine(DisplayInfo{"", "1920×1080", 60}), "1920×1080 • 60fps");
    EXPECT_TRUE(isBuiltInDisplay(panel));
    EXPECT_FALSE(isBuiltInDisplay(hdmi));
}

// The diagnostics name the chosen display plainly: no other language's optional wrapper.
TEST(RecorderRules, DescribedDisplay) {
    EXPECT_EQ(describeDisplay(platform::DisplayDescription{202, "DP-2", {1920, 0, 1280, 1024}, false}),
              "Display 202 \"DP-2\" 1280×1024 at 1920,0");
    EXPECT_EQ(describeDisplay(std::nullopt), "none");
}

TEST(RecorderRules, IndicatorCaptionsAndLooks) {
    MediaIndicatorState mic{"mic.slash", "mic.fill", "Mic", true, false, true, QString(""), 0.5f, true};
    EXPECT_EQ(mediaIndicatorCaption(mic), "") << "an empty name is shown as such";
    EXPECT_EQ(mediaIndicatorLook(mic).width, 58);
    mic.isActive = false;
    const auto inactive = mediaIndicatorLook(mic);
    EXPECT_EQ(inactive.caption, QString("Mic"));
    EXPECT_EQ(inactive.symbol, "mic.slash");
    EXPECT_EQ(inactive.level, 0) << "an inactive meter is empty";
    EXPECT_EQ(inactive.meterOpacity, 0.3);
    mic.compactMode = true;
    const auto compact = mediaIndicatorLook(mic);
    EXPECT_FALSE(compact.caption);
    EXPECT_FALSE(compact.levelRow);
    EXPECT_EQ(compact.symbolSize, 18);
    EXPECT_EQ(compact.accessibleName, "Mic");
    EXPECT_EQ(sourceButtonLook(CaptureSource::display, true, false).width, 58);
    EXPECT_EQ(sourceButtonLook(CaptureSource::area, false, true).width, 44);
    EXPECT_EQ(sourceButtonLook(CaptureSource::area, false, true).symbol, "crop");
}

}  // namespace
}  // namespace vistrel::views
