// Asset resources and their media representations, across the earlier (1.6–1.8) and later shapes.

#include <gtest/gtest.h>

#include <string>

#include "ElementTesting.h"
#include "cutlane/model/Asset.h"
#include "cutlane/model/MediaRep.h"
#include "cutlane/model/Resources.h"

using namespace cutlane;
using namespace cutlane::test;
using V = FCPXMLVersion;

namespace {

MediaRep original(std::string src) {
    return MediaRep{.kind = MediaRep::Kind::original, .src = std::move(src)};
}

TEST(MediaRepTest, KindIsAlwaysWritten) {
    const MediaRep read = readText<MediaRep>("<media-rep src=\"file:///a.mov\"/>", V::v1_9);
    EXPECT_EQ(read.effectiveKind(), MediaRep::Kind::original);
    EXPECT_EQ(writeText(read, V::v1_9), "<media-rep kind=\"original-media\" src=\"file:///a.mov\"/>");
    EXPECT_EQ(read, original("file:///a.mov"));
    const MediaRep full{.kind = MediaRep::Kind::proxy, .sig = "s", .src = "", .suggestedFilename = "a.mov"};
    expectRoundTrips(full, [](MediaRep m, V) { return m; });
    EXPECT_EQ(writeText(full, V::v1_14),
              "<media-rep kind=\"proxy-media\" sig=\"s\" src=\"\" suggestedFilename=\"a.mov\"/>");
    EXPECT_EQ(
        errorOf([] { readText<MediaRep>("<media-rep kind=\"Proxy-media\" src=\"x\"/>", V::v1_9); }),
        "invalid attribute named \"kind\" with value of \"Proxy-media\": invalid value of \"Proxy-media\" "
        "because it is not a recognised value for Cutlane.MediaRep.Kind)");
    EXPECT_EQ(errorOf([] { readText<MediaRep>("<media-rep kind=\"proxy-media\"/>", V::v1_9); }),
              "unitialized String attribute named \"src\"");
}

Asset fullAsset() {
    return Asset{
        .id = ID("a1"),
        .name = "Clip",
        .uid = "UID1",
        .start = Time(0, 1),
        .duration = Time(10, 1),
        .hasVideo = true,
        .format = IDREF<Format>("frameFormat"),
        .hasAudio = true,
        .videoSources = 1,
        .audioSources = 2,
        .audioChannels = 2,
        .audioRate = Hertz(48000),
        .customLUTOverride = LUTOverride::sonySLog3SGamut3,
        .colorSpaceOverride = ColorSpaceOverride(VideoColorSpace::rec709),
        .projectionOverride = Projection::equirectangular,
        .stereoscopicOverride = Stereoscopic::mono,
        .auxVideoFlags = "flags",
        .heroEye = HeroEye::left,
        .mediaReps =
            std::vector<MediaRep>{MediaRep{.kind = MediaRep::Kind::proxy, .src = "file:///proxy.mov"},
                                  MediaRep{.kind = MediaRep::Kind::original,
                                           .sig = "SIG",
                                           .src = "file:///a.mov",
                                           .suggestedFilename = "a.mov",
                                           .bookmark = Bookmark("Ym9vaw==")}},
        .metadata = Metadata{.items = std::vector<MetadataItem>{MetadataItem{.key = "k", .valueText = "v"}}}};
}

// What an asset written for `v` reads back as.
Asset assetIn(Asset a, V v) {
    if (v == V::v1_6) {
        a.customLogOverride = "Sony_SLog3_SGamut3";
        a.colorSpaceOverrideV16 = ColorSpaceOverrideV16::rec709;
    }
    if (v < V::v1_7) a.projectionOverride.reset(), a.stereoscopicOverride.reset();
    if (v < V::v1_9) {
        a.videoSources.reset();
        // Only the first original file survives the earlier shape, with the asset's uid as signature.
        a.mediaReps = std::vector<MediaRep>{MediaRep{.kind = MediaRep::Kind::original,
                                                     .sig = a.uid,
                                                     .src = "file:///a.mov",
                                                     .bookmark = Bookmark("Ym9vaw==")}};
    }
    if (v < V::v1_10) a.auxVideoFlags.reset();
    if (v < V::v1_13) a.heroEye.reset();
    return a;
}

TEST(AssetTest, RoundTripsAtEveryVersion) {
    expectRoundTrips(fullAsset(), assetIn);
    EXPECT_EQ(
        writeText(fullAsset(), V::v1_6),
        "<asset id=\"a1\" name=\"Clip\" uid=\"UID1\" src=\"file:///a.mov\" start=\"0s\" duration=\"10s\" "
        "hasVideo=\"1\" format=\"frameFormat\" hasAudio=\"1\" audioSources=\"2\" audioChannels=\"2\" "
        "audioRate=\"48000\" customLogOverride=\"Sony_SLog3_SGamut3\" colorSpaceOverride=\"Rec. "
        "709\"><bookmark>Ym9vaw==</bookmark><metadata><md key=\"k\" "
        "value=\"v\"/></metadata></asset>");
    EXPECT_EQ(
        writeText(fullAsset(), V::v1_14),
        "<asset id=\"a1\" name=\"Clip\" uid=\"UID1\" start=\"0s\" duration=\"10s\" hasVideo=\"1\" "
        "format=\"frameFormat\" hasAudio=\"1\" videoSources=\"1\" audioSources=\"2\" audioChannels=\"2\" "
        "audioRate=\"48000\" customLUTOverride=\"36 (Sony_SLog3_SGamut3)\" colorSpaceOverride=\"1-1-1 (Rec. "
        "709)\" projectionOverride=\"equirectangular\" stereoscopicOverride=\"mono\" auxVideoFlags=\"flags\" "
        "heroEyeOverride=\"left\"><media-rep kind=\"proxy-media\" src=\"file:///proxy.mov\"/><media-rep "
        "kind=\"original-media\" sig=\"SIG\" src=\"file:///a.mov\" "
        "suggestedFilename=\"a.mov\"><bookmark>Ym9vaw==</bookmark></media-rep><metadata><md "
        "key=\"k\" value=\"v\"/></metadata></asset>");
    // Writing never changes the model.
    const Asset before = fullAsset();
    Asset a = fullAsset();
    (void)writeText(a, V::v1_6);
    EXPECT_EQ(a, before);
}

TEST(AssetTest, EarlierShapesConvert) {
    // 1.8 → 1.11: the file becomes the original representation, the uid its signature.
    const Asset old = readText<Asset>("<asset id=\"a\" uid=\"U\" src=\"file:///x.mov\"/>", V::v1_8);
    ASSERT_EQ(old.mediaReps->size(), 1u);
    EXPECT_EQ(writeText(old, V::v1_11),
              "<asset id=\"a\" uid=\"U\"><media-rep kind=\"original-media\" sig=\"U\" "
              "src=\"file:///x.mov\"/></asset>");
    EXPECT_EQ(writeText(old, V::v1_8), "<asset id=\"a\" uid=\"U\" src=\"file:///x.mov\"/>");
    // Without "src" the representation's file is empty, and is written so.
    const Asset noSrc = readText<Asset>("<asset id=\"a\"/>", V::v1_8);
    EXPECT_EQ(writeText(noSrc, V::v1_9),
              "<asset id=\"a\"><media-rep kind=\"original-media\" src=\"\"/></asset>");
    EXPECT_EQ(writeText(noSrc, V::v1_8), "<asset id=\"a\" src=\"\"/>");
    // 1.6 names.
    const Asset v16 = readText<Asset>(
        "<asset id=\"a\" src=\"f\" customLogOverride=\"Sony_SLog3_SGamut3\" "
        "colorSpaceOverride=\"Rec. 709\"/>",
        V::v1_6);
    EXPECT_EQ(v16.customLUTOverride, LUTOverride::sonySLog3SGamut3);
    EXPECT_EQ(v16.colorSpaceOverride, ColorSpaceOverride(VideoColorSpace::rec709));
    EXPECT_EQ(writeText(v16, V::v1_10),
              "<asset id=\"a\" customLUTOverride=\"36 (Sony_SLog3_SGamut3)\" "
              "colorSpaceOverride=\"1-1-1 (Rec. 709)\"><media-rep kind=\"original-media\" "
              "src=\"f\"/></asset>");
    EXPECT_EQ(writeText(v16, V::v1_7),
              "<asset id=\"a\" src=\"f\" customLUTOverride=\"36 (Sony_SLog3_SGamut3)\" "
              "colorSpaceOverride=\"1-1-1 (Rec. 709)\"/>");
    // An unknown log name stays for 1.6 writes.
    const Asset unknown = readText<Asset>("<asset id=\"a\" src=\"f\" customLogOverride=\"Mine\"/>", V::v1_6);
    EXPECT_FALSE(unknown.customLUTOverride);
    EXPECT_EQ(writeText(unknown, V::v1_6), "<asset id=\"a\" src=\"f\" customLogOverride=\"Mine\"/>");
    // A LUT has no 1.6 name.
    Asset lut = old;
    lut.customLUTOverride = LUTOverride::lut("x", "Look");
    EXPECT_EQ(writeText(lut, V::v1_6).find("customLogOverride"), std::string::npos);
    // A 1.6 colour space must be one of six names; 1.7 takes any text.
    EXPECT_NE(
        errorOf([] { readText<Asset>("<asset id=\"a\" src=\"f\" colorSpaceOverride=\"P3\"/>", V::v1_6); }),
        "no error");
    EXPECT_TRUE(readText<Asset>("<asset id=\"a\" src=\"f\" colorSpaceOverride=\"P3\"/>", V::v1_7)
                    .colorSpaceOverride->asImage());
    // Two originals: the first gives "src".
    Asset two = old;
    two.mediaReps = std::vector<MediaRep>{original("first"), original("second")};
    EXPECT_EQ(writeText(two, V::v1_7), "<asset id=\"a\" uid=\"U\" src=\"first\"/>");
    EXPECT_EQ(two.mediaRep(MediaRep::Kind::proxy), nullptr);
}

TEST(AssetTest, WithoutAFileItCannotBeWritten) {
    // Every version refuses an asset without an original file: the earlier shape requires "src", the
    // later one at least one representation.
    Asset proxyOnly{.id = ID("a"),
                    .mediaReps = std::vector<MediaRep>{MediaRep{.kind = MediaRep::Kind::proxy, .src = "p"}}};
    const Asset none{.id = ID("a")};
    for (const V v : version::allCases()) {
        SCOPED_TRACE(versionText(v));
        EXPECT_EQ(errorOf([&] { writeText(none, v); }), "expected at least 1 elements but actually had 0");
        if (v <= V::v1_8) {
            EXPECT_EQ(errorOf([&] { writeText(proxyOnly, v); }),
                      "expected at least 1 elements but actually had 0");
        } else {
            EXPECT_EQ(errorOf([&] { writeText(proxyOnly, v); }), "no error");
        }
    }
    EXPECT_EQ(errorOf([] { readText<Asset>("<asset id=\"a\"/>", V::v1_9); }),
              "minimum children with the name \"media-rep\" is 1, but actually has 0");
    EXPECT_EQ(errorOf([] { readText<Asset>("<asset src=\"f\"/>", V::v1_8); }),
              "unitialized ID attribute named \"id\"");
    EXPECT_NE(errorOf([] { readText<Asset>("<asset id=\"a\"><media-rep src=\"f\"/></asset>", V::v1_8); }),
              "no error");
    EXPECT_EQ(xml::debugDescription(Asset{}), "asset");
}

TEST(AssetTest, WrittenAssetsFollowTheDtd) {
    for (const V v : version::allCases()) {
        const std::string resources = writeText(fullAsset(), v);
        EXPECT_EQ(dtdErrors(v, {.resources = resources}), "") << versionText(v);
    }
}

// The resource list's asset builders store each argument in its member, in both argument orders, and
// leave the hero eye (which they do not take) unset.
TEST(AssetTest, ResourceItemBuildersMakeTheAssetOfTheirArguments) {
    Asset expected = fullAsset();
    expected.heroEye.reset();
    const Asset& a = expected;
    const ResourceItem listed = ResourceItem::asset(
        *a.id, a.name, a.uid, a.start, a.duration, true, a.format, true, a.videoSources, a.audioSources,
        a.audioChannels, a.audioRate, a.customLUTOverride, a.colorSpaceOverride, a.projectionOverride,
        a.stereoscopicOverride, a.auxVideoFlags, *a.mediaReps, a.metadata);
    int calls = 0;
    const ResourceItem built = ResourceItem::asset(
        *a.id, a.name, a.uid, a.start, a.duration, true, a.format, true, a.videoSources, a.audioSources,
        a.audioChannels, a.audioRate, a.customLUTOverride, a.colorSpaceOverride, a.projectionOverride,
        a.stereoscopicOverride, a.auxVideoFlags, a.metadata, [&] {
            ++calls;
            return *a.mediaReps;
        });
    EXPECT_EQ(calls, 1);
    for (const ResourceItem* item : {&listed, &built}) {
        ASSERT_NE(std::get_if<Asset>(item), nullptr);
        EXPECT_EQ(std::get<Asset>(*item), expected);
        EXPECT_EQ(item->id(), ID("a1"));
        const Resources list{.items = std::vector<ResourceItem>{*item}};
        EXPECT_EQ(writeText(list, V::v1_14), "<resources>" + writeText(expected, V::v1_14) + "</resources>");
    }

    // The Booleans are stored as given, false included; the absent values stay absent.
    const ResourceItem bare =
        ResourceItem::asset(ID("a2"), std::nullopt, std::nullopt, std::nullopt, std::nullopt, false,
                            std::nullopt, false, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                            std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                            std::nullopt, [] { return std::vector<MediaRep>{original("file:///b.mov")}; });
    const Asset& bareAsset = std::get<Asset>(bare);
    EXPECT_EQ(bareAsset.hasVideo, std::optional(false));
    EXPECT_EQ(bareAsset.hasAudio, std::optional(false));
    EXPECT_EQ(bareAsset,
              (Asset{.id = ID("a2"), .mediaReps = std::vector<MediaRep>{original("file:///b.mov")}}));
}

}  // namespace
