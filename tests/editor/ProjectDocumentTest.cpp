#include "core/editor/OrvaneProject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "TempDir.h"
#include "core/support/Json.h"

namespace vistrel {
namespace {

using namespace std::chrono_literals;

WallClock::time_point at(std::string_view iso) { return *parseISO8601(iso); }

// A project that uses every field, every effect case and every kind of value.
OrvaneProject fullProject() {
    OrvaneProject project;
    project.id = *Uuid::parse("7C3D4E5F-1A2B-4C3D-8E9F-0A1B2C3D4E5F");
    project.name = "Demo: \"Release\" / take 2 — Größe";
    project.createdDate = at("2025-03-01T09:15:27Z");
    project.modifiedDate = at("2025-03-01T10:00:00Z");

    VideoClip screen = VideoClip::screenRecording(
        "Screen", Url::fromFilePath("/home/me/Videos/Recording_2025-03-01T09-15-27Z/screen.mov"), 12.5);
    screen.cursorMetadataURL =
        Url::fromFilePath("/home/me/Videos/Recording_2025-03-01T09-15-27Z/cursor.json");
    screen.effects = {
        VideoEffect::roundedCorners(12),
        VideoEffect::dropShadow({{0.1, 0.2, 0.3, 0.4}, {2, -4}, 20, 0.3}),
        VideoEffect::motionBlur({0.75, 16}),
        VideoEffect::colorCorrection({0.1, 1.2, -0.5, 6500}),
        VideoEffect::blur(4),
    };
    VideoClip webcam;
    webcam.name = "Webcam";
    webcam.sourceURL = Url::fromFilePath("/home/me/My Videos/webcam_with_mic.mov");
    webcam.startTime = 1.5;
    webcam.duration = 10;
    webcam.inPoint = 0.25;
    webcam.outPoint = 10.25;
    webcam.type = VideoClip::TrackType::webcam;
    webcam.opacity = 0.8;
    webcam.transform = {{100, -50}, {0.25, 0.5}, 90, {0, 1}};
    VideoClip noSource;
    noSource.name = "Placeholder";
    noSource.type = VideoClip::TrackType::imported;
    project.clips = {screen, webcam, noSource};

    AudioTrack voice;
    voice.name = "Voice";
    voice.sourceURL = Url::parse("https://example.com/audio/voice.m4a");
    voice.startTime = 0;
    voice.duration = 14;
    voice.volume = 0.6;
    voice.isMuted = true;
    voice.type = AudioTrack::TrackType::microphone;
    AudioTrack silent;
    silent.name = "Imported";
    silent.type = AudioTrack::TrackType::imported;
    project.audioTracks = {voice, silent};

    ZoomRegion region;
    region.startTime = 2;
    region.endTime = 5.5;
    region.targetCenter = {0.25, 0.75};
    region.zoomLevel = 2;
    region.zoomInDuration = 0.5;
    region.zoomOutDuration = 0.4;
    region.easing = EasingCurve::spring;
    ZoomRegion second = region;
    second.id = Uuid::random();
    second.startTime = 8;
    project.zoomRegions = {second, region};  // stored order is kept, not sorted by time

    CameraKeyframe keyframe;
    keyframe.time = 3;
    keyframe.center = {0.5, 0.5};
    keyframe.scale = 1.25;
    keyframe.rotation = 15;
    keyframe.easing = EasingCurve::linear;
    project.cameraKeyframes = {keyframe};

    project.settings.resolution = {2560, 1440};
    project.settings.frameRate = 60;
    project.settings.cursorSmoothing = CursorSmoothingLevel::verySmooth;
    project.settings.autoZoomEasing = EasingCurve::easeOut;
    project.settings.showCursor = false;
    return project;
}

void expectSameRegions(const std::vector<ZoomRegion>& a, const std::vector<ZoomRegion>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].id, b[i].id);
        EXPECT_EQ(a[i].startTime, b[i].startTime);
        EXPECT_EQ(a[i].endTime, b[i].endTime);
        EXPECT_EQ(a[i].targetCenter, b[i].targetCenter);
        EXPECT_EQ(a[i].zoomLevel, b[i].zoomLevel);
        EXPECT_EQ(a[i].zoomInDuration, b[i].zoomInDuration);
        EXPECT_EQ(a[i].zoomOutDuration, b[i].zoomOutDuration);
        EXPECT_EQ(a[i].easing, b[i].easing);
    }
}

