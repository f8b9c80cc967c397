#include "core/editor/CursorMetadata.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <system_error>

#include "CursorTestFrames.h"
#include "TempDir.h"
#include "core/support/Json.h"

namespace vistrel {
namespace {

using Frame = CursorMetadata::CursorFrame;

using test::cursorFrame;

// --- Pointer state at a time ---------------------------------------------------------------

TEST(CursorMetadataTest, PositionBlendsWithSmoothstepBetweenTheSurroundingSamples) {
    CursorMetadata track;
    track.frames = {cursorFrame(1, 0, 0, false, CursorType::hand),
                    cursorFrame(2, 100, 200, true, CursorType::iBeam)};
    track.frames[0].swayAngle = 0.4;  // the second frame has none: counts as 0

    struct Case {
        double time;
        double x, y, sway;
        CursorType type;
        bool clicking;
    };
    const Case cases[] = {
        {-5, 0, 0, 0.4, CursorType::hand, false},                            // before the first sample
        {1, 0, 0, 0.4, CursorType::hand, false},                             // on the first sample
        {1.25, 15.625, 31.25, 0.4 * (1 - 0.15625), CursorType::hand, true},  // a quarter: 0.15625
        {1.5, 50, 100, 0.2, CursorType::hand, true},                         // halfway: the midpoint
        {1.75, 84.375, 168.75, 0.4 * 0.15625, CursorType::hand, true},
        {2, 100, 200, 0, CursorType::iBeam, true},  // on the last sample
        {9, 100, 200, 0, CursorType::iBeam, true},  // after the last sample
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        const auto state = track.position(c.time);
        ASSERT_TRUE(state.has_value());
        EXPECT_DOUBLE_EQ(state->position.x, c.x);
        EXPECT_DOUBLE_EQ(state->position.y, c.y);
        EXPECT_DOUBLE_EQ(state->swayAngle, c.sway);
        EXPECT_EQ(state->type, c.type);
        EXPECT_EQ(state->isClicking, c.clicking);
    }
}

TEST(CursorMetadataTest, PositionOfEmptyAndOneFrameTracks) {
    CursorMetadata empty;
    for (double t : {-1.0, 0.0, 1e9}) EXPECT_FALSE(empty.position(t).has_value());

    CursorMetadata one;
    one.frames = {cursorFrame(3, 7, 8, true, CursorType::crosshair)};
    for (double t : {-1.0, 3.0, 4.0}) {
        const auto state = one.position(t);
        ASSERT_TRUE(state.has_value());
        EXPECT_EQ(state->position, (Point{7, 8}));
        EXPECT_EQ(state->type, CursorType::crosshair);
        EXPECT_TRUE(state->isClicking);
        EXPECT_EQ(state->swayAngle, 0);
    }
}

TEST(CursorMetadataTest, ExactSampleTimesAndRepeatedTimestampsReturnTheFirstSuchSample) {
    CursorMetadata track;
    track.frames = {cursorFrame(0, 0, 0), cursorFrame(1, 10, 10, false, CursorType::hand),
                    cursorFrame(1, 20, 20, false, CursorType::iBeam), cursorFrame(2, 30, 30)};
    const auto state = track.position(1);
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(state->position, (Point{10, 10}));
    EXPECT_EQ(state->type, CursorType::hand);

    // Just after the repeated time the blend runs from the second of the two samples.
    const auto later = track.position(1.5);
    ASSERT_TRUE(later.has_value());
    EXPECT_EQ(later->position, (Point{25, 25}));
    EXPECT_EQ(later->type, CursorType::iBeam);
}

// --- Click events ----------------------------------------------------------------------------

TEST(CursorMetadataTest, ClickEventsAreRisingEdgesOfIsClicking) {
    struct Case {
        std::vector<bool> clicking;
        std::vector<size_t> expectedFrames;
    };
    const Case cases[] = {
        {{true, true, false, true}, {0, 3}},  // the first frame counts; a run yields its first frame
        {{false, true, true, true}, {1}},
        {{false, false}, {}},
        {{}, {}},
        {{true, false, true, false, true}, {0, 2, 4}},
    };
    for (const Case& c : cases) {
        CursorMetadata track;
        for (size_t i = 0; i < c.clicking.size(); ++i) {
            track.frames.push_back(cursorFrame(0.1 * static_cast<double>(i), static_cast<double>(i),
                                               2.0 * static_cast<double>(i), c.clicking[i]));
        }
        const auto events = track.clickEvents();
        ASSERT_EQ(events.size(), c.expectedFrames.size());
        for (size_t i = 0; i < events.size(); ++i) {
            const Frame& source = track.frames[c.expectedFrames[i]];
            EXPECT_EQ(events[i].timestamp, source.timestamp);
            EXPECT_EQ(events[i].position, source.position);
        }
    }
}

// --- cursor.json -----------------------------------------------------------------------------

TEST(CursorMetadataTest, DecodesTheDocumentedFrameAndWritesItBackWithoutOptionalKeys) {
    const std::string text =
        R"({"frames": [{"isClicking": false, "type": "iBeam", "position": [812.25, 430], "timestamp": 0.5}]})";
    const CursorMetadata track = CursorMetadata::decode(text);
    ASSERT_EQ(track.frames.size(), 1u);
    const Frame& f = track.frames[0];
    EXPECT_EQ(f.timestamp, 0.5);
    EXPECT_EQ(f.position, (Point{812.25, 430}));
    EXPECT_EQ(f.type, CursorType::iBeam);
    EXPECT_FALSE(f.isClicking);
    EXPECT_FALSE(f.scrollDelta.has_value());
    EXPECT_FALSE(f.swayAngle.has_value());

    EXPECT_EQ(track.encode(),
              "{\n"
              "  \"frames\" : [\n"
              "    {\n"
              "      \"timestamp\" : 0.5,\n"
              "      \"position\" : [\n"
              "        812.25,\n"
              "        430\n"
              "      ],\n"
              "      \"type\" : \"iBeam\",\n"
              "      \"isClicking\" : false\n"
              "    }\n"
              "  ]\n"
              "}");
}

TEST(CursorMetadataTest, RoundTripKeepsEveryFieldOfEveryShape) {
    CursorMetadata track;
    for (size_t i = 0; i < allCursorTypes.size(); ++i) {
        Frame f = cursorFrame(0.008333333333333333 * static_cast<double>(i),
                              -1234.5678 + static_cast<double>(i), 1e-7, i % 2 == 0, allCursorTypes[i]);
        if (i % 3 == 0) f.scrollDelta = Point{0.1 * static_cast<double>(i), -3};
        if (i % 4 == 0) f.swayAngle = -0.13999999999999999;
        track.frames.push_back(f);
    }
    const CursorMetadata read = CursorMetadata::decode(track.encode());
    ASSERT_EQ(read.frames.size(), track.frames.size());
    for (size_t i = 0; i < track.frames.size(); ++i) {
        SCOPED_TRACE(i);
        const Frame& a = track.frames[i];
        const Frame& b = read.frames[i];
        EXPECT_EQ(a.timestamp, b.timestamp);
        EXPECT_EQ(a.position, b.position);
        EXPECT_EQ(a.type, b.type);
        EXPECT_EQ(a.isClicking, b.isClicking);
        EXPECT_EQ(a.scrollDelta, b.scrollDelta);
        EXPECT_EQ(a.swayAngle, b.swayAngle);
    }
}

TEST(CursorMetadataTest, FileTextIsTheJsonWritersFormOfTheWholeTrack) {
    CursorMetadata track;
    for (int i = 0; i < 3; ++i) {
        Frame f = cursorFrame(i / 120.0, 100.5 * i, -2, i == 1, allCursorTypes[static_cast<size_t>(i)]);
        if (i == 2) f.scrollDelta = Point{0, -1.5};
        if (i != 1) f.swayAngle = 0.01 * i;
        track.frames.push_back(f);
    }
    EXPECT_EQ(track.encode(), json::write(json::toJson(track)));
    EXPECT_EQ(CursorMetadata{}.encode(), json::write(json::toJson(CursorMetadata{})));
    EXPECT_TRUE(CursorMetadata::decode(CursorMetadata{}.encode()).frames.empty());
    // A repeated "frames" key: the last one counts, as for any other member.
    EXPECT_EQ(CursorMetadata::decode(R"({"frames": [{"timestamp": 1, "position": [0, 0], "type": "hand",
        "isClicking": false}], "frames": []})")
                  .frames.size(),
              0u);
}

