// Where the devices of the pickers come from: the cameras of sysfs with their makers, and the
// sound server's sources with theirs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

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

    const auto devices = listCameraDevices(dir / "v4l", dir / "udev");
    ASSERT_EQ(devices.size(), 4u);
    EXPECT_EQ(devices[0], (CaptureDevice{"/dev/video0", "HD Pro Webcam C920", "Logitech, Inc."}));
    EXPECT_EQ(devices[1],
              (CaptureDevice{"/dev/video2", "USB2.0 HD UVC WebCam", "Chicony Electronics Co. Ltd."}));
    EXPECT_EQ(devices[2], (CaptureDevice{"/dev/video4", "Integrated Camera", "SunplusIT Inc"}));
    EXPECT_EQ(devices[3], (CaptureDevice{"/dev/video6", "Dummy video device (0x0000)", ""}));
    EXPECT_TRUE(listCameraDevices(dir / "none", dir / "udev").empty());
}

// Two sources on the test sound server (remapped from its null sink's monitor), one that names its
// vendor and one that does not.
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