TEST(ProjectDocumentTest, FullProjectSavedToDiskReadsBackEqual) {
    test::TempDir dir;
    const OrvaneProject project = fullProject();
    const auto saveTime = at("2025-03-02T08:00:00Z");
    saveProjectFile(project, dir / "Demo.vistrel", saveTime);

    const OrvaneProject back = readProjectFile(dir / "Demo.vistrel");
    EXPECT_EQ(back.id, project.id);
    EXPECT_EQ(back.name, project.name);
    EXPECT_EQ(back.createdDate, project.createdDate);
    EXPECT_EQ(back.modifiedDate, saveTime);  // the save's time, not the value held in memory
    EXPECT_EQ(back.clips, project.clips);
    EXPECT_EQ(back.audioTracks, project.audioTracks);
    expectSameRegions(back.zoomRegions, project.zoomRegions);
    ASSERT_EQ(back.cameraKeyframes.size(), 1u);
    EXPECT_EQ(back.cameraKeyframes[0].id, project.cameraKeyframes[0].id);
    EXPECT_EQ(back.cameraKeyframes[0].center, project.cameraKeyframes[0].center);
    EXPECT_EQ(back.cameraKeyframes[0].scale, 1.25);
    EXPECT_EQ(back.cameraKeyframes[0].rotation, 15);
    EXPECT_EQ(back.cameraKeyframes[0].easing, EasingCurve::linear);
    EXPECT_EQ(back.settings, project.settings);
    EXPECT_EQ(back.duration(), 14);

    // Nothing is lost or reordered: writing what was read gives the same bytes.
    EXPECT_EQ(projectFileBytes(back, saveTime), test::readFile(dir / "Demo.vistrel"));
}

TEST(ProjectDocumentTest, SavingLeavesTheDocumentInMemoryUnchanged) {
    const OrvaneProject project = fullProject();
    const auto before = project.modifiedDate;
    const std::string bytes = projectFileBytes(project, at("2030-01-01T00:00:00Z"));
    EXPECT_EQ(project.modifiedDate, before);
    EXPECT_NE(bytes.find("\"modifiedDate\" : \"2030-01-01T00:00:00Z\""), std::string::npos) << bytes;
}

TEST(ProjectDocumentTest, NewProjectHasItsDefaultsAndComesBackInWholeSeconds) {
    const auto beforeCreation = WallClock::now();
    const OrvaneProject project;
    EXPECT_EQ(project.name, "Untitled");
    EXPECT_GE(project.createdDate, beforeCreation);
    EXPECT_GE(project.modifiedDate, project.createdDate);
    EXPECT_TRUE(project.clips.empty() && project.audioTracks.empty() && project.zoomRegions.empty() &&
                project.cameraKeyframes.empty());
    EXPECT_EQ(project.duration(), 0);
    EXPECT_NE(OrvaneProject().id, project.id);

    const auto saveTime = WallClock::now();
    const OrvaneProject back = readProject(projectFileBytes(project, saveTime));
    EXPECT_EQ(back.id, project.id);
    EXPECT_EQ(back.name, "Untitled");
    EXPECT_EQ(back.createdDate, std::chrono::floor<std::chrono::seconds>(project.createdDate));
    EXPECT_EQ(back.modifiedDate, std::chrono::floor<std::chrono::seconds>(saveTime));
    EXPECT_EQ(back.settings, ProjectSettings{});
}

