// Whole timeline documents: golden files for a few option combinations, and every combination
// of options checked against Apple's FCPXML 1.11 DTD with xmllint, with every reference
// resolving to an identifier of the same document.

#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>

#include "TempDir.h"
#include "TestEnvironment.h"
#include "TimelineTestSupport.h"
#include "core/support/AtomicFile.h"

namespace vistrel {
namespace {

using test::generator;
using test::project;
using test::region;
using test::withUuidTokens;

const std::filesystem::path kFolder = "/home/demo/Videos/OrvaneVistrel/Recording_2025-03-14T09-26-53Z";

std::filesystem::path goldenPath(std::string_view name) {
    return std::filesystem::path(VISTREL_SOURCE_DIR) / "tests/timeline/golden" / name;
}

// Compares a document with its golden file after replacing generated identifiers.
// VISTREL_UPDATE_GOLDEN=1 rewrites the file instead.
void expectGolden(const std::string& document, std::string_view name) {
    const std::string tokenised = withUuidTokens(document);
    if (std::getenv("VISTREL_UPDATE_GOLDEN") != nullptr) {
        writeFileAtomically(goldenPath(name), tokenised);
        return;
    }
    EXPECT_EQ(tokenised, test::readFile(goldenPath(name))) << name;
}

CursorMetadata zigzagCursor(double seconds) {
    // Moves between the corners of the recorded area with a click every second.
    CursorMetadata track;
    for (int i = 0; i * 0.05 <= seconds; ++i) {
        const double t = i * 0.05;
        CursorMetadata::CursorFrame frame;
        frame.timestamp = t;
        const double phase = t - static_cast<int>(t);
        frame.position = {200 + 1400 * phase, 100 + 800 * (static_cast<int>(t) % 2 == 0 ? phase : 1 - phase)};
        frame.isClicking = phase < 0.01;
        track.frames.push_back(frame);
    }
    return track;
}

// The golden documents leave the cursor track out: how the zoom follows a track is pinned by
// the generator's own tests, so these stay independent of the cursor path design.
TEST(FCPXMLDocument, PlainRecordingMatchesGolden) {
    auto g = generator(30);
    expectGolden(g.generateTimelineXML(project("Recording 2025-03-14", 10), kFolder / "screen.mov", {}, {},
                                       {}, {}, TimelineExportSettings{}, {}),
                 "plain-container.fcpxml");
}

TEST(FCPXMLDocument, ContainerWithWebcamCursorRegionsAndSolidBackgroundMatchesGolden) {
    auto g = generator(50, {1512, 982});
    TimelineExportSettings settings;
    settings.backgroundStyle = BackgroundStyle::solidColor;
    settings.webcamPosition = WebcamPosition::topLeft;
    const auto p =
        project("Demo Take", 6, {region(1, 3, 2.0, {0.3, 0.6}), region(3.5, 5.5, 1.6, {0.7, 0.2})});
    expectGolden(g.generateTimelineXML(p, kFolder / "screen.mov", kFolder / "webcam_with_mic.mov",
                                       kFolder / "cursor.mov", {}, Rect{{0, 0}, {1512, 982}}, settings, {}),
                 "container-webcam-cursor-solid.fcpxml");
}

TEST(FCPXMLDocument, OverlayCalloutWithCaptionsOnSeveralLanesMatchesGolden) {
    auto g = generator(25, {1280, 720});
    TimelineExportSettings settings;
    settings.cursorRenderMode = CursorRenderMode::overlay;
    settings.zoomEffectType = ZoomEffectType::callout;
    settings.allowBlackBorders = false;
    settings.includeCaptions = true;
    settings.captionLocale = "de_DE";
    settings.backgroundStyle = BackgroundStyle::gradient;
    const std::vector<TranscriptCue> cues = {{0.5, 2, "Welcome to the demo"},
                                             {1.5, 2, "Overlapping <line> & more"},
                                             {2.0, 1, "Third at once"},
                                             {4.0, 1.5, "Back on the first lane"}};
    const auto p = project("Callout Demo", 6, {region(1, 2.5), region(2, 4, 2.5)});
    expectGolden(
        g.generateTimelineXML(p, kFolder / "screen.mov", {}, kFolder / "cursor.mov", {}, {}, settings, cues),
        "overlay-callout-captions-gradient.fcpxml");
}

// MARK: - Every combination against the DTD

struct Combination {
    bool webcam = false;
    bool cursor = false;
    int zoom = 0;  // 0 off, 1 transform, 2 callout
    bool regions = false;
    BackgroundStyle background = BackgroundStyle::none;
    CursorRenderMode layout = CursorRenderMode::overlay;
    bool captions = false;

