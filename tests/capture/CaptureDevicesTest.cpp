// Where the devices of the pickers come from: the cameras of sysfs with their makers, and the
// sound server's sources with theirs.
#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "TempDir.h"
#include "TestEnvironment.h"
#include "core/capture/CapturePlatform.h"

namespace vistrel {
namespace {

namespace fs = std::filesystem;

// A video4linux folder as sysfs shows it and a udev database beside it: a USB camera udev knows
// the vendor of, one it knows only the raw vendor text of, one whose USB device names its maker,
// and a virtual camera nobody knows the maker of.
TEST(CameraDevices, NamesComeFromTheKernelAndMakersFromUdevOrTheUsbDevice) {
    test::TempDir dir;
    auto camera = [&](const std::string& node, const std::string& name, const std::string& majorMinor) {
        dir.write("v4l/" + node + "/name", name + "\n");
        dir.write("v4l/" + node + "/dev", majorMinor + "\n");
    };
    camera("video0", "HD Pro Webcam C920", "81:0");
    dir.write("udev/c81:0",
              "S:v4l/by-id/usb-046d\nE:ID_VENDOR=046d\nE:ID_VENDOR_FROM_DATABASE=Logitech, Inc.\n");
    camera("video2", "USB2.0 HD UVC WebCam", "81:2");
    dir.write("udev/c81:2", "E:ID_VENDOR=Chicony_Electronics_Co._Ltd.\n");
    camera("video4", "Integrated Camera", "81:4");
    dir.write("usb/manufacturer", "SunplusIT Inc\n");
    fs::create_directories(dir / "usb" / "interface");
    fs::create_directory_symlink(dir / "usb" / "interface", dir / "v4l" / "video4" / "device");
    camera("video6", "Dummy video device (0x0000)", "81:6");

    const auto capture = [](const std::string&) -> std::optional<std::uint32_t> {
        return V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
    };
    const auto devices = listCameraDevices(dir / "v4l", dir / "udev", capture);
    ASSERT_EQ(devices.size(), 4u);
    EXPECT_EQ(devices[0], (CaptureDevice{"/dev/video0", "HD Pro Webcam C920", "Logitech, Inc."}));
    EXPECT_EQ(devices[1],
              (CaptureDevice{"/dev/video2", "USB2.0 HD UVC WebCam", "Chicony Electronics Co. Ltd."}));
    EXPECT_EQ(devices[2], (CaptureDevice{"/dev/video4", "Integrated Camera", "SunplusIT Inc"}));
    EXPECT_EQ(devices[3], (CaptureDevice{"/dev/video6", "Dummy video device (0x0000)", ""}));
    EXPECT_TRUE(listCameraDevices(dir / "none", dir / "udev", capture).empty());
}

// Twelve nodes as three USB cameras, a virtual camera and other V4L2 devices make them: each USB
// camera has a capture node and a metadata node that cannot stream. Only the nodes that stream
// video are cameras, each listed once, and video10 comes after video9, not after video1.
TEST(CameraDevices, OnlyNodesThatCaptureVideoAreListedInTheOrderOfTheirNumbers) {
    constexpr std::uint32_t kCapture = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
    constexpr std::uint32_t kMetadata = V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING;
    struct Node {
        const char* name;
        std::optional<std::uint32_t> capabilities;  // none: the node cannot be opened
    };
    const std::map<std::string, Node> nodes = {
        {"video0", {"HD Pro Webcam C920", kCapture}},
        {"video1", {"HD Pro Webcam C920", kMetadata}},
        {"video2", {"Integrated Camera: Integrated C", kCapture}},
        {"video3", {"Integrated Camera: Integrated C", kMetadata}},
        {"video4", {"Integrated Camera: Integrated I", kCapture}},  // the same laptop's infrared camera
        {"video5", {"Integrated Camera: Integrated I", kMetadata}},
        {"video6", {"Video output", V4L2_CAP_VIDEO_OUTPUT | V4L2_CAP_STREAMING}},
        {"video7", {"Busy or gone", std::nullopt}},
        {"video8", {"Multi-planar capture", V4L2_CAP_VIDEO_CAPTURE_MPLANE | V4L2_CAP_STREAMING}},
        {"video9", {"Dummy video device (0x0000)", kCapture | V4L2_CAP_VIDEO_OUTPUT}},
        {"video10", {"USB2.0 HD UVC WebCam", kCapture}},
        {"video11", {"USB2.0 HD UVC WebCam", kMetadata}},
    };
    test::TempDir dir;
    for (const auto& [node, facts] : nodes)
        dir.write("v4l/" + node + "/name", std::string(facts.name) + "\n");
    std::vector<std::string> asked;
    const auto devices = listCameraDevices(dir / "v4l", dir / "udev", [&](const std::string& path) {
        asked.push_back(path);
        const auto found = nodes.find(std::filesystem::path(path).filename().string());
        return found == nodes.end() ? std::nullopt : found->second.capabilities;
    });

    std::vector<std::string> listed;
    for (const auto& device : devices) listed.push_back(device.uniqueID + " " + device.localizedName);
    EXPECT_EQ(listed, (std::vector<std::string>{
                          "/dev/video0 HD Pro Webcam C920",
                          "/dev/video2 Integrated Camera: Integrated C",
                          "/dev/video4 Integrated Camera: Integrated I",
                          "/dev/video9 Dummy video device (0x0000)",
                          "/dev/video10 USB2.0 HD UVC WebCam",
                      }));
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked.size(), 12u) << "every node is asked, by its device path";
    EXPECT_TRUE(std::binary_search(asked.begin(), asked.end(), "/dev/video11"));
}

// Two sources on the test sound server (remapped from its null sink's monitor), one that names its
// vendor and one that does not.
// The generated camera is listed only where $VISTREL_GENERATED_CAMERA is "1": a value that says no,
// or anything else, lists none.
TEST(CameraDevices, TheGeneratedCameraOnlyWhereItIsAskedForWithOne) {
    const char* before = std::getenv("VISTREL_GENERATED_CAMERA");
    const std::optional<std::string> kept = before ? std::optional<std::string>(before) : std::nullopt;
    const std::map<std::optional<std::string>, bool> cases{
        {std::nullopt, false}, {"", false},    {"0", false},    {"false", false}, {"False", false},
        {"no", false},         {"off", false}, {"true", false}, {"yes", false},   {"1", true}};
    for (const auto& [value, listed] : cases) {
        if (value)
            setenv("VISTREL_GENERATED_CAMERA", value->c_str(), 1);
        else
            unsetenv("VISTREL_GENERATED_CAMERA");
        const std::optional<CaptureDevice> camera = generatedCameraDevice();
        EXPECT_EQ(camera.has_value(), listed) << (value ? "\"" + *value + "\"" : "unset");
        if (camera) {
            EXPECT_EQ(camera->uniqueID, kGeneratedCameraID);
        }
    }
    if (kept)
        setenv("VISTREL_GENERATED_CAMERA", kept->c_str(), 1);
    else
        unsetenv("VISTREL_GENERATED_CAMERA");
}

TEST(AudioDevices, TheSoundServersSourcesCarryTheirVendorWhenTheyNameOne) {
    const auto server = test::pulseServer();
    if (!server) GTEST_SKIP() << "needs the sound server of scripts/test";
    setenv("PULSE_SERVER", server->c_str(), 1);
    const std::string master = "master=" + test::pulseNullSink().value_or("vistrel_null") + ".monitor ";
    auto load = [&](const std::string& arguments) {
        return std::system(
            ("pactl load-module module-remap-source " + master + arguments + " >/dev/null").c_str());
    };
    ASSERT_EQ(load("source_name=vistrel_vendor_mic source_properties=device.vendor.name=Acme"), 0);
    ASSERT_EQ(load("source_name=vistrel_plain_mic"), 0);
    const auto devices = makeLinuxCapturePlatform()->audioInputDevices();
    std::system("pactl unload-module module-remap-source >/dev/null 2>&1");
    auto find = [&](const std::string& id) {
        return std::find_if(devices.begin(), devices.end(),
                            [&](const CaptureDevice& d) { return d.uniqueID == id; });
    };
    ASSERT_NE(find("vistrel_vendor_mic"), devices.end());
    EXPECT_EQ(find("vistrel_vendor_mic")->manufacturer, "Acme");
    ASSERT_NE(find("vistrel_plain_mic"), devices.end());
    EXPECT_EQ(find("vistrel_plain_mic")->manufacturer, "");
}

}  // namespace
}  // namespace vistrel