TEST(ProjectDocumentTest, FileIsPrettyPrintedWithSortedKeysAndEscapedSlashes) {
    OrvaneProject project;
    project.id = *Uuid::parse("7c3d4e5f-1a2b-4c3d-8e9f-0a1b2c3d4e5f");
    project.createdDate = at("2025-03-01T09:15:27Z");
    project.clips = {VideoClip::screenRecording("Screen", Url::fromFilePath("/tmp/a b/screen.mov"), 2)};
    project.clips[0].id = *Uuid::parse("00000000-0000-4000-8000-000000000001");
    const std::string bytes = projectFileBytes(project, at("2025-03-01T09:20:00Z"));

    const json::Value parsed = json::parse(bytes);
    std::vector<std::string> keys;
    for (auto it = parsed.begin(); it != parsed.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"audioTracks", "cameraKeyframes", "clips", "createdDate", "id",
                                              "modifiedDate", "name", "settings", "zoomRegions"}));

    const std::string expectedClips = R"("clips" : [
    {
      "duration" : 2,
      "effects" : [],
      "id" : "00000000-0000-4000-8000-000000000001",
      "inPoint" : 0,
      "name" : "Screen",
      "opacity" : 1,
      "outPoint" : 2,
      "sourceURL" : "file:\/\/\/tmp\/a%20b\/screen.mov",
      "startTime" : 0,
      "transform" : {
        "anchor" : [
          0.5,
          0.5
        ],
        "position" : [
          0,
          0
        ],
        "rotation" : 0,
        "scale" : [
          1,
          1
        ]
      },
      "type" : "screen"
    }
  ],
  "createdDate" : "2025-03-01T09:15:27Z",
  "id" : "7C3D4E5F-1A2B-4C3D-8E9F-0A1B2C3D4E5F",
  "modifiedDate" : "2025-03-01T09:20:00Z",
  "name" : "Untitled",)";
    EXPECT_NE(bytes.find(expectedClips), std::string::npos) << bytes;
}

TEST(ProjectDocumentTest, NewProjectSettingsAreWrittenWithTheirDefaults) {
    const json::Value settings = json::parse(projectFileBytes(OrvaneProject{}))["settings"];
    EXPECT_EQ(
        json::write(settings, {.prettyPrinted = false, .sortedKeys = true}),
        R"({"autoZoomDuration":0.5,"autoZoomEasing":"easeInOut","autoZoomEnabled":true,"autoZoomLevel":1.5,)"
        R"("backgroundBlur":0,"backgroundColor":{"alpha":1,"blue":0.15,"green":0.1,"red":0.1},)"
        R"("clickAnimation":true,"cornerRadius":12,"cursorHighlight":false,"cursorScale":1,)"
        R"("cursorSmoothing":"Cinematic","frameRate":50,"padding":40,"resolution":[1920,1080],)"
        R"("shadowEnabled":true,"shadowParams":{"blur":20,"color":{"alpha":1,"blue":0,"green":0,"red":0},)"
        R"("offset":[0,4],"opacity":0.3},"showCursor":true})");
}

TEST(ProjectDocumentTest, DurationIsTheLatestEndOfClipsAndAudio) {
    struct Case {
        std::vector<std::pair<double, double>> clips;  // start, duration
        std::vector<std::pair<double, double>> tracks;
        double expected;
    };
    const Case cases[] = {
        {{}, {}, 0},        {{{2, 5}}, {{0, 10}}, 10},           {{{2, 5}, {10, 3}}, {{0, 10}}, 13},
        {{{0, -1}}, {}, 0},  // an empty track list still counts as 0
        {{}, {{-3, 1}}, 0}, {{{-5, 1}, {-4, 1}}, {{-9, 1}}, -3},
    };
    for (const Case& c : cases) {
        OrvaneProject project;
        for (auto [start, duration] : c.clips) {
            VideoClip clip;
            clip.startTime = start;
            clip.duration = duration;
            clip.inPoint = 100;  // in and out points play no part
            project.clips.push_back(clip);
        }
        for (auto [start, duration] : c.tracks) {
            AudioTrack track;
            track.startTime = start;
            track.duration = duration;
            project.audioTracks.push_back(track);
        }
        ZoomRegion late;
        late.endTime = 1000;
        project.zoomRegions.push_back(late);
        EXPECT_EQ(project.duration(), c.expected);
    }
}