    std::string label() const {
        std::string s;
        s += webcam ? "webcam-" : "";
        s += cursor ? "cursor-" : "";
        s += zoom == 0 ? "nozoom-" : zoom == 1 ? "transform-" : "callout-";
        s += regions ? "regions-" : "";
        s += std::string(rawValue(background)) + "-" + std::string(rawValue(layout));
        s += captions ? "-captions" : "";
        return s;
    }
};

std::vector<Combination> everyCombination() {
    std::vector<Combination> all;
    for (int bits = 0; bits < 16; ++bits) {
        for (int zoom = 0; zoom < 3; ++zoom) {
            for (BackgroundStyle background : allCases<BackgroundStyle>()) {
                for (CursorRenderMode layout : allCases<CursorRenderMode>()) {
                    all.push_back({.webcam = (bits & 1) != 0,
                                   .cursor = (bits & 2) != 0,
                                   .zoom = zoom,
                                   .regions = (bits & 4) != 0,
                                   .background = background,
                                   .layout = layout,
                                   .captions = (bits & 8) != 0});
                }
            }
        }
    }
    return all;
}

// Identifiers not defined in the document that an attribute refers to.
std::vector<std::string> unresolvedReferences(const std::string& document) {
    static const std::regex id(R"re( id="([^"]*)")re");
    static const std::regex reference(R"re( (ref|format)="([^"]*)")re");
    std::set<std::string> ids;
    for (auto it = std::sregex_iterator(document.begin(), document.end(), id); it != std::sregex_iterator();
         ++it) {
        ids.insert((*it)[1]);
    }
    std::vector<std::string> missing;
    for (auto it = std::sregex_iterator(document.begin(), document.end(), reference);
         it != std::sregex_iterator(); ++it) {
        if (!ids.contains((*it)[2])) missing.push_back((*it)[0]);
    }
    return missing;
}

TEST(FCPXMLDocument, EveryOptionCombinationIsValidAgainstTheDtdAndEveryReferenceResolves) {
    const std::filesystem::path dtd = test::fcpxmlDtd("1.11");
    ASSERT_TRUE(std::filesystem::exists(dtd)) << dtd;
    test::TempDir dir;
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(QString::fromStdString((dir / "Backdrop Image.png").string()), "PNG"));

    // Movies with fewer or more audio tracks than the recorder's usual two and one.
    const FCPXMLGenerator::AudioTracks audioVariants[] = {{2, 1}, {1, 0}, {0, 0}, {3, 1}};
    std::size_t index = 0;
    std::vector<std::filesystem::path> files;
    for (const Combination& c : everyCombination()) {
        const FCPXMLGenerator::AudioTracks audio = audioVariants[index++ % std::size(audioVariants)];
        TimelineExportSettings settings;
        settings.cursorRenderMode = c.layout;
        settings.includeZoomRegions = c.zoom != 0;
        settings.zoomEffectType = c.zoom == 2 ? ZoomEffectType::callout : ZoomEffectType::transform;
        settings.backgroundStyle = c.background;
        settings.backgroundImageURL = dir / "Backdrop Image.png";
        settings.includeCaptions = c.captions;
        const auto regions = c.regions ? std::vector<ZoomRegion>{region(0.5, 2), region(1.5, 3.5, 2.5)}
                                       : std::vector<ZoomRegion>{};
        const std::vector<TranscriptCue> cues = {{0.2, 2, "One"}, {1, 1, "Two"}, {3, 0.5, "Three"}};
        // 44.1 kHz must come out as a rate the format knows; a control character in the name
        // must not make the document ill-formed.
        auto g = generator(30, {1920, 1080}, c.captions ? 44100 : 48000);
        const std::string document = g.generateTimelineXML(
            project("Take & \"One\"\x07", 4, regions), kFolder / "screen.mov",
            c.webcam ? std::optional(kFolder / "webcam_with_mic.mov") : std::nullopt,
            c.cursor ? std::optional(kFolder / "cursor.mov") : std::nullopt,
            c.cursor ? std::optional(zigzagCursor(4)) : std::nullopt,
            c.cursor ? std::optional(Rect{{0, 0}, {1920, 1080}}) : std::nullopt, settings, cues, audio);
        EXPECT_EQ(unresolvedReferences(document), std::vector<std::string>{}) << c.label();
        const std::filesystem::path file = dir / (c.label() + ".fcpxml");
        writeFileAtomically(file, document);
        files.push_back(file);
    }
    EXPECT_EQ(test::dtdErrors(files), "");
}

}  // namespace
}  // namespace vistrel