TEST(CursorMetadataTest, ReadingAcceptsNullOptionalsUnknownKeysAndAnyNumberForm) {
    const CursorMetadata track = CursorMetadata::decode(
        R"({"extra": 1, "frames": [{"timestamp": 5E-1, "position": [1, -2.5e2], "type": "contextMenu",
            "isClicking": true, "scrollDelta": null, "swayAngle": null, "future": "x"}]})");
    ASSERT_EQ(track.frames.size(), 1u);
    EXPECT_EQ(track.frames[0].timestamp, 0.5);
    EXPECT_EQ(track.frames[0].position, (Point{1, -250}));
    EXPECT_EQ(track.frames[0].type, CursorType::contextMenu);
    EXPECT_FALSE(track.frames[0].scrollDelta.has_value());
    EXPECT_FALSE(track.frames[0].swayAngle.has_value());
    EXPECT_TRUE(CursorMetadata::decode(R"({"frames": []})").frames.empty());
}

TEST(CursorMetadataTest, MalformedDocumentsFailAsAWholeWithAnErrorNamingTheValue) {
    const std::string good = R"({"timestamp": 0, "position": [1, 2], "type": "arrow", "isClicking": false})";
    struct Case {
        std::string text;
        std::string mentioned;  // part of the message
    };
    const Case cases[] = {
        {"{\"frames\": [" + good +
             ", {\"timestamp\": 1, \"position\": [1, 2], \"type\": \"pointer\", \"isClicking\": false}]}",
         "frames[1].type"},
        {R"({"frames": [{"timestamp": 0, "position": [1, 2], "type": "arrow"}]})", "frames[0].isClicking"},
        {R"({"frames": [{"timestamp": "0", "position": [1, 2], "type": "arrow", "isClicking": false}]})",
         "frames[0].timestamp"},
        {R"({"frames": [{"timestamp": 0, "position": [1, 2, 3], "type": "arrow", "isClicking": false}]})",
         "frames[0].position"},
        {R"({"frames": [{"timestamp": 0, "position": [1, 2], "type": "arrow", "isClicking": 0}]})",
         "frames[0].isClicking"},
        {R"({"frames": [{"timestamp": 0, "position": [1, 2], "type": "arrow", "isClicking": false, "scrollDelta": 4}]})",
         "frames[0].scrollDelta"},
        {R"({"frames": [{"timestamp": 0, "position": null, "type": "arrow", "isClicking": false}]})",
         "frames[0].position"},
        {R"({"frames": {}})", "frames"},
        {R"({"frames": {"a": {"timestamp": 0, "position": [1, 2], "type": "arrow", "isClicking": false}}})",
         "frames"},
        {"{\"frames\": [" + good + ", 7]}", "frames[1]"},
        {"{\"frames\": [" + good + ", [" + good + "]]}", "frames[1]"},
        {"{\"frames\": [" + good + "], \"more\": [" + good + "}", ""},  // malformed after the frames
        {R"({"frame": []})", "frames"},
        {R"([])", ""},
        {"{\"frames\": [" + good.substr(0, good.size() / 2), ""},  // truncated file
        {"", ""},
        {R"({"frames": [{"timestamp": 1e400, "position": [1, 2], "type": "arrow", "isClicking": false}]})",
         "1e400"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            CursorMetadata::decode(c.text);
            ADD_FAILURE() << "decoded";
        } catch (const json::DecodingError& error) {
            EXPECT_NE(std::string(error.what()).find(c.mentioned), std::string::npos) << error.what();
        }
    }
}

