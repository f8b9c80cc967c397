// Story clips: asset clips, clips, reference clips, audio and video elements, titles, gaps and
// transitions, and the resource list their references resolve against.

#include <gtest/gtest.h>

#include <string>

#include "ElementTesting.h"
#include "cutlane/model/AssetClip.h"
#include "cutlane/model/Audio.h"
#include "cutlane/model/Clip.h"
#include "cutlane/model/Gap.h"
#include "cutlane/model/RefClip.h"
#include "cutlane/model/Resources.h"
#include "cutlane/model/SpineItem.h"
#include "cutlane/model/Title.h"
#include "cutlane/model/Transition.h"
#include "cutlane/model/Video.h"

using namespace cutlane;
using namespace cutlane::test;
using V = FCPXMLVersion;

namespace {

const ConformRate rate{.scaleEnabled = false, .srcFrameRate = FrameRate::fps25};
const TimeMap timeMap{.points = std::vector<Timept>{Timept{.time = Time(0, 1), .value = Time(0, 1)},
                                                    Timept{.time = Time(2, 1), .value = Time(1, 1)}}};
const DateTime modDate = *DateTime::fromAttributeValue("2024-03-01 10:20:30 +0100");
const Metadata metadata{.items = std::vector<MetadataItem>{
                            MetadataItem{.key = "com.apple.proapps.studio.reel", .valueText = "A001"}}};
// An anchored title, a crop-and-move adjustment, one video filter and one parameter.
std::vector<AnchorItem> anchoredTitle() {
    return {AnchorItem(Box<Title>(Title{.ref = IDREF<Effect>("e1"), .lane = 1, .duration = Time(1, 1)}))};
}
AdjustAudioVideo audioVideoAdjustments() {
    return AdjustAudioVideo{.transform = AdjustTransform{.position = Point2D{10, 20}}};
}
AdjustVideo videoAdjustments() { return AdjustVideo{.transform = AdjustTransform{.rotation = 90}}; }
std::vector<FilterVideoItem> filters() {
    return {FilterVideoItem(FilterVideo{.ref = IDREF<Effect>("e1"), .name = "Blur"})};
}
const std::vector<AudioChannelSource> channelSources{
    AudioChannelSource{.srcCh = std::vector<std::int64_t>{1, 2}, .role = AudioRole::dialogue()}};
std::vector<FilterAudio> audioFilters() {
    return {FilterAudio{.ref = IDREF<Effect>("e1"), .name = "Channel EQ"}};
}
const std::vector<Param> params{Param{.name = "Opacity", .key = "1", .value = "0.5"}};
const std::vector<MarkerItem> markers{Marker{.start = Time(1, 1), .value = "Here"},
                                      Marker{.start = Time(2, 1), .duration = Time(1, 1), .value = "There"}};

AssetClip fullAssetClip() {
    return AssetClip{.ref = IDREF<Asset>("a1"),
                     .lane = 1,
                     .offset = Time(1, 1),
                     .name = "Take",
                     .start = Time(1001, 30000),
                     .duration = Time(5, 1),
                     .enabled = false,
                     .srcEnable = AssetClip::SrcEnable::audio,
                     .audioStart = Time(2, 1),
                     .audioDuration = Time(3, 1),
                     .format = IDREF<Format>("frameFormat"),
                     .tcStart = Time(3600, 1),
                     .tcFormat = TcFormat::ndf,
                     .modDate = modDate,
                     .audioRole = AudioRole::dialogue(),
                     .videoRole = VideoRole::titles(),
                     .note = Note("a note"),
                     .conformRate = rate,
                     .timeMap = timeMap,
                     .adjust = audioVideoAdjustments(),
                     .anchored = anchoredTitle(),
                     .markers = markers,
                     .audioChannelSources = channelSources,
                     .filterVideo = filters(),
                     .filterAudio = audioFilters(),
                     .metadata = metadata};
}

Video fullVideo() {
    return Video{.lane = -1,
                 .name = "Generator",
                 .offset = Time(1, 1),
                 .ref = IDREF<VideoResource>("e1"),
                 .start = Time(0, 1),
                 .duration = Time(2, 1),
                 .enabled = false,
                 .srcID = 2,
                 .role = VideoRole("video.overlay"),
                 .params = params,
                 .note = Note("n"),
                 .conformRate = rate,
                 .timeMap = timeMap,
                 .adjust = videoAdjustments(),
                 .anchored = anchoredTitle(),
                 .markers = markers,
                 .filterVideo = filters(),
                 .reserved = Reserved{"kept"}};
}

Audio fullAudio() {
    return Audio{.ref = IDREF<AudioResource>("a1"),
                 .lane = -2,
                 .offset = Time(1, 1),
                 .name = "Voice",
                 .start = Time(0, 1),
                 .duration = Time(2, 1),
                 .enabled = false,
                 .srcID = 3,
                 .role = AudioRole::music(),
                 .srcCh = std::vector<std::int64_t>{1, 2},
                 .outCh = std::vector<OutputChannel>{OutputChannel::left, OutputChannel::lowFrequencyEffects},
                 .note = Note("n"),
                 .conformRate = rate,
                 .timeMap = timeMap,
                 .adjustVolume = AdjustVolume{.amount = Decibels{-6}},
                 .anchored = anchoredTitle(),
                 .markers = markers,
                 .filterAudio = audioFilters()};
}

Title fullTitle() {
    return Title{
        .ref = IDREF<Effect>("e1"),
        .lane = 2,
        .offset = Time(1, 1),
        .name = "Lower third",
        .start = Time(3600, 1),
        .duration = Time(4, 1),
        .enabled = false,
        .role = VideoRole::titles(),
        .params = params,
        .text = std::vector<Text>{Text{.items = std::vector<Text::Item>{PCDATA{"Hello"}}}},
        .textStyleDefs = std::vector<TextStyleDef>{TextStyleDef{.id = ID("ts1"), .style = TextStyle{}}},
        .note = Note("n"),
        .adjust = videoAdjustments(),
        .anchored = anchoredTitle(),
        .markers = markers,
        .filterVideo = filters(),
        .metadata = metadata};
}

Gap fullGap() {
    return Gap{.name = "Gap",
               .offset = Time(0, 1),
               .start = Time(3600, 1),
               .duration = Time(1, 2),
               .enabled = false,
               .note = Note("n"),
               .anchored = anchoredTitle(),
               .markers = markers,
               .metadata = metadata};
}

Clip fullClip() {
    return Clip{
        .lane = 3,
        .offset = Time(1, 1),
        .name = "Clip",
        .start = Time(0, 1),
        .duration = Time(5, 1),
        .enabled = false,
        .format = IDREF<Format>("frameFormat"),
        .audioStart = Time(1, 1),
        .audioDuration = Time(2, 1),
        .tcStart = Time(0, 1),
        .tcFormat = TcFormat::df,
        .modDate = modDate,
        .note = Note("n"),
        .conformRate = rate,
        .timeMap = timeMap,
        .adjust = audioVideoAdjustments(),
        .item = ClipItem(Box<Video>(Video{.ref = IDREF<VideoResource>("a1"), .duration = Time(5, 1)})),
        .anchored = anchoredTitle(),
        .markers = markers,
        .audioChannelSources = channelSources,
        .filterVideo = filters(),
        .filterAudio = audioFilters(),
        .metadata = metadata};
}

Transition fullTransition() {
    return Transition{.name = "Cross Dissolve",
                      .offset = Time(1, 1),
                      .duration = Time(1, 1),
                      .filterVideo = FilterVideo{.ref = IDREF<Effect>("e1"), .name = "Cross Dissolve"},
                      .filterAudio = FilterAudio{.ref = IDREF<Effect>("e1"), .name = "Audio Crossfade"},
                      .markers = markers,
                      .metadata = metadata,
                      .reserved = Reserved{"x"}};
}

RefClip fullRefClip() {
    return RefClip{
        .ref = IDREF<Media>("m1"),
        .lane = 1,
        .offset = Time(1, 1),
        .name = "Compound",
        .start = Time(0, 1),
        .duration = Time(3, 1),
        .enabled = false,
        .srcEnable = RefClip::SrcEnable::video,
        .audioStart = Time(1, 1),
        .audioDuration = Time(1, 1),
        .useAudioSubroles = true,
        .modDate = modDate,
        .note = Note("n"),
        .conformRate = rate,
        .timeMap = timeMap,
        .adjust = audioVideoAdjustments(),
        .anchored = anchoredTitle(),
        .markers = markers,
        .audioRoleSources = std::vector<AudioRoleSource>{AudioRoleSource{.role = AudioRole::music()}},
        .filterVideo = filters(),
        .filterAudio = audioFilters(),
        .metadata = metadata};
}

template <class T>
T same(T value, V) {
    return value;
}

TEST(StoryClipsTest, RoundTripAtEveryVersion) {
    expectRoundTrips(fullAssetClip(), same<AssetClip>);
    expectRoundTrips(fullVideo(), same<Video>);
    expectRoundTrips(fullAudio(), same<Audio>);
    expectRoundTrips(fullTitle(), same<Title>);
    expectRoundTrips(fullGap(), same<Gap>);
    expectRoundTrips(fullClip(), same<Clip>);
    expectRoundTrips(fullTransition(), same<Transition>);
    expectRoundTrips(fullRefClip(), same<RefClip>);
}

TEST(StoryClipsTest, AttributeOrderAndDefaults) {
    const std::string videoStart =
        "<video lane=\"-1\" name=\"Generator\" offset=\"1s\" ref=\"e1\" start=\"0s\" duration=\"2s\" "
        "enabled=\"0\" srcID=\"2\" role=\"video.overlay\"><param name=\"Opacity\" key=\"1\" "
        "value=\"0.5\"/><note>n</note>";
    EXPECT_EQ(writeText(fullVideo(), V::v1_14).substr(0, videoStart.size()), videoStart);
    const std::string audioStart =
        "<audio ref=\"a1\" lane=\"-2\" offset=\"1s\" name=\"Voice\" start=\"0s\" duration=\"2s\" "
        "enabled=\"0\" "
        "srcID=\"3\" role=\"music\" srcCh=\"1, 2\" outCh=\"L, LFE\"><note>n</note>";
    EXPECT_EQ(writeText(fullAudio(), V::v1_6).substr(0, audioStart.size()), audioStart);
    // Defaults are left out, and read back as the same value.
    const AssetClip defaults{.ref = IDREF<Asset>("a"),
                             .enabled = true,
                             .srcEnable = AssetClip::SrcEnable::all,
                             .videoRole = VideoRole::video()};
    EXPECT_EQ(writeText(defaults, V::v1_11), "<asset-clip ref=\"a\"/>");
    EXPECT_EQ(readText<AssetClip>("<asset-clip ref=\"a\"/>", V::v1_11), defaults);
    EXPECT_EQ(writeText(RefClip{.ref = IDREF<Media>("m"),
                                .duration = Time(1, 1),
                                .enabled = true,
                                .srcEnable = RefClip::SrcEnable::all,
                                .useAudioSubroles = false},
                        V::v1_11),
              "<ref-clip ref=\"m\" duration=\"1s\"/>");
    const Audio audio =
        readText<Audio>("<audio ref=\"a\" duration=\"1s\" srcCh=\"1,,2\" srcID=\"x\"/>", V::v1_11);
    EXPECT_EQ(audio.srcCh, (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(audio.effectiveSrcID(), 1);
    EXPECT_EQ(audio, (Audio{.ref = IDREF<AudioResource>("a"),
                            .duration = Time(1, 1),
                            .srcID = 1,
                            .srcCh = std::vector<std::int64_t>{1, 2}}));
    EXPECT_EQ(readText<AssetClip>("<asset-clip ref=\"a\"/>", V::v1_11).effectiveVideoRole(),
              VideoRole::video());
    EXPECT_EQ(readText<Video>("<video ref=\"a\" duration=\"1s\"/>", V::v1_11).effectiveRole(),
              VideoRole::video());
    // A title has no default role.
    EXPECT_FALSE(readText<Title>("<title ref=\"e\" duration=\"1s\"/>", V::v1_11).role);
    EXPECT_EQ(writeText(Title{.ref = IDREF<Effect>("e"), .duration = Time(1, 1), .role = VideoRole::video()},
                        V::v1_11),
              "<title ref=\"e\" duration=\"1s\" role=\"video\"/>");
    EXPECT_TRUE(audioActive(AssetClip::SrcEnable::audio));
    EXPECT_FALSE(videoActive(AssetClip::SrcEnable::audio));
}

TEST(StoryClipsTest, ErrorTexts) {
    struct Case {
        std::function<void()> read;
        std::string error;
    };
    const Case cases[] = {
        {[] { readText<AssetClip>("<asset-clip name=\"x\"/>", V::v1_11); },
         "unitialized IDREF attribute named \"ref\""},
        {[] { readText<AssetClip>("<asset-clip ref=\"a\" srcEnable=\"Audio\"/>", V::v1_11); },
         "invalid attribute named \"srcEnable\" with value of \"Audio\": invalid value of \"Audio\" because "
         "it is "
         "not a recognised value for Cutlane.AssetClip.SrcEnable)"},
        {[] { readText<AssetClip>("<asset-clip ref=\"a\" tcFormat=\"df\"/>", V::v1_11); },
         "invalid attribute named \"tcFormat\" with value of \"df\": invalid value of \"df\" because it is "
         "not a "
         "recognised value for Cutlane.TcFormat)"},
        {[] { readText<Video>("<video ref=\"a\"/>", V::v1_11); },
         "unitialized Time attribute named \"duration\""},
        {[] { readText<Video>("<video/>", V::v1_11); }, "unitialized IDREF attribute named \"ref\""},
        {[] { readText<Video>("<audio ref=\"a\" duration=\"1s\"/>", V::v1_11); },
         "invalid element with name \"audio\" because it does not match this type: Video"},
        {[] { readText<Audio>("<audio ref=\"a\" duration=\"1s\" enabled=\"yes\"/>", V::v1_11); },
         "invalid attribute named \"enabled\" with value of \"yes\": invalid value of \"yes\" because it "
         "must be "
         "\"1\" or \"0\")"},
        {[] { readText<Audio>("<audio ref=\"a\" duration=\"1s\" srcCh=\"1, x\"/>", V::v1_11); },
         "invalid attribute named \"srcCh\" with value of \"1, x\": invalid value for Cutlane.Int attribute: "
         "x)"},
        {[] { readText<Title>("<title duration=\"1s\"/>", V::v1_11); },
         "unitialized IDREF attribute named \"ref\""},
        {[] { readText<Gap>("<gap name=\"g\"/>", V::v1_9); },
         "unitialized Time attribute named \"duration\""},
        {[] { readText<Transition>("<transition/>", V::v1_9); },
         "unitialized Time attribute named \"duration\""},
        {[] { readText<RefClip>("<ref-clip ref=\"m\" duration=\"1s\" srcEnable=\"both\"/>", V::v1_9); },
         "invalid attribute named \"srcEnable\" with value of \"both\": invalid value of \"both\" because it "
         "is not "
         "a recognised value for Cutlane.RefClip.SrcEnable)"},
        {[] { readText<RefClip>("<ref-clip/>", V::v1_9); }, "unitialized IDREF attribute named \"ref\""},
        // A clip holds exactly one item: without it, it is neither written nor read.
        {[] { writeText(Clip{.duration = Time(1, 1)}, V::v1_9); },
         "invalid value of \"nil\" because a required Element was not initialized"},
        {[] { readText<Clip>("<clip duration=\"1s\"/>", V::v1_9); },
         "minimum children with the name \"[clip item]\" is 1, but actually has 0"},
        {[] { readText<Audio>("<audio ref=\"a\" duration=\"1s\"><timeMap/><note/></audio>", V::v1_9); },
         "invalid node '<note/>' because it wasn't expected at index 1 in /audio"},
        {[] { readText<Audio>("<audio ref=\"a\" duration=\"1s\" outCh=\"L, Q\"/>", V::v1_9); },
         "invalid attribute named \"outCh\" with value of \"L, Q\": invalid value of \"Q\" because it is not "
         "a "
         "recognised value for Cutlane.OutputChannel)"},
        {[] {
             readText<Transition>(
                 "<transition duration=\"1s\"><metadata/><marker start=\"0s\" value=\"m\"/></transition>",
                 V::v1_9);
         },
         "invalid node '<marker start=\"0s\" value=\"m\"/>' because it wasn't expected at index 1 in "
         "/transition"},
        {[] { writeText(Video{.ref = IDREF<VideoResource>("a")}, V::v1_9); },
         "invalid attribute named \"duration\" with value of <nil>"},
        {[] { writeText(AssetClip{}, V::v1_9); }, "invalid attribute named \"ref\" with value of <nil>"},
        {[] {
             readText<Clip>("<clip duration=\"1s\"><timeMap/><conform-rate/><gap duration=\"1s\"/></clip>",
                            V::v1_9);
         },
         "invalid node '<conform-rate/>' because it wasn't expected at index 1 in /clip"},
    };
    for (const auto& c : cases) EXPECT_EQ(errorOf(c.read), c.error);
    EXPECT_EQ(xml::debugDescription(Audio{}), "audio");
    EXPECT_EQ(xml::debugDescription(Video{}), "video");
}

Resources fullResources() {
    return Resources{.items = std::vector<ResourceItem>{
                         Format{.id = ID("r1"), .name = VideoFormat::FFVideoFormat1080p25},
                         Asset{.id = ID("a1"),
                               .mediaReps = std::vector<MediaRep>{MediaRep{.kind = MediaRep::Kind::original,
                                                                           .src = "file:///a.mov"}}},
                         Effect{.id = ID("e1"), .uid = "FFGenerator"},
                         Format{.id = ID("r1"), .width = 640},
                         Media{.id = ID("m1"), .name = "Compound"},
                         Locator{.id = ID("l1"), .url = "file:///x.mov"},
                     }};
}

TEST(ResourcesTest, LookUpsAndReferences) {
    const Resources resources = fullResources();
    EXPECT_EQ(resources.formats().size(), 2u);
    EXPECT_EQ(resources.assets().size(), 1u);
    EXPECT_EQ(resources.effects().size(), 1u);
    EXPECT_EQ(resources.media().size(), 1u);
    EXPECT_EQ(resources.locators().size(), 1u);
    // The first item of an identifier decides.
    EXPECT_EQ(resources.item<Format>(ID("r1"))->name, VideoFormat::FFVideoFormat1080p25);
    EXPECT_EQ(resources.item(ID("R1")), nullptr);
    EXPECT_EQ(resources.item<Format>(ID("a1")), nullptr);
    EXPECT_EQ(resources.resource(IDREF<Asset>("a1")).resourceID(), ID("a1"));
    EXPECT_EQ(errorOf([&] { resources.resource(IDREF<Format>("a1")); }),
              "a resource with the specified ID could not be found: <a1>");
    EXPECT_EQ(errorOf([&] { resources.resource(IDREF<Format>("zz")); }),
              "a resource with the specified ID could not be found: <zz>");
    // A video or audio element's reference resolves to the asset or the effect it names.
    EXPECT_TRUE(resources.resource(fullVideo().ref.value()).effect());
    EXPECT_TRUE(resources.resource(fullAudio().ref.value()).asset());
    EXPECT_NE(errorOf([&] { resources.resource(IDREF<VideoResource>("m1")); }), "no error");
    EXPECT_EQ(Resources{}.item(ID("r1")), nullptr);
    EXPECT_TRUE(Resources{}.formats().empty());
}

TEST(ResourcesTest, RoundTripAtEveryVersion) {
    expectRoundTrips(fullResources(), [](Resources r, V v) {
        if (v < V::v1_10) r.items->pop_back();  // the locator
        if (v <= V::v1_8) {
            // The earlier shape carries the asset's file on the asset; read back it is the original again.
            std::get<Asset>((*r.items)[1]).mediaReps =
                std::vector<MediaRep>{MediaRep{.kind = MediaRep::Kind::original, .src = "file:///a.mov"}};
        }
        return r;
    });
    EXPECT_EQ(errorOf([] { readText<Resources>("<resources><locator2/></resources>", V::v1_9); }),
              "invalid node '<locator2/>' because it wasn't expected at index 0 in /resources");
}

TEST(StoryClipsTest, WrittenClipsFollowTheDtd) {
    for (const V v : version::allCases()) {
        std::string resources = writeText(std::get<Asset>((*fullResources().items)[1]), v);
        resources +=
            "<effect id=\"e1\" uid=\"FFGenerator\"/><media id=\"m1\"><sequence "
            "format=\"frameFormat\"><spine/></sequence></media>";
        std::string spine;
        spine += writeText(fullGap(), v);
        spine += writeText(fullTransition(), v);
        for (const std::string& s :
             {writeText(fullAssetClip(), v), writeText(fullVideo(), v), writeText(fullAudio(), v),
              writeText(fullTitle(), v), writeText(fullClip(), v), writeText(fullRefClip(), v)}) {
            spine += s;
        }
        EXPECT_EQ(dtdErrors(v, {.resources = resources, .spine = spine}), "") << versionText(v);
    }
}

}  // namespace

namespace {

Media multicamMedia() {
    MCAngle wide{.name = "Wide", .angleID = "A1"};
    wide.items->push_back(
        MCAngleItem(Box<AssetClip>(AssetClip{.ref = IDREF<Asset>("a1"), .duration = Time(5, 1)})));
    wide.items->push_back(MCAngleItem(Box<Gap>(Gap{.duration = Time(1, 1)})));
    MCAngle close{.name = "Close", .angleID = "A2"};
    close.items->push_back(MCAngleItem(Box<Transition>(Transition{.duration = Time(1, 1)})));
    return Media{.id = ID("m2"),
                 .name = "Multicam",
                 .uid = "U",
                 .modDate = modDate,
                 .item = MediaItem(Box<Multicam>(Multicam{.format = IDREF<Format>("frameFormat"),
                                                          .duration = Time(6, 1),
                                                          .tcStart = Time(0, 1),
                                                          .tcFormat = TcFormat::ndf,
                                                          .renderFormat = "FFRenderFormatProRes422",
                                                          .renderColorSpace = RenderColorSpace::rec709,
                                                          .angles = std::vector<MCAngle>{wide, close},
                                                          .metadata = metadata}))};
}

Media sequenceMedia() {
    return Media{.id = ID("m1"),
                 .name = "Compound",
                 .item = MediaItem(Box<Sequence>(Sequence{
                     .duration = Time(3, 1), .format = IDREF<Format>("frameFormat"), .spine = Spine{}}))};
}

TEST(MediaTest, MulticamsAndSequencesRoundTrip) {
    expectRoundTrips(multicamMedia(), [](Media m, V v) {
        if (v != V::v1_6) std::get<Box<Multicam>>(*m.item)->renderColorSpace.reset();
        return m;
    });
    expectRoundTrips(sequenceMedia(), same<Media>);
    const Media m = multicamMedia();
    EXPECT_EQ(m.item->multicam()->angle("A2")->name, "Close");
    EXPECT_EQ(m.item->multicam()->angle("A3"), nullptr);
    EXPECT_EQ(m.item->format(), IDREF<Format>("frameFormat"));
    EXPECT_EQ(m.item->duration(), Time(6, 1));
    EXPECT_EQ(sequenceMedia().item->duration(), Time(3, 1));
    EXPECT_EQ(writeText(Media{.id = ID("m")}, V::v1_14), "<media id=\"m\"/>");
    // A storyline's items become an angle's items of the same kind.
    EXPECT_EQ(MCAngleItem::from(SpineItem(Box<Transition>(Transition{.duration = Time(1, 1)}))).index(),
              MCAngleItem(Box<Transition>(Transition{})).index());
}

TEST(MediaTest, ErrorTexts) {
    struct Case {
        std::string xml;
        std::string error;
    };
    const Case cases[] = {
        {"<media id=\"m\"><multicam format=\"f\"/><sequence format=\"f\"><spine/></sequence></media>",
         "invalid node '<sequence format=\"f\"><spine/></sequence>' because it wasn't expected at index 1 in "
         "/media"},
        {"<media id=\"m\"><spine/></media>",
         "invalid node '<spine/>' because it wasn't expected at index 0 in /media"},
        {"<media><multicam format=\"f\"/></media>", "unitialized ID attribute named \"id\""},
        {"<multicam/>", "unitialized IDREF attribute named \"format\""},
        {"<multicam format=\"f\"><metadata/><mc-angle angleID=\"a\"/></multicam>",
         "invalid node '<mc-angle angleID=\"a\"/>' because it wasn't expected at index 1 in /multicam"},
        {"<mc-angle angleID=\"a\"><marker start=\"0s\" value=\"m\"/></mc-angle>",
         "invalid node '<marker start=\"0s\" value=\"m\"/>' because it wasn't expected at index 0 in "
         "/mc-angle"},
        {"<mc-angle name=\"a\"/>", "unitialized String attribute named \"angleID\""},
    };
    EXPECT_EQ(errorOf([&] { readText<Media>(cases[0].xml, V::v1_11); }), cases[0].error);
    EXPECT_EQ(errorOf([&] { readText<Media>(cases[1].xml, V::v1_11); }), cases[1].error);
    EXPECT_EQ(errorOf([&] { readText<Media>(cases[2].xml, V::v1_11); }), cases[2].error);
    EXPECT_EQ(errorOf([&] { readText<Multicam>(cases[3].xml, V::v1_11); }), cases[3].error);
    EXPECT_EQ(errorOf([&] { readText<Multicam>(cases[4].xml, V::v1_11); }), cases[4].error);
    EXPECT_EQ(errorOf([&] { readText<MCAngle>(cases[5].xml, V::v1_11); }), cases[5].error);
    EXPECT_EQ(errorOf([&] { readText<MCAngle>(cases[6].xml, V::v1_11); }), cases[6].error);
    // The 1.6 render colour space is neither read nor written in later versions.
    EXPECT_FALSE(readText<Multicam>("<multicam format=\"f\" renderColorSpace=\"Rec. 709\"/>", V::v1_7)
                     .renderColorSpace);
    EXPECT_EQ(writeText(readText<Multicam>("<multicam format=\"f\" renderColorSpace=\"Rec. 709\"/>", V::v1_6),
                        V::v1_6),
              "<multicam format=\"f\" renderColorSpace=\"Rec. 709\"/>");
}

TEST(MediaTest, WrittenMediaFollowTheDtd) {
    for (const V v : version::allCases()) {
        std::string resources = writeText(std::get<Asset>((*fullResources().items)[1]), v);
        resources += writeText(Effect{.id = ID("e1"), .uid = "FFGenerator"}, v);
        resources += writeText(multicamMedia(), v) + writeText(sequenceMedia(), v);
        EXPECT_EQ(dtdErrors(v, {.resources = resources, .spine = writeText(fullRefClip(), v)}), "")
            << versionText(v);
    }
}

}  // namespace