// Replaces or removes one member at a path of a valid document and expects the read to fail.
struct Mutation {
    const char* name;
    json::Value::json_pointer pointer;
    std::optional<json::Value> replacement;  // none: remove the member
};

TEST(ProjectDocumentTest, InvalidDocumentsDoNotOpen) {
    const json::Value good = json::parse(projectFileBytes(fullProject()));
    using P = json::Value::json_pointer;
    const Mutation mutations[] = {
        {"missing cameraKeyframes", P("/cameraKeyframes"), std::nullopt},
        {"missing id", P("/id"), std::nullopt},
        {"missing settings", P("/settings"), std::nullopt},
        {"missing settings.cornerRadius", P("/settings/cornerRadius"), std::nullopt},
        {"missing clip opacity", P("/clips/0/opacity"), std::nullopt},
        {"missing clip effects", P("/clips/0/effects"), std::nullopt},
        {"missing audio isMuted", P("/audioTracks/0/isMuted"), std::nullopt},
        {"missing zoomOutDuration", P("/zoomRegions/0/zoomOutDuration"), std::nullopt},
        {"missing colour alpha", P("/settings/backgroundColor/alpha"), std::nullopt},
        {"missing shadow inner payload", P("/clips/0/effects/1/dropShadow/_0"), std::nullopt},
        {"missing radius", P("/clips/0/effects/0/roundedCorners/radius"), std::nullopt},
        {"fractional-second date", P("/createdDate"), "2025-03-01T09:15:27.500Z"},
        {"date without zone", P("/modifiedDate"), "2025-03-01T09:15:27"},
        {"date as number", P("/modifiedDate"), 1740820527},
        {"ill-formed uuid", P("/id"), "7C3D4E5F-1A2B-4C3D-8E9F"},
        {"ill-formed clip uuid", P("/clips/1/id"), "not-a-uuid"},
        {"source that is no URL", P("/clips/0/sourceURL"), "/tmp/with space.mov"},
        {"empty URL", P("/audioTracks/0/sourceURL"), ""},
        {"capitalised clip type", P("/clips/0/type"), "Screen"},
        {"unknown audio type", P("/audioTracks/0/type"), "music"},
        {"case name as smoothing text", P("/settings/cursorSmoothing"), "verySmooth"},
        {"unknown easing", P("/cameraKeyframes/0/easing"), "bounce"},
        {"fractional frame rate", P("/settings/frameRate"), 29.97},
        {"frame rate as text", P("/settings/frameRate"), "50"},
        {"boolean as number", P("/settings/showCursor"), 1},
        {"three-element point", P("/zoomRegions/0/targetCenter"), json::Value::array({0.1, 0.2, 0.3})},
        {"one-element size", P("/settings/resolution"), json::Value::array({1920})},
        {"null required number", P("/clips/0/duration"), nullptr},
        {"null list", P("/zoomRegions"), nullptr},
        {"effect with two cases", P("/clips/0/effects/0"),
         json::parse(R"({"blur":{"radius":1},"roundedCorners":{"radius":2}})")},
        {"empty effect", P("/clips/0/effects/0"), json::Value::object()},
        {"effect with only unknown keys", P("/clips/0/effects/0"),
         json::parse(R"({"sharpen":{"radius":1}})")},
        {"clips as object", P("/clips"), json::Value::object()},
        {"name as number", P("/name"), 5},
    };
    for (const Mutation& m : mutations) {
        json::Value broken = good;
        if (m.replacement) {
            broken[m.pointer] = *m.replacement;
        } else {
            broken[m.pointer.parent_pointer()].erase(m.pointer.back());
        }
        EXPECT_THROW(readProject(json::write(broken)), json::DecodingError) << m.name;
    }
}

