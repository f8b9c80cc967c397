#include "InputTestSupport.h"

#include <QCoreApplication>

#include <xcb/xcb.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include <cmath>
#include <vector>

#include "TestEnvironment.h"
#include "media/TestMedia.h"

namespace vistrel::test {

int run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

std::string output(const std::string& command) {
    std::string text;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen((command + " 2>/dev/null").c_str(), "r"), pclose);
    if (!pipe) return text;
    std::array<char, 256> buffer{};
    while (fgets(buffer.data(), buffer.size(), pipe.get())) text += buffer.data();
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

bool useTestDisplay() {
    auto display = xDisplay();
    if (!display) return false;
    setenv("DISPLAY", display->c_str(), 1);
    return true;
}

bool useTestSoundServer() {
    auto server = pulseServer();
    if (!server) return false;
    setenv("PULSE_SERVER", server->c_str(), 1);
    return true;
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        if (QCoreApplication::instance()) QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

void runFor(std::chrono::milliseconds duration) {
    waitUntil([] { return false; }, duration);
}

ColorWindow::ColorWindow(int x, int y, int width, int height, std::uint32_t rgb) : rgb_(rgb) {
    connection_ = xcb_connect(nullptr, nullptr);
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    window_ = xcb_generate_id(connection_);
    const std::uint32_t values[] = {rgb};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, static_cast<std::int16_t>(x),
                      static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                      static_cast<std::uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL, values);
    xcb_map_window(connection_, window_);
    std::free(
        xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));  // round trip
}

void ColorWindow::repaint() {
    // The corner in a shade of its own (the lowest bits of blue count up), then the window's
    // colour back as its background for whatever the server repaints later.
    const std::uint32_t shade = (rgb_ & ~0x0fu) | (++repaints_ & 0x0fu);
    xcb_change_window_attributes(connection_, window_, XCB_CW_BACK_PIXEL, &shade);
    xcb_clear_area(connection_, 0, window_, 0, 0, 4, 4);
    xcb_change_window_attributes(connection_, window_, XCB_CW_BACK_PIXEL, &rgb_);
    std::free(
        xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));  // round trip
}

ColorWindow::~ColorWindow() {
    xcb_destroy_window(connection_, window_);
    xcb_flush(connection_);
    xcb_disconnect(connection_);
}

media::Picture screenPicture(int x, int y, int width, int height) {
    // One connection for every read: a test polls the screen often, and a slow server would
    // fall behind closing a connection per read until it refuses new clients.
    static xcb_connection_t* const connection = xcb_connect(nullptr, nullptr);
    media::Picture picture;
    if (xcb_connection_has_error(connection)) return picture;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> image(
        xcb_get_image_reply(
            connection,
            xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, static_cast<std::int16_t>(x),
                          static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                          static_cast<std::uint16_t>(height), ~0u),
            nullptr),
        &std::free);
    // A 24-bit screen stores each pixel as four bytes, blue first.
    if (!image || xcb_get_image_data_length(image.get()) != width * height * 4) return picture;
    const std::uint8_t* bgrx = xcb_get_image_data(image.get());
    picture.width = width;
    picture.height = height;
    picture.rgba.resize(static_cast<std::size_t>(width) * height * 4);
    for (std::size_t i = 0; i < picture.rgba.size(); i += 4) {
        picture.rgba[i] = bgrx[i + 2];
        picture.rgba[i + 1] = bgrx[i + 1];
        picture.rgba[i + 2] = bgrx[i];
        picture.rgba[i + 3] = 255;
    }
    return picture;
}

PulseModule::PulseModule(const std::string& arguments) {
    const std::string index = output("pactl load-module " + arguments);
    if (!index.empty() && index.find_first_not_of("0123456789") == std::string::npos) index_ = index;
}

PulseModule::~PulseModule() {
    if (index_) run("pactl unload-module " + *index_);
}

TestMicrophone::TestMicrophone(const std::filesystem::path& folder, double seconds) {
    sink_ = std::make_unique<PulseModule>("module-null-sink sink_name=vistrel_test_mic_sink");
    source_ = std::make_unique<PulseModule>(
        std::string("module-remap-source master=vistrel_test_mic_sink.monitor source_name=") + sourceName);
    const int rate = 48000;
    std::vector<std::int16_t> samples(static_cast<std::size_t>(seconds * rate));
    const double amplitude = 0.1 * std::sqrt(2.0) * 32767;  // RMS 0.1 = −20 dB
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] =
            static_cast<std::int16_t>(std::lround(amplitude * std::sin(2 * M_PI * 440.0 * i / rate)));
    const auto file = folder / "microphone-tone.wav";
    media::writeWav(file, samples, rate, 1);
    player_ = std::make_unique<QProcess>();
    player_->start("paplay", {"--device=vistrel_test_mic_sink", QString::fromStdString(file.string())});
    player_->waitForStarted();
}

TestMicrophone::~TestMicrophone() {
    if (player_) {
        player_->kill();
        player_->waitForFinished();
    }
}

bool TestMicrophone::ready() const {
    return sink_->loaded() && source_->loaded() && player_->state() != QProcess::NotRunning;
}

}  // namespace vistrel::test
