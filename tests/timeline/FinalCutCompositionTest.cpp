// The exported timeline as Final Cut Pro shows it. A screen movie of another shape than the
// sequence is fitted into the sequence's frame (scaled uniformly, centred, bars on two sides: the
// spatial conform "fit" a clip has without an adjust-conform), and the cursor layer is laid over
// it. These tests compose frames that way from the exported movies, independently of the
// exporter's own arithmetic, and look for the cursor on what it pointed at: a marker the screen
// movie shows where the pointer clicked.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QSize>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <locale>
#include <optional>
#include <regex>
#include <sstream>

#include "TempDir.h"
#include "TimelineTestSupport.h"
#include "core/export/timeline/ExportService.h"
#include "core/recording/RecordingInfo.h"
#include "core/support/AtomicFile.h"
#include "media/TestMedia.h"

namespace vistrel {
namespace {

namespace fx = test::media;
using ::testing::HasSubstr;
using ::testing::Not;

// The export window's quality presets: Social and Web have a frame of their own, Max the
// recording's own size and rate.
struct Preset {
    const char* name;
    QSize frame;  // empty: the screen movie's size
    int frameRate;
};
const Preset kPresets[] = {{"Social", {1920, 1080}, 30}, {"Web", {1280, 720}, 30}, {"Max", {}, 50}};

// A recorded screen: its movie's size and where it lies among the monitors (global points,
// origin at the bottom left).
struct Screen {
    const char* label;
    QSize size;
    Point origin;
};

// Where the pointer clicks, in points from the screen's bottom-left corner, and when.
struct Click {
    Point at;
    double time;
};

constexpr double kClickLength = 0.1;
constexpr fx::Rgb kBackground{40, 40, 40};
constexpr fx::Rgb kMarker{255, 0, 255};

// A recording folder whose screen movie shows a magenta marker on the pixel of the click the
// pointer is at (the next one from halfway between two) and whose cursor track rests there and
// presses, 60 samples a second, as recorded.
struct MarkedRecording {
    test::TempDir dir;
    std::filesystem::path folder = dir / "Recording_2025-03-14T09-26-53Z";
    Screen screen;
    std::vector<Click> clicks;
    double seconds;

    static constexpr int kMovieRate = 10;

    MarkedRecording(const Screen& screen, std::vector<Click> clicks, double seconds)
        : screen(screen), clicks(std::move(clicks)), seconds(seconds) {
        std::filesystem::create_directories(folder);
        fx::MovieSpec spec;
        spec.width = screen.size.width();
        spec.height = screen.size.height();
        spec.fps = kMovieRate;
        spec.seconds = seconds;
        spec.picture = [this](int index, uint8_t* rgb, int stride, int width, int height) {
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) std::memcpy(rgb + y * stride + x * 3, &kBackground, 3);
            const Point at = clickShownAt(static_cast<double>(index) / kMovieRate).at;
            // A 9 × 9 square around the clicked pixel; rows run downwards in the movie.
            const int column = static_cast<int>(at.x), row = height - static_cast<int>(at.y);
            for (int y = std::max(row - 4, 0); y <= std::min(row + 4, height - 1); ++y)
                for (int x = std::max(column - 4, 0); x <= std::min(column + 4, width - 1); ++x)
                    std::memcpy(rgb + y * stride + x * 3, &kMarker, 3);
        };
        fx::makeMovie(folder / "screen.mov", spec);

        CursorMetadata track;
        for (int i = 0; i / 60.0 <= seconds; ++i) {
            const double t = i / 60.0;
            const Click& click = clickShownAt(t);
            CursorMetadata::CursorFrame frame;
            frame.timestamp = t;
            frame.position = global(click.at);
            frame.isClicking = t >= click.time - 1e-9 && t < click.time + kClickLength;
            track.frames.push_back(frame);
        }
        track.write(folder / "cursor.json");

        RecordingInfo info;
        info.displayWidth = screen.size.width();
        info.displayHeight = screen.size.height();
        info.screenBounds = bounds();
        writeFileAtomically(folder / "recording_info.json", encodeRecordingInfo(info));
    }