TEST(ProjectDocumentTest, DatesAreReadBackExactlyOrRefusedWhenTheClockCannotHoldThem) {
    struct Case {
        const char* stored;
        const char* written;  // nullptr: the document does not open
    };
    // The clock counts nanoseconds: it reaches from 1677-09-21T00:12:43.145Z to
    // 2262-04-11T23:47:16.854Z. Beyond that a date must not wrap round to another one.
    const Case cases[] = {
        {"1970-01-01T00:00:00Z", "1970-01-01T00:00:00Z"},
        {"2262-04-11T23:47:16Z", "2262-04-11T23:47:16Z"},
        {"2262-04-12T00:47:16+01:00", "2262-04-11T23:47:16Z"},
        {"1677-09-21T00:12:44Z", "1677-09-21T00:12:44Z"},
        {"2262-04-11T23:47:17Z", nullptr},
        {"1677-09-21T00:12:43Z", nullptr},
        {"2300-01-01T00:00:00Z", nullptr},
        {"0001-01-01T00:00:00Z", nullptr},
        {"9999-12-31T23:59:59Z", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        json::Value document = json::parse(projectFileBytes(fullProject()));
        document["createdDate"] = c.stored;
        if (!c.written) {
            try {
                readProject(json::write(document));
                ADD_FAILURE() << "read";
            } catch (const json::DecodingError& error) {
                EXPECT_NE(std::string(error.what()).find("createdDate"), std::string::npos) << error.what();
            }
            continue;
        }
        const OrvaneProject project = readProject(json::write(document));
        EXPECT_EQ(json::parse(projectFileBytes(project))["createdDate"], c.written);
    }
}

TEST(ProjectDocumentTest, ReadingErrorsNameTheProblem) {
    json::Value broken = json::parse(projectFileBytes(fullProject()));
    broken["clips"][0]["effects"][2]["blur"] = json::parse(R"({"radius":3})");
    try {
        readProject(json::write(broken));
        FAIL() << "an effect with two case keys was read";
    } catch (const json::DecodingError& error) {
        EXPECT_NE(std::string(error.what()).find("Invalid number of keys found, expected one."),
                  std::string::npos)
            << error.what();
        EXPECT_NE(std::string(error.what()).find("clips[0].effects[2]"), std::string::npos) << error.what();
    }
    broken = json::parse(projectFileBytes(fullProject()));
    broken["settings"].erase("cornerRadius");
    try {
        readProject(json::write(broken));
        FAIL() << "settings without cornerRadius were read";
    } catch (const json::DecodingError& error) {
        EXPECT_NE(std::string(error.what()).find("settings.cornerRadius"), std::string::npos) << error.what();
    }
}

TEST(ProjectDocumentTest, MalformedBytesDoNotOpen) {
    for (std::string_view bytes : {"", "{", "[]", "null", "\"project\"", "{\"id\": }"}) {
        EXPECT_THROW(readProject(bytes), json::DecodingError) << bytes;
    }
    // A number beyond the range of a double would read as infinite: refused like malformed text.
    std::string bytes = projectFileBytes(fullProject());
    const std::string padding = "\"padding\" : 40";
    ASSERT_NE(bytes.find(padding), std::string::npos);
    bytes.replace(bytes.find(padding), padding.size(), "\"padding\" : 1e400");
    EXPECT_THROW(readProject(bytes), json::DecodingError);
}

TEST(ProjectDocumentTest, TolerantReadingOfOptionalAndUnknownKeys) {
    json::Value document = json::parse(projectFileBytes(fullProject()));
    document["clips"][0]["sourceURL"] = nullptr;
    document["clips"][0].erase("cursorMetadataURL");
    document["audioTracks"][0]["sourceURL"] = nullptr;
    document["comment"] = "written by a newer version";
    document["settings"]["futureSetting"] = 7;
    document["clips"][0]["effects"][4]["sharpen"] =
        json::parse(R"({"amount":1})");  // beside "blur": still blur

    const OrvaneProject project = readProject(json::write(document));
    EXPECT_FALSE(project.clips[0].sourceURL.has_value());
    EXPECT_FALSE(project.clips[0].cursorMetadataURL.has_value());
    EXPECT_FALSE(project.audioTracks[0].sourceURL.has_value());
    EXPECT_EQ(project.clips[0].effects[4], VideoEffect::blur(4));
    EXPECT_EQ(project.clips[1].cursorMetadataURL, std::nullopt);

    // Absent optionals are left out, never written as null; unknown keys are gone after a save.
    const std::string saved = projectFileBytes(project);
    const json::Value again = json::parse(saved);
    EXPECT_FALSE(again["clips"][0].contains("sourceURL"));
    EXPECT_FALSE(again["clips"][0].contains("cursorMetadataURL"));
    EXPECT_FALSE(again["audioTracks"][0].contains("sourceURL"));
    EXPECT_FALSE(again.contains("comment"));
    EXPECT_FALSE(again["settings"].contains("futureSetting"));
    EXPECT_EQ(saved.find("null"), std::string::npos);
}

TEST(ProjectDocumentTest, LowerCaseIdentifiersReadAndAreWrittenUpperCase) {
    json::Value document = json::parse(projectFileBytes(fullProject()));
    document["id"] = "7c3d4e5f-1a2b-4c3d-8e9f-0a1b2c3d4e5f";
    const OrvaneProject project = readProject(json::write(document));
    EXPECT_EQ(project.id.string(), "7C3D4E5F-1A2B-4C3D-8E9F-0A1B2C3D4E5F");
    EXPECT_NE(projectFileBytes(project).find("\"7C3D4E5F-1A2B-4C3D-8E9F-0A1B2C3D4E5F\""), std::string::npos);
}

TEST(ProjectDocumentTest, AFolderOrMissingFileIsNotAProject) {
    test::TempDir dir;
    std::filesystem::create_directory(dir / "Folder.vistrel");
    try {
        readProjectFile(dir / "Folder.vistrel");
        FAIL() << "a folder was read as a project";
    } catch (const ProjectReadError& error) {
        EXPECT_EQ(error.code(), ProjectReadError::Code::fileReadCorruptFile);
        EXPECT_EQ(static_cast<int>(error.code()), 259);
    }
    try {
        readProjectFile(dir / "missing.vistrel");
        FAIL() << "a missing file was read as a project";
    } catch (const ProjectReadError& error) {
        EXPECT_EQ(error.code(), ProjectReadError::Code::fileReadNoSuchFile);
    }
    EXPECT_THROW(readProjectFile(dir.write("empty.vistrel", "")), json::DecodingError);
}

TEST(ProjectDocumentTest, AFailedSaveLeavesTheExistingDocumentIntact) {
    test::TempDir dir;
    const auto path = dir / "Demo.vistrel";
    const OrvaneProject good = fullProject();
    saveProjectFile(good, path, at("2025-03-02T08:00:00Z"));
    const std::string before = test::readFile(path);

    const double nonFinite[] = {std::numeric_limits<double>::quiet_NaN(),
                                std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity()};
    for (double bad : nonFinite) {
        OrvaneProject project = good;
        project.settings.shadowParams.color.red = bad;
        EXPECT_THROW(saveProjectFile(project, path), json::EncodingError);
        project = good;
        project.zoomRegions[1].targetCenter.y = bad;
        EXPECT_THROW(saveProjectFile(project, path), json::EncodingError);
        EXPECT_THROW(projectFileBytes(project), json::EncodingError);
    }
    EXPECT_EQ(test::readFile(path), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1)
        << "a temporary file was left";

    // A folder that cannot be written: the error is reported, nothing is created.
    EXPECT_THROW(saveProjectFile(good, dir / "no-such-folder" / "Demo.vistrel"), std::system_error);
}

}  // namespace
}  // namespace vistrel
