#include "PreviewOnScreen.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include <QElapsedTimer>
#include <QThread>

#include "RunningApp.h"
#include "SeenAndHeard.h"

namespace vistrel::test {
namespace {

std::array<int, 3> channels(const QImage& image, int x, int y) {
    const QRgb p = image.pixel(x, y);
    return {qRed(p), qGreen(p), qBlue(p)};
}

// The scrub bar's groove: a dark, neutral grey.
bool grooveGrey(const std::array<int, 3>& c) {
    const int high = std::max({c[0], c[1], c[2]}), low = std::min({c[0], c[1], c[2]});
    return high > 40 && high < 110 && high - low < 12;
}

// The handle, above and below the groove's one-pixel line: a grey lighter than the window.
bool handleGrey(const std::array<int, 3>& c) {
    const int high = std::max({c[0], c[1], c[2]}), low = std::min({c[0], c[1], c[2]});
    return high >= 45 && high < 140 && high - low < 12;
}

// The centre of the handle on the row just above the groove, between `from` and `to` (image x).
std::optional<int> handleCentre(const QImage& image, int grooveY, int from, int to) {
    const int y = grooveY - 2;
    if (y < 0) return std::nullopt;
    int bestLeft = -1, bestRun = 0;
    for (int x = std::max(0, from), run = 0; x <= std::min(image.width() - 1, to); ++x) {
        run = handleGrey(channels(image, x, y)) ? run + 1 : 0;
        if (run > bestRun) bestRun = run, bestLeft = x - run + 1;
    }
    if (bestRun < 4) return std::nullopt;
    return bestLeft + bestRun / 2;
}

}  // namespace

QImage screenImage(const std::string& display, const QRect& area) {
    QImage picture;
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    if (!xcb_connection_has_error(connection)) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> image(
            xcb_get_image_reply(
                connection,
                xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root,
                              static_cast<std::int16_t>(area.x()), static_cast<std::int16_t>(area.y()),
                              static_cast<std::uint16_t>(area.width()),
                              static_cast<std::uint16_t>(area.height()), ~0u),
                nullptr),
            &std::free);
        if (image && xcb_get_image_data_length(image.get()) >= area.width() * area.height() * 4)
            picture = QImage(xcb_get_image_data(image.get()), area.width(), area.height(), area.width() * 4,
                             QImage::Format_RGB32)
                          .copy();
    }
    xcb_disconnect(connection);
    return picture;
}

std::optional<PreviewTransport> findPreviewTransport(const std::string& display, const QRect& window) {
    const QImage image = screenImage(display, window);
    if (image.isNull()) return std::nullopt;
    const int w = image.width(), h = image.height();
    int longest = 0, grooveY = 0, grooveX = 0;
    for (int y = h / 2; y < h; ++y)
        for (int x = 0, run = 0; x < w; ++x) {
            run = grooveGrey(channels(image, x, y)) ? run + 1 : 0;
            if (run > longest) longest = run, grooveY = y, grooveX = x - run + 1;
        }
    if (longest < 200) return std::nullopt;
    // The handle stands at the groove's left end, the play button's symbol left of it.
    const std::optional<int> handle = handleCentre(image, grooveY, grooveX - 30, grooveX + 2);
    if (!handle) return std::nullopt;
    std::vector<int> bright;
    for (int x = 0; x < *handle - 12; ++x)
        for (int y = std::max(0, grooveY - 8); y <= std::min(h - 1, grooveY + 8); ++y)
            if (const auto c = channels(image, x, y); std::min({c[0], c[1], c[2]}) > 120) bright.push_back(x);
    if (bright.empty()) return std::nullopt;
    const auto [left, right] = std::minmax_element(bright.begin(), bright.end());
    PreviewTransport transport;
    transport.play = QPoint(window.x() + (*left + *right) / 2, window.y() + grooveY);
    transport.grooveY = window.y() + grooveY;
    transport.grooveRight = window.x() + grooveX + longest - 1;
    transport.startX = window.x() + *handle;
    // At the end the handle's right edge meets the groove's as its left edge does at the start.
    transport.endX = transport.grooveRight - (grooveX - 1 - *handle);
    return transport;
}

std::optional<int> scrubHandleAt(const std::string& display, const PreviewTransport& transport) {
    const QRect row(transport.startX - 20, transport.grooveY - 4,
                    transport.grooveRight - transport.startX + 40, 8);
    const QImage image = screenImage(display, row);
    if (image.isNull()) return std::nullopt;
    const std::optional<int> centre = handleCentre(image, 4, 0, image.width() - 1);
    if (!centre) return std::nullopt;
    return row.x() + *centre;
}