TEST(CursorMetadataTest, FilesAreWrittenAtomicallyAndANonFiniteNumberWritesNothing) {
    test::TempDir dir;
    const auto file = dir / "cursor.json";
    CursorMetadata track;
    track.frames = {cursorFrame(0, 1.5, 2.25), cursorFrame(0.0083, 3, 4, true, CursorType::hand)};
    track.write(file);
    const std::string written = test::readFile(file);
    // Locale-free numbers even under the suite's German locale.
    EXPECT_NE(written.find("1.5"), std::string::npos);
    EXPECT_NE(written.find("0.0083"), std::string::npos);
    EXPECT_EQ(CursorMetadata::read(file).frames.size(), 2u);

    CursorMetadata broken = track;
    broken.frames[1].position.x = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(broken.write(file), json::EncodingError);
    broken.frames[1].position.x = 1;
    broken.frames[0].swayAngle = std::numeric_limits<double>::infinity();
    EXPECT_THROW(broken.write(file), json::EncodingError);
    EXPECT_EQ(test::readFile(file), written);  // the earlier file is untouched
}

TEST(CursorMetadataTest, ReadingAMissingFileOrAFolderFailsWithASystemError) {
    test::TempDir dir;
    EXPECT_THROW(CursorMetadata::read(dir / "missing.json"), std::system_error);
    EXPECT_THROW(CursorMetadata::read(dir.path()), std::system_error);
    EXPECT_THROW(CursorMetadata::read(dir.write("cursor.json", "{\"frames\": [")), json::DecodingError);
}

TEST(CursorMetadataTest, CursorTypeRawTextsAreTheCaseNamesInDeclarationOrder) {
    const std::array<std::string_view, 9> texts = {
        "arrow",          "iBeam",          "hand",       "crosshair",  "resizeHorizontal",
        "resizeVertical", "resizeDiagonal", "notAllowed", "contextMenu"};
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(rawValue(allCursorTypes[i]), texts[i]);
        EXPECT_EQ(cursorTypeFromRawValue(texts[i]), allCursorTypes[i]);
    }
    EXPECT_FALSE(cursorTypeFromRawValue("IBeam").has_value());
    EXPECT_FALSE(cursorTypeFromRawValue("").has_value());
}

}  // namespace
}  // namespace vistrel