    Rect bounds() const {
        return {screen.origin,
                {static_cast<double>(screen.size.width()), static_cast<double>(screen.size.height())}};
    }
    Point global(Point onScreen) const {
        return {screen.origin.x + onScreen.x, screen.origin.y + onScreen.y};
    }
    // The click the pointer is at (or moving to) at time t.
    const Click& clickShownAt(double t) const {
        for (std::size_t i = 0; i + 1 < clicks.size(); ++i)
            if (t < (clicks[i].time + clicks[i + 1].time) / 2) return clicks[i];
        return clicks.back();
    }

    QSize frameOf(const Preset& preset) const { return preset.frame.isEmpty() ? screen.size : preset.frame; }

    // With the application's cursor layer, or `layer` in its place.
    ExportService::TimelineExportResult exportWith(const Preset& preset,
                                                   const TimelineExportSettings& settings,
                                                   std::vector<ZoomRegion> regions = {},
                                                   ExportService::CursorLayerRenderer layer = {}) const {
        ExportService::ExportConfiguration configuration;
        const QSize frame = frameOf(preset);
        configuration.resolution = {static_cast<double>(frame.width()), static_cast<double>(frame.height())};
        configuration.frameRate = preset.frameRate;
        const ExportService service =
            layer ? ExportService(configuration, std::move(layer)) : ExportService(configuration);
        return service.exportTimelineForFCP(test::project("Demo", seconds, std::move(regions)), folder,
                                            settings, {});
    }
};

QImage imageOf(const fx::Picture& picture) {
    return QImage(picture.rgba.data(), picture.width, picture.height, picture.width * 4,
                  QImage::Format_RGBA8888)
        .copy();
}

// A clip fitted into the frame: its top-left corner and size there, in frame pixels.
QRectF fittedClip(QSize clip, QSize frame) {
    const QSizeF size = QSizeF(clip).scaled(QSizeF(frame), Qt::KeepAspectRatio);
    return {QPointF((frame.width() - size.width()) / 2, (frame.height() - size.height()) / 2), size};
}

// Draws a clip's picture into the frame as Final Cut conforms a clip without a transform.
void drawFitted(QPainter& painter, const fx::Picture& picture, QSize frame) {
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(fittedClip({picture.width, picture.height}, frame), imageOf(picture));
}

// The centre of the box around the pixels that satisfy `test` (none when no pixel does).
template <typename Test>
std::optional<QPointF> centreOf(const QImage& image, Test test) {
    int left = image.width(), right = -1, top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (test(x, y)) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    if (right < 0) return std::nullopt;
    return QPointF((left + right + 1) / 2.0, (top + bottom + 1) / 2.0);
}

// The timeline without zoom: the screen clip fitted into the frame, the cursor layer over it. At
// each press the click highlight, centred on the cursor's hot spot, is centred on the marker.
TEST(FinalCutComposition, TheCursorLayerLiesOnWhatThePointerClickedInEveryPreset) {
    const struct {
        Screen screen;
        std::vector<Click> clicks;
    } recordings[] = {
        {{"a 640x540 second monitor", {640, 540}, {1920, 0}}, {{{120, 130}, 0.2}, {{540, 440}, 0.9}}},
        {{"a 16:10 laptop", {1920, 1200}, {0, 0}}, {{{120, 130}, 0.2}, {{1750, 1000}, 0.9}}},
    };
    for (const auto& r : recordings) {
        const MarkedRecording recording(r.screen, r.clicks, 1.1);
        for (const Preset& preset : kPresets) {
            SCOPED_TRACE(std::string(r.screen.label) + ", " + preset.name);
            TimelineExportSettings settings;
            settings.includeZoomRegions = false;  // scales screen and cursor alike: checked below
            settings.clickHighlightRadius = 60;   // the highlight reaches past the sprite every way
            const auto result = recording.exportWith(preset, settings);
            ASSERT_TRUE(result.cursorVideoURL);
            const std::string document = test::readFile(result.fcpxmlURL);
            EXPECT_EQ(test::dtdErrors({result.fcpxmlURL}), "");
            // Neither clip has a conform or a transform of its own: both are fitted.
            EXPECT_THAT(document, Not(HasSubstr("<adjust-")));
            EXPECT_THAT(document, HasSubstr("name=\"Demo - Cursor\""));

            // The frames of the presses, where the drawn cursor is on the recorded click.
            std::vector<int> layerFrames, screenFrames;
            for (const Click& click : r.clicks) {
                layerFrames.push_back(static_cast<int>(std::lround(click.time * preset.frameRate)));
                screenFrames.push_back(
                    static_cast<int>(std::lround(click.time * MarkedRecording::kMovieRate)));
            }
            const auto layers = fx::readPicturesAt(*result.cursorVideoURL, layerFrames);
            const auto screens = fx::readPicturesAt(recording.folder / "screen.mov", screenFrames);
            const QSize frame = recording.frameOf(preset);
            for (std::size_t i = 0; i < r.clicks.size(); ++i) {
                SCOPED_TRACE("the click at " + std::to_string(r.clicks[i].at.x) + ", " +
                             std::to_string(r.clicks[i].at.y));
                QImage screenOnly(frame, QImage::Format_RGB32);
                screenOnly.fill(Qt::black);
                {
                    QPainter painter(&screenOnly);
                    drawFitted(painter, screens[i], frame);
                }
                QImage composed = screenOnly;
                {
                    QPainter painter(&composed);
                    drawFitted(painter, layers[i], frame);
                }
                const auto marker = centreOf(screenOnly, [&](int x, int y) {
                    const QRgb p = screenOnly.pixel(x, y);
                    return qRed(p) > 160 && qGreen(p) < 100 && qBlue(p) > 160;
                });
                const auto cursor = centreOf(composed, [&](int x, int y) {
                    const QRgb a = screenOnly.pixel(x, y), b = composed.pixel(x, y);
                    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                               std::abs(qBlue(a) - qBlue(b)) >
                           30;
                });
                ASSERT_TRUE(marker);
                ASSERT_TRUE(cursor);
                EXPECT_NEAR(cursor->x(), marker->x(), 3);
                EXPECT_NEAR(cursor->y(), marker->y(), 3);
            }
        }
    }
}

// The value of the parameter's keyframe at `time`, or of its first keyframe, or its own value.
std::string paramValue(const std::string& document, const std::string& name, const std::string& time = {}) {
    const std::size_t start = document.find("<param name=\"" + name + "\"");
    if (start == std::string::npos) return {};
    const std::size_t tagEnd = document.find('>', start);
    const std::string tag = document.substr(start, tagEnd - start);
    std::smatch match;
    if (tag.back() == '/' && std::regex_search(tag, match, std::regex(R"re(value="([^"]*)")re")))
        return match[1];
    const std::string body = document.substr(tagEnd, document.find("</param>", tagEnd) - tagEnd);
    const std::string wanted = time.empty() ? "[^\"]*" : std::regex_replace(time, std::regex("\\."), "\\.");
    if (std::regex_search(body, match, std::regex("<keyframe time=\"" + wanted + "\" value=\"([^\"]*)\"")))
        return match[1];
    return {};
}

// The lane of the timeline's element whose name is `name` (0: none given).
int laneOf(const std::string& document, const std::string& name) {
    const std::size_t at = document.find("name=\"" + name + "\"", document.find("<library"));
    const std::size_t open = document.rfind('<', at);
    std::smatch match;
    const std::string tag = document.substr(open, document.find('>', at) - open);
    if (!std::regex_search(tag, match, std::regex(R"re(lane="(-?[0-9]+)")re"))) return 0;
    return std::stoi(match[1]);
}

std::pair<double, double> numbers(const std::string& text) {
    double a = NAN, b = NAN;
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    in >> a >> b;
    return {a, b};
}

// With the zoom on, the adjustment clip lies above the screen and the cursor layer in either
// layout and scales and moves both together, so the cursor stays on its target. The transform
// zoom grows the picture about the click: at the hold the click is where the fitted screen shows
// it. The callout's origin is that place as fractions of the frame.
TEST(FinalCutComposition, TheZoomGrowsThePictureAboutTheClickWhereTheFittedScreenShowsIt) {
    const Screen screens[] = {{"a 640x540 second monitor", {640, 540}, {1920, 0}},
                              {"a 16:10 laptop", {1920, 1200}, {0, 0}},
                              {"a 21:9 monitor", {2560, 1080}, {-2560, 0}},
                              {"a 16:9 screen", {1920, 1080}, {0, 0}}};
    const Preset& social = kPresets[0];
    // The layer's pictures do not matter here, only its clip's place in the timeline.
    const ExportService::CursorLayerRenderer noLayer = [](const auto&, const auto&, double, const auto&,
                                                          const auto&) {};
    for (const Screen& screen : screens) {
        SCOPED_TRACE(screen.label);
        const Point click{0.2 * screen.size.width(), 0.3 * screen.size.height()};
        const MarkedRecording recording(screen, {{click, 0.2}}, 3);
        const QSize frame = social.frame;
        const QRectF area = fittedClip(screen.size, frame);
        // The click's place in the composed frame, y upwards from the frame's bottom.
        const QPointF q(area.left() + click.x / screen.size.width() * area.width(),
                        frame.height() - (area.bottom() - click.y / screen.size.height() * area.height()));
        const std::vector<ZoomRegion> regions = {
            test::region(0.5, 2.5, 2.0, {click.x / screen.size.width(), click.y / screen.size.height()})};

        for (CursorRenderMode layout : allCases<CursorRenderMode>()) {
            SCOPED_TRACE(rawValue(layout));
            TimelineExportSettings settings;
            settings.cursorRenderMode = layout;
            const auto transform = recording.exportWith(social, settings, regions, noLayer);
            const std::string document = test::readFile(transform.fcpxmlURL);
            EXPECT_EQ(test::dtdErrors({transform.fcpxmlURL}), "");
            EXPECT_GT(laneOf(document, "Zoom"), laneOf(document, "Demo - Cursor"));
            EXPECT_EQ(laneOf(document, "Demo - Cursor"), 1);
            // At the end of the zoom-in (0.8 s into the clip) the hold begins.
            const auto [x, y] = numbers(paramValue(document, "position", "3600.80s"));
            const auto [scale, scaleY] = numbers(paramValue(document, "scale", "3600.80s"));
            ASSERT_TRUE(std::isfinite(x) && std::isfinite(y) && std::isfinite(scale)) << document;
            EXPECT_DOUBLE_EQ(scale, scaleY);
            EXPECT_GT(scale, 1.5);
            // Final Cut scales the picture about the frame's centre, then moves it by the
            // position, counted in hundredths of the frame's height (y upwards), written in whole
            // units.
            const double unit = frame.height() / 100.0;
            const QPointF centre(frame.width() / 2.0, frame.height() / 2.0);
            const QPointF zoomed = centre + scale * (q - centre) + QPointF(x, y) * unit;
            EXPECT_NEAR(zoomed.x(), q.x(), unit / 2 + 1);
            EXPECT_NEAR(zoomed.y(), q.y(), unit / 2 + 1);
        }

        TimelineExportSettings settings;
        settings.zoomEffectType = ZoomEffectType::callout;
        const auto callout = recording.exportWith(social, settings, regions, noLayer);
        const auto [ox, oy] = numbers(paramValue(test::readFile(callout.fcpxmlURL), "Callout Origin"));
        EXPECT_NEAR(ox, q.x() / frame.width(), 0.001);
        EXPECT_NEAR(oy, q.y() / frame.height(), 0.001);
        EXPECT_EQ(test::dtdErrors({callout.fcpxmlURL}), "");
    }
}

}  // namespace
}  // namespace vistrel