std::optional<QRect> findPicture(const std::string& display, const QRect& window, std::uint32_t rgb) {
    const QImage image = screenImage(display, window);
    if (image.isNull()) return std::nullopt;
    const int r = static_cast<int>(rgb >> 16 & 0xff), g = static_cast<int>(rgb >> 8 & 0xff),
              b = static_cast<int>(rgb & 0xff);
    QRect found;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const auto c = channels(image, x, y);
            if (std::abs(c[0] - r) + std::abs(c[1] - g) + std::abs(c[2] - b) < 30)
                found = found.united(QRect(x, y, 1, 1));
        }
    if (found.width() < 20 || found.height() < 20) return std::nullopt;
    return found.translated(window.topLeft());
}

int ExportPreview::xAt(double seconds, double duration) const {
    return transport.startX +
           static_cast<int>(std::lround(seconds / duration * (transport.endX - transport.startX)));
}

std::optional<ExportPreview> openExportPreview(RunningApp& app, const std::string& display,
                                               std::uint32_t firstColour, std::string& failure) {
    const QString bar = app.waitForWindow("Record");
    if (bar.isEmpty()) {
        failure = "no recorder bar";
        return std::nullopt;
    }
    ExportPreview preview;
    preview.display = display;
    for (int attempt = 0; attempt < 30 && preview.window.isEmpty(); ++attempt) {
        app.key(bar, "ctrl+e");
        preview.window = app.waitForWindow("Export to Final Cut Pro", 1000);
    }
    std::optional<QRect> window = app.geometry(preview.window);
    if (preview.window.isEmpty() || !window) {
        failure = "no export window";
        return std::nullopt;
    }
    app.click(window->topLeft() + QPoint(23, 51));  // Show Recordings, left in the header
    std::optional<QRect> picture;
    if (!waitUntil([&] {
            window = app.geometry(preview.window);
            picture = window ? findPicture(display, *window, firstColour) : std::nullopt;
            return picture.has_value();
        })) {
        failure = "the preview shows no picture of the recording";
        return std::nullopt;
    }
    // The recordings list slides in beside the preview, which narrows as it comes (the first
    // picture may show meanwhile): the transport counts once it has stood in one place for longer
    // than that slide, and the picture is found again where it stands then.
    std::optional<PreviewTransport> transport;
    QElapsedTimer still;
    if (!waitUntil([&] {
            window = app.geometry(preview.window);
            const std::optional<PreviewTransport> now =
                window ? findPreviewTransport(display, *window) : std::nullopt;
            if (!now || now != transport) {
                transport = now;
                still.start();
                return false;
            }
            return still.elapsed() >= 400;
        })) {
        failure = "no play button and scrub bar under the preview, or they kept moving";
        return std::nullopt;
    }
    preview.transport = *transport;
    picture = findPicture(display, *window, firstColour);
    if (!picture) {
        failure = "the preview's picture went";
        return std::nullopt;
    }
    preview.picture = *picture;
    return preview;
}

bool playPreview(RunningApp& app, const ExportPreview& preview) {
    // A play of its own: the preview may have played before.
    const qsizetype before = app.output().count(QStringLiteral("The preview plays"));
    const auto started = [&] { return app.output().count(QStringLiteral("The preview plays")) > before; };
    for (int click = 0; click < 3 && !started(); ++click) {
        const std::optional<QRect> window = app.geometry(preview.window);
        const std::optional<PreviewTransport> transport =
            window ? findPreviewTransport(preview.display, *window) : std::nullopt;
        app.click(transport ? transport->play : preview.transport.play);
        waitUntil(started, 5000);
    }
    return started();
}

std::vector<PictureAndBeep> picturesAndBeeps(const SeenAndHeard& watch, std::int64_t after,
                                             const std::function<std::uint32_t(int)>& colourOf, int count) {
    const std::vector<std::int64_t> onsets = watch.onsets();
    std::vector<PictureAndBeep> found;
    for (const SeenAndHeard::ColourChange& change : watch.changes()) {
        if (change.notBefore < after) continue;
        for (int beep = 0; beep < count; ++beep) {
            if (!alike(change.rgb, colourOf(beep))) continue;
            PictureAndBeep pair{beep, change.notBefore, change.by, std::nullopt};
            const std::int64_t shown = (change.notBefore + change.by) / 2;
            for (const std::int64_t onset : onsets)
                if (std::llabs(onset - shown) < 200'000'000 &&
                    (!pair.heard || std::llabs(onset - shown) < std::llabs(*pair.heard - shown)))
                    pair.heard = onset;
            found.push_back(pair);
            break;
        }
    }
    return found;
}

}  // namespace vistrel::test
