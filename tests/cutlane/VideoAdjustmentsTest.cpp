// The video adjustments, object tracking, the three adjustment groups, masks and video filter items.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ElementTesting.h"
#include "cutlane/model/LiveDrawing.h"
#include "cutlane/model/VideoFilterItem.h"
#include "cutlane/model/adjust/AdjustAudioVideo.h"
#include "cutlane/model/adjust/AdjustLiveDrawing.h"
#include "cutlane/model/adjust/AdjustVideo.h"
#include "cutlane/model/masks/FilterVideoMask.h"

using namespace cutlane;
using namespace cutlane::test;
using V = FCPXMLVersion;

namespace {

template <class G>
G readGroup(std::string_view text, FCPXMLVersion version) {
    xml::Document doc = xml::Document::parse(text);
    G group{};
    xml::apply(doc.root(), group, XMLContext{version});
    return group;
}

std::vector<Param> fourParams() {
    return {Param{.name = "anchor"}, Param{.name = "position"}, Param{.name = "rotation"},
            Param{.name = "scale"}};
}

// ---- Transforms ---------------------------------------------------------------------------------------

TEST(VideoAdjustmentsTest, TransformsWriteOnlyWhatDiffersFromTheirDefaults) {
    EXPECT_EQ(writeText(AdjustTransform{}, V::v1_6), "<adjust-transform/>");
    const AdjustTransform builder{.position = Point2D::zeros,
                                  .scale = Point2D::ones,
                                  .rotation = 0,
                                  .anchor = Point2D::zeros,
                                  .enabled = true,
                                  .params = fourParams()};
    EXPECT_EQ(writeText(builder),
              R"(<adjust-transform><param name="anchor"/><param name="position"/><param name="rotation"/>)"
              R"(<param name="scale"/></adjust-transform>)");
    const AdjustTransform tracked{.scale = Point2D{2, 0.5}, .tracking = "t1", .enabled = false};
    EXPECT_EQ(writeText(tracked, V::v1_9), R"(<adjust-transform scale="2 0.5" enabled="0"/>)");
    EXPECT_EQ(writeText(tracked, V::v1_10), R"(<adjust-transform scale="2 0.5" tracking="t1" enabled="0"/>)");
    EXPECT_FALSE(readText<AdjustTransform>(R"(<adjust-transform tracking="t1"/>)", V::v1_9).tracking);
    EXPECT_EQ(readText<AdjustTransform>(R"(<adjust-transform tracking="t1"/>)", V::v1_10).tracking,
              IDREF<TrackingShape>("t1"));

    const AdjustTransform360 cartesian{
        .coordinates = CoordinateType::cartesian, .latitude = 0, .autoOrient = true};
    EXPECT_EQ(writeText(cartesian), R"(<adjust-360-transform coordinates="cartesian"/>)");
    AdjustTransform360 scaled{
        .coordinates = CoordinateType::spherical, .distance = 0, .scale = Point2D{2, 2}};
    EXPECT_EQ(writeText(scaled, V::v1_8), R"(<adjust-360-transform coordinates="spherical" distance="0"/>)");
    EXPECT_EQ(writeText(scaled, V::v1_9),
              R"(<adjust-360-transform coordinates="spherical" distance="0" scale="2 2"/>)");
    EXPECT_EQ(xml::effective<&AdjustTransform360::scale>(readText<AdjustTransform360>(
                  R"(<adjust-360-transform coordinates="spherical" scale="2 2"/>)", V::v1_8)),
              Point2D::ones);

    EXPECT_EQ(errorOf([] { readText<AdjustTransform360>("<adjust-360-transform/>"); }),
              R"(unitialized CoordinateType attribute named "coordinates")");
    EXPECT_EQ(errorOf([] { writeText(AdjustTransform360{}); }),
              R"(invalid attribute named "coordinates" with value of <nil>)");
    // A text that is no point gives the attribute no value (the point type raises no error of its own).
    EXPECT_FALSE(readText<AdjustTransform>(R"(<adjust-transform position="1,2"/>)").position);
}

// ---- Crop -------------------------------------------------------------------------------------------------

TEST(VideoAdjustmentsTest, CropWritesTheRectanglesOfItsMode) {
    EXPECT_EQ(writeText(AdjustCrop::cropping(CropRect{.left = 0, .top = 0, .right = 0, .bottom = 0})),
              R"(<adjust-crop mode="crop"><crop-rect/></adjust-crop>)");
    EXPECT_EQ(
        writeText(AdjustCrop::panning({PanRect::of(0, 0, 0, 0), PanRect{}}, false)),
        R"(<adjust-crop mode="pan" enabled="0"><pan-rect left="0" top="0" right="0" bottom="0"/><pan-rect/>)"
        R"(</adjust-crop>)");
    AdjustCrop panning = AdjustCrop::panning({PanRect::of(1, 2, 3, 4), PanRect::of(5, 6, 7, 8)});
    panning.setPan(std::nullopt);
    EXPECT_EQ(writeText(panning), R"(<adjust-crop mode="pan"/>)");
    EXPECT_EQ(writeText(readText<CropRect>(R"(<crop-rect left="0.1" top="0" right="0.0"/>)")),
              R"(<crop-rect left="0.1"/>)");
    // A pan holds two rectangles or none: one alone is not written.
    AdjustCrop single{.mode = AdjustCrop::Mode::pan, .panElements = std::vector<PanRect>{PanRect{}}};
    EXPECT_EQ(errorOf([&] { writeText(single); }), "expected exactly 2 elements but actually had 1");
    EXPECT_EQ(errorOf([] { writeText(AdjustCrop{}); }),
              R"(invalid attribute named "mode" with value of <nil>)");
}

TEST(VideoAdjustmentsTest, CropRulesNeedTheRectangleOfTheMode) {
    const AdjustCrop onePan =
        readText<AdjustCrop>(R"(<adjust-crop mode="pan"><pan-rect left="1"/></adjust-crop>)");
    EXPECT_FALSE(onePan.pan());
    EXPECT_EQ(violationsOf(onePan), (Violations{{"self.pan", "something", "it is nil"}}));
    EXPECT_EQ(violationsOf(readText<AdjustCrop>(R"(<adjust-crop mode="trim"><crop-rect/></adjust-crop>)")),
              (Violations{{"self.trim", "something", "it is nil"}}));
    EXPECT_EQ(violationsOf(
                  readText<AdjustCrop>(R"(<adjust-crop mode="crop"><crop-rect/><trim-rect/></adjust-crop>)")),
              Violations{});
    EXPECT_EQ(violationsOf(AdjustCrop{.mode = AdjustCrop::Mode::crop}, "self.clip"),
              (Violations{{"self.clip.crop", "something", "it is nil"}}));

    EXPECT_NE(errorOf([] {
                  readText<AdjustCrop>(
                      R"(<adjust-crop mode="pan"><pan-rect/><pan-rect/><pan-rect/></adjust-crop>)");
              }).find("it wasn't expected at index 2"),
              std::string::npos);
    EXPECT_NE(errorOf([] {
                  readText<AdjustCrop>(R"(<adjust-crop mode="crop"><trim-rect/><crop-rect/></adjust-crop>)");
              }).find("it wasn't expected at index 1"),
              std::string::npos);
    EXPECT_EQ(
        errorOf([] { readText<AdjustCrop>(R"(<adjust-crop mode="Crop"/>)"); }),
        R"(invalid attribute named "mode" with value of "Crop": invalid value of "Crop" because it is not a )"
        R"(recognised value for Cutlane.AdjustCrop.Mode))");
}

// ---- Blend, conform, corners ---------------------------------------------------------------------------

TEST(VideoAdjustmentsTest, BlendModesAreWrittenAsNumberAndNameAndReadByNumber) {
    AdjustBlend blend;
    EXPECT_EQ(writeText(blend), "<adjust-blend/>");
    blend.amount = 0.5;
    blend.mode = AdjustBlend::Mode::colorBurn;
    EXPECT_EQ(writeText(blend), R"x(<adjust-blend amount="0.5" mode="5 (Color Burn)"/>)x");
    blend.amount = 1;
    EXPECT_EQ(writeText(blend), R"x(<adjust-blend mode="5 (Color Burn)"/>)x");

    struct Row {
        std::string text;
        std::optional<AdjustBlend::Mode> mode;
    };
    const std::vector<Row> rows = {
        {"5", AdjustBlend::Mode::colorBurn},
        {"5 (Anything)", AdjustBlend::Mode::colorBurn},
        {"8 (Add)", AdjustBlend::Mode::add},
        {"32 (Premultiplied Mix)", AdjustBlend::Mode::premultipliedMix},
        {"0", AdjustBlend::Mode::normal},
        {"1", std::nullopt},
        {"7", std::nullopt},
        {"13", std::nullopt},
        {"21", std::nullopt},
        {"24", std::nullopt},
        {"30", std::nullopt},
        {"33", std::nullopt},
        {"Add", std::nullopt},
        {"-8", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"8 (Add", std::nullopt},
        {"8  (Add)", std::nullopt},
        {"8 (A)d)", std::nullopt},
        {"8 ()", std::nullopt},
    };
    for (const auto& row : rows) {
        const AdjustBlend read = readText<AdjustBlend>(R"(<adjust-blend mode=")" + row.text + R"("/>)");
        EXPECT_EQ(read.mode, row.mode) << row.text;
    }
    // Every mode's text reads back as that mode.
    for (std::int64_t n = 0; n <= 32; ++n) {
        const auto mode = AdjustBlend::fromAttributeText(std::to_string(n));
        if (mode) {
            EXPECT_EQ(AdjustBlend::fromAttributeText(AdjustBlend::attributeText(*mode)), mode);
        }
    }
    EXPECT_EQ(xml::effective<&AdjustBlend::amount>(readText<AdjustBlend>(R"(<adjust-blend amount="lots"/>)")),
              1.0);
}

TEST(VideoAdjustmentsTest, ConformAndCornersFollowTheirDefaults) {
    EXPECT_EQ(writeText(readText<AdjustConform>(R"(<adjust-conform type="fill"/>)")),
              R"(<adjust-conform type="fill"/>)");
    EXPECT_EQ(writeText(readText<AdjustConform>(R"(<adjust-conform type="fit"/>)")), "<adjust-conform/>");
    EXPECT_EQ(AdjustConform{}, AdjustConform{.type = AdjustConform::ConformType::fit});
    EXPECT_EQ(std::hash<AdjustConform>{}(AdjustConform{}),
              std::hash<AdjustConform>{}(AdjustConform{.type = AdjustConform::ConformType::fit}));
    EXPECT_EQ(
        errorOf([] { readText<AdjustConform>(R"(<adjust-conform type="Fill"/>)"); }),
        R"(invalid attribute named "type" with value of "Fill": invalid value of "Fill" because it is not a )"
        R"(recognised value for Cutlane.AdjustConform.ConformType))");

    EXPECT_EQ(writeText(AdjustCorners{}), "<adjust-corners/>");
    EXPECT_EQ(writeText(AdjustCorners{.topRight = Point2D{1, 2}}), R"(<adjust-corners topRight="1 2"/>)");
    EXPECT_EQ(writeText(AdjustCorners{.botLeft = Point2D{1, 1},
                                      .topLeft = Point2D{2, 2},
                                      .topRight = Point2D{3, 3},
                                      .botRight = Point2D{4, 4},
                                      .enabled = false}),
              R"(<adjust-corners botLeft="1 1" topLeft="2 2" topRight="3 3" botRight="4 4" enabled="0"/>)");
}

// ---- Stabilization and rolling shutter ------------------------------------------------------------------

TEST(VideoAdjustmentsTest, StabilizationExistsInTheVersionsOfItsType) {
    EXPECT_EQ(writeText(AdjustRollingShutter{}), "<adjust-rollingShutter/>");
    const AdjustRollingShutter shutter{.enabled = false, .amount = AdjustRollingShutter::Amount::extraHigh};
    EXPECT_EQ(writeText(shutter, V::v1_10), R"(<adjust-rollingShutter enabled="0" amount="extraHigh"/>)");
    EXPECT_EQ(writeText(shutter, V::v1_9), R"(<adjust-rollingShutter amount="extraHigh"/>)");

    EXPECT_TRUE(xml::effective<&AdjustStabilization::enabled>(
        readText<AdjustStabilization>(R"(<adjust-stabilization enabled="0"/>)", V::v1_9)));
    EXPECT_FALSE(xml::effective<&AdjustStabilization::enabled>(
        readText<AdjustStabilization>(R"(<adjust-stabilization enabled="0"/>)", V::v1_10)));
    EXPECT_EQ(writeText(AdjustStabilization{}), "<adjust-stabilization/>");
    const AdjustStabilization automatic{.type = AdjustStabilization::StabilizationType::automatic};
    EXPECT_EQ(writeText(automatic), R"(<adjust-stabilization type="automatic"/>)");
    EXPECT_EQ(automatic, AdjustStabilization{});
    EXPECT_EQ(std::hash<AdjustStabilization>{}(automatic),
              std::hash<AdjustStabilization>{}(AdjustStabilization{}));
    EXPECT_EQ(
        writeText(AdjustStabilization{.type = AdjustStabilization::StabilizationType::smoothCam,
                                      .params = std::vector<Param>{Param{.name = "a"}, Param{.name = "b"}}}),
        R"(<adjust-stabilization type="smoothCam"><param name="a"/><param name="b"/></adjust-stabilization>)");

    const AdjustStabilization alignment{.type = AdjustStabilization::StabilizationType::alignment360};
    EXPECT_EQ(writeText(alignment, V::v1_9), R"(<adjust-stabilization type="alignment-360"/>)");
    EXPECT_EQ(writeText(alignment, V::v1_8), "");
    EXPECT_EQ(writeText(alignment, V::v1_10), "");
    EXPECT_EQ(readText<AdjustStabilization>(R"(<adjust-stabilization type="alignment-360"/>)", V::v1_9),
              alignment);
    EXPECT_EQ(errorOf([] {
                  readText<AdjustStabilization>(R"(<adjust-stabilization type="alignment-360"/>)", V::v1_10);
              }),
              R"(invalid value of "type" because it is not supported in version 1.10)");
    EXPECT_EQ(
        errorOf(
            [] { readText<AdjustStabilization>(R"(<adjust-stabilization type="Automatic"/>)", V::v1_9); }),
        R"(invalid attribute named "type" with value of "Automatic": invalid value of "Automatic" because it )"
        R"(is not a recognised value for Cutlane.AdjustStabilization.StabilizationType))");

    // Inside a group the other adjustments around a left-out stabilization are still written.
    const AdjustVideo group{
        .blend = AdjustBlend{}, .stabilization = alignment, .rollingShutter = AdjustRollingShutter{}};
    EXPECT_EQ(writeGroup(group, V::v1_10), "<holder><adjust-blend/><adjust-rollingShutter/></holder>");
    EXPECT_EQ(
        writeGroup(group, V::v1_9),
        R"(<holder><adjust-blend/><adjust-stabilization type="alignment-360"/><adjust-rollingShutter/></holder>)");
}

// ---- Colour conform, orientation, reorientation, stereo, cinematic ----------------------------------------

TEST(VideoAdjustmentsTest, ColourConformOrientationStereoAndCinematicWriteByTheirOutputRules) {
    EXPECT_EQ(writeText(AdjustColorConform{.enabled = true,
                                           .autoOrManual = AdjustColorConform::AutoOrManual::automatic,
                                           .conformType = AdjustColorConform::ConformType::none,
                                           .peakNitsOfPQSource = 1000,
                                           .peakNitsOfSDRToPQSource = 203}),
              R"(<adjust-colorConform enabled="1" conformType="conformNone" peakNitsOfPQSource="1000" )"
              R"(peakNitsOfSDRToPQSource="203"/>)");
    const std::string peaksOnly =
        R"(<adjust-colorConform peakNitsOfPQSource="1000" peakNitsOfSDRToPQSource="100"/>)";
    const auto conform = readText<AdjustColorConform>(peaksOnly);
    EXPECT_EQ(writeText(conform), peaksOnly);
    EXPECT_EQ(xml::effective<&AdjustColorConform::conformType>(conform),
              AdjustColorConform::ConformType::none);
    EXPECT_EQ(
        readText<AdjustColorConform>(
            R"(<adjust-colorConform conformType="conformSDRtoHLG75" peakNitsOfPQSource="1" peakNitsOfSDRToPQSource="1"/>)")
            .conformType,
        AdjustColorConform::ConformType::sdrToHlg75);
    EXPECT_EQ(
        errorOf([] { readText<AdjustColorConform>(R"(<adjust-colorConform peakNitsOfPQSource="1000"/>)"); }),
        R"(unitialized Double attribute named "peakNitsOfSDRToPQSource")");
    EXPECT_EQ(errorOf([] { writeText(AdjustColorConform{}); }),
              R"(invalid attribute named "peakNitsOfPQSource" with value of <nil>)");
    EXPECT_NE(
        errorOf([] {
            readText<AdjustColorConform>(
                R"(<adjust-colorConform conformType="conformsdrtohlg75" peakNitsOfPQSource="1" peakNitsOfSDRToPQSource="1"/>)");
        }),
        "no error");

    const AdjustOrientation planet{.mapping = AdjustOrientation::Mapping::tinyPlanet};
    EXPECT_EQ(writeText(planet, V::v1_9), R"(<adjust-orientation mapping="tinyPlanet"/>)");
    EXPECT_EQ(writeText(planet, V::v1_8), "<adjust-orientation/>");
    EXPECT_EQ(xml::effective<&AdjustOrientation::mapping>(
                  readText<AdjustOrientation>(R"(<adjust-orientation mapping="tinyPlanet"/>)", V::v1_8)),
              AdjustOrientation::Mapping::normal);
    EXPECT_EQ(writeText(AdjustOrientation{.tilt = 0, .pan = 0, .roll = 0}), "<adjust-orientation/>");

    EXPECT_EQ(readText<AdjustReorient>(R"(<adjust-reorient convergence="2"/>)").convergence, 2);
    EXPECT_EQ(writeText(readText<AdjustReorient>(R"(<adjust-reorient convergence="2.5"/>)")),
              "<adjust-reorient/>");

    EXPECT_EQ(writeText(AdjustStereo3D{}), "<adjust-stereo-3D/>");
    EXPECT_EQ(writeText(AdjustStereo3D{
                  .enabled = true, .convergenceAngle = 1.5, .autoScale = false, .swapEyes = true}),
              R"(<adjust-stereo-3D enabled="1" convergence="1.5" autoScale="0" swapEyes="1"/>)");
    EXPECT_EQ(AdjustStereo3D{}, AdjustStereo3D{.enabled = true});

    AdjustCinematic cinematic;
    EXPECT_EQ(writeText(cinematic), "<adjust-cinematic/>");
    cinematic.enabled = false;
    cinematic.dataLocator = "r3";
    EXPECT_EQ(writeText(cinematic), R"(<adjust-cinematic enabled="0" dataLocator="r3"/>)");
    cinematic.enabled = true;
    EXPECT_EQ(writeText(cinematic), R"(<adjust-cinematic dataLocator="r3"/>)");

    EXPECT_FALSE(xml::matches<AdjustColorConform>(xml::Document::parse("<adjust-colorconform/>").root()));
    EXPECT_FALSE(xml::matches<AdjustStereo3D>(xml::Document::parse("<adjust-stereo-3d/>").root()));
    EXPECT_NE(errorOf([] {
                  readText<AdjustCinematic>("<adjust-cinematic><data/></adjust-cinematic>");
              }).find("it wasn't expected at index 0"),
              std::string::npos);
}

// ---- Object tracking
// ----------------------------------------------------------------------------------------

TEST(VideoAdjustmentsTest, TrackerHoldsAtLeastOneShape) {
    EXPECT_EQ(writeText(TrackingShape{.id = "t1"}), R"(<tracking-shape id="t1"/>)");
    EXPECT_EQ(
        writeText(TrackingShape{.id = "t1",
                                .name = "Face",
                                .offsetEnabled = true,
                                .analysisMethod = TrackingShape::AnalysisMethod::pointCloud,
                                .dataLocator = "r3"}),
        R"(<tracking-shape id="t1" name="Face" offsetEnabled="1" analysisMethod="pointCloud" dataLocator="r3"/>)");
    EXPECT_EQ(writeText(ObjectTracker::of({TrackingShape{.id = "t1"}})),
              R"(<object-tracker><tracking-shape id="t1"/></object-tracker>)");
    EXPECT_EQ(errorOf([] { ObjectTracker::of({}); }), "expected at least 1 of tracking-shape but matched 0");

    const std::string three =
        R"(<object-tracker><tracking-shape id="c"/><tracking-shape id="a"/><tracking-shape id="b"/></object-tracker>)";
    EXPECT_EQ(writeText(readText<ObjectTracker>(three)), three);
    EXPECT_EQ(errorOf([] { readText<ObjectTracker>("<object-tracker/>"); }),
              R"(minimum children with the name "tracking-shape" is 1, but actually has 0)");
    EXPECT_EQ(ObjectTracker{}, ObjectTracker{});
    EXPECT_FALSE(ObjectTracker{} == ObjectTracker{.trackingShapes = std::vector<TrackingShape>{}});
    EXPECT_EQ(errorOf([] { writeText(ObjectTracker{.trackingShapes = std::vector<TrackingShape>{}}); }),
              "expected at least 1 elements but actually had 0");
    EXPECT_EQ(errorOf([] { readText<TrackingShape>(R"(<tracking-shape name="x"/>)"); }),
              R"(unitialized ID attribute named "id")");
}

// ---- Groups
// -------------------------------------------------------------------------------------------------

TEST(VideoAdjustmentsTest, GroupsFollowTheOrderOfApplesDtd) {
    // The cinematic adjustment stands before the colour conform in both groups, and before volume and pan.
    const std::string ordered =
        R"(<holder><adjust-crop mode="crop"/><adjust-transform/><adjust-cinematic/>)"
        R"(<adjust-colorConform peakNitsOfPQSource="1" peakNitsOfSDRToPQSource="1"/></holder>)";
    const auto av = readGroup<AdjustAudioVideo>(ordered, V::v1_11);
    EXPECT_TRUE(av.crop && av.transform && av.cinematic && av.colorConform);
    EXPECT_EQ(writeGroup(av, V::v1_11), ordered);
    const auto video = readGroup<AdjustVideo>(ordered, V::v1_11);
    EXPECT_EQ(writeGroup(video, V::v1_11), ordered);

    for (const std::string bad :
         {R"(<holder><adjust-transform/><adjust-crop mode="crop"/></holder>)",
          R"(<holder><adjust-colorConform peakNitsOfPQSource="1" peakNitsOfSDRToPQSource="1"/>)"
          R"(<adjust-cinematic/></holder>)",
          R"(<holder><adjust-blend/><adjust-blend/></holder>)"}) {
        EXPECT_NE(errorOf([&] { readGroup<AdjustAudioVideo>(bad, V::v1_14); }).find("it wasn't expected"),
                  std::string::npos)
            << bad;
    }
    // Volume and pan come last in the audio-video group.
    const std::string withSound =
        R"(<holder><adjust-cinematic/><adjust-volume amount="-3dB"/><adjust-panner/></holder>)";
    EXPECT_EQ(writeGroup(readGroup<AdjustAudioVideo>(withSound, V::v1_10), V::v1_10), withSound);
    EXPECT_NE(errorOf([] {
                  readGroup<AdjustAudioVideo>(
                      R"(<holder><adjust-volume/><adjust-panner/><adjust-cinematic/></holder>)", V::v1_14);
              }).find("it wasn't expected at index 2"),
              std::string::npos);

    // A slot the document's version lacks is not expected there.
    EXPECT_NE(
        errorOf([&] { readGroup<AdjustVideo>(ordered, V::v1_10); }).find("it wasn't expected at index 3"),
        std::string::npos);
}

TEST(VideoAdjustmentsTest, GroupSlotsExistFromTheirVersions) {
    const AdjustVideo all{
        .objectTracker = ObjectTracker::of({TrackingShape{.id = "t1"}}),
        .transform360 = AdjustTransform360{.coordinates = CoordinateType::spherical},
        .reorient = AdjustReorient{},
        .orientation = AdjustOrientation{},
        .cinematic = AdjustCinematic{},
        .colorConform = AdjustColorConform{.peakNitsOfPQSource = 1, .peakNitsOfSDRToPQSource = 1},
        .stereo3D = AdjustStereo3D{}};
    struct Row {
        FCPXMLVersion version;
        std::vector<std::string> present;
    };
    const std::vector<Row> rows = {
        {V::v1_6, {}},
        {V::v1_7, {"adjust-360-transform", "adjust-reorient", "adjust-orientation"}},
        {V::v1_10,
         {"object-tracker", "adjust-360-transform", "adjust-reorient", "adjust-orientation",
          "adjust-cinematic"}},
        {V::v1_11,
         {"object-tracker", "adjust-360-transform", "adjust-reorient", "adjust-orientation",
          "adjust-cinematic", "adjust-colorConform"}},
        {V::v1_13,
         {"object-tracker", "adjust-360-transform", "adjust-reorient", "adjust-orientation",
          "adjust-cinematic", "adjust-colorConform", "adjust-stereo-3D"}},
    };
    for (const auto& row : rows) {
        const xml::Document doc = xml::Document::parse(writeGroup(all, row.version));
        std::vector<std::string> names;
        for (xml::Node child : doc.root().childElements()) names.push_back(*child.name());
        EXPECT_EQ(names, row.present) << version::rawValue(row.version);
    }
    EXPECT_EQ(writeGroup(AdjustVideo{}, V::v1_14), "<holder/>");

    // The live-drawing group has no tracker, stabilization, rolling shutter, reorientation, orientation or
    // cinematic slot.
    EXPECT_NE(errorOf([] {
                  readGroup<AdjustLiveDrawing>("<holder><adjust-cinematic/></holder>", V::v1_14);
              }).find("it wasn't expected"),
              std::string::npos);
    const AdjustLiveDrawing drawing{
        .blend = AdjustBlend{},
        .colorConform = AdjustColorConform{.peakNitsOfPQSource = 1, .peakNitsOfSDRToPQSource = 1}};
    EXPECT_EQ(writeGroup(drawing, V::v1_10), "<holder><adjust-blend/></holder>");

    // Copies are values of their own.
    AdjustVideo copy = all;
    copy.blend = AdjustBlend{.amount = 0.5};
    EXPECT_FALSE(all.blend);
}

// ---- Masks and filter items
// ---------------------------------------------------------------------------------

FilterVideo correction(std::string ref) { return FilterVideo{.ref = IDREF<Effect>(ID(std::move(ref)))}; }

TEST(VideoAdjustmentsTest, MaskFiltersKeepTheirMasksAndCorrectionsInOrder) {
    const std::string text =
        R"(<filter-video-mask inverted="1"><mask-isolation><data key="effectData">x</data></mask-isolation>)"
        R"(<mask-shape name="Circle"><param name="Radius" value="3"/></mask-shape>)"
        R"(<filter-video ref="r1"/><filter-video ref="r2"/></filter-video-mask>)";
    const FilterVideoMask mask = readText<FilterVideoMask>(text);
    ASSERT_EQ(mask.masks->size(), 2u);
    EXPECT_TRUE(std::holds_alternative<MaskIsolation>((*mask.masks)[0]));
    EXPECT_TRUE(std::holds_alternative<MaskShape>((*mask.masks)[1]));
    EXPECT_EQ(mask.innerCorrection->ref, IDREF<Effect>("r1"));
    EXPECT_EQ(mask.outerCorrection->ref, IDREF<Effect>("r2"));
    EXPECT_EQ(writeText(mask), text);

    const FilterVideoMask single = readText<FilterVideoMask>(
        R"(<filter-video-mask><mask-shape/><filter-video ref="r1"/></filter-video-mask>)");
    EXPECT_FALSE(single.outerCorrection);
    EXPECT_EQ(writeText(single),
              R"(<filter-video-mask><mask-shape/><filter-video ref="r1"/></filter-video-mask>)");

    for (
        const std::string bad :
        {R"(<filter-video-mask><filter-video ref="r1"/></filter-video-mask>)",
         R"(<filter-video-mask><mask-shape/></filter-video-mask>)",
         R"(<filter-video-mask><mask-shape/><filter-video ref="r1"/><filter-video ref="r1"/><filter-video ref="r1"/></filter-video-mask>)",
         R"(<filter-video-mask><mask-shape/><filter-video ref="r1"/><mask-shape/></filter-video-mask>)"}) {
        EXPECT_NE(errorOf([&] { readText<FilterVideoMask>(bad); }), "no error") << bad;
    }
    EXPECT_EQ(errorOf([] { writeText(FilterVideoMask{.innerCorrection = correction("r1")}); }),
              "expected at least 1 elements but actually had 0");
    EXPECT_EQ(
        errorOf([] { writeText(FilterVideoMask{.masks = std::vector<FilterVideoMask::Mask>{MaskShape{}}}); }),
        R"(invalid value of "nil" because a required Element was not initialized)");
}

TEST(VideoAdjustmentsTest, MasksWriteBlendModesOnceSetAndTheirVersionedAttributes) {
    const MaskShape shape = readText<MaskShape>("<mask-shape/>");
    EXPECT_EQ(xml::effective<&MaskShape::blendMode>(shape), MaskBlendMode::add);
    EXPECT_EQ(writeText(shape), "<mask-shape/>");
    MaskShape addShape = shape;
    addShape.blendMode = MaskBlendMode::add;
    EXPECT_EQ(writeText(addShape), R"(<mask-shape blendMode="add"/>)");
    addShape.trackingShape = "t1";
    EXPECT_EQ(writeText(addShape, V::v1_9), R"(<mask-shape blendMode="add"/>)");
    EXPECT_EQ(writeText(addShape, V::v1_10), R"(<mask-shape blendMode="add" tracking="t1"/>)");

    EXPECT_EQ(xml::effective<&MaskIsolation::blendMode>(
                  readText<MaskIsolation>("<mask-isolation><data>x</data></mask-isolation>")),
              MaskBlendMode::multiply);
    const MaskIsolation hsl{.blendMode = MaskBlendMode::multiply,
                            .type = MaskIsolation::IsolationType::hsl,
                            .data = Data{.value = "x"}};
    EXPECT_EQ(writeText(hsl, V::v1_8),
              R"(<mask-isolation blendMode="multiply"><data>x</data></mask-isolation>)");
    EXPECT_EQ(writeText(hsl, V::v1_9),
              R"(<mask-isolation blendMode="multiply" type="HSL"><data>x</data></mask-isolation>)");
    MaskIsolation threeDee = hsl;
    threeDee.type = MaskIsolation::IsolationType::threeDee;
    EXPECT_EQ(writeText(threeDee, V::v1_9),
              R"(<mask-isolation blendMode="multiply"><data>x</data></mask-isolation>)");
    EXPECT_NE(errorOf([] { readText<MaskIsolation>("<mask-isolation/>"); }), "no error");
    EXPECT_NE(errorOf([] { readText<MaskShape>(R"(<mask-shape blendMode="Add"/>)"); }), "no error");
}

TEST(VideoAdjustmentsTest, FilterItemsReadEitherKindInAnyVersion) {
    for (FCPXMLVersion version : versions()) {
        const auto plain = readText<FilterVideoItem>(R"(<filter-video ref="r1"/>)", version);
        EXPECT_TRUE(std::holds_alternative<FilterVideo>(plain));
        const auto masked = readText<FilterVideoItem>(
            R"(<filter-video-mask><mask-shape/><filter-video ref="r1"/></filter-video-mask>)", version);
        EXPECT_TRUE(std::holds_alternative<FilterVideoMask>(masked));
    }
    EXPECT_EQ(errorOf([] { readText<FilterVideoItem>("<filter-audio/>"); }),
              R"(element with name "filter-audio" must match one of ["FilterVideo", "FilterVideoMask"])");
    EXPECT_EQ(xml::debugDescription(FilterVideoItem{FilterVideo{}}), "%video_filter_item");
}

// ---- Live drawing
// -------------------------------------------------------------------------------------------

TEST(VideoAdjustmentsTest, LiveDrawingsWriteWhatDiffersFromTheirDefaultsFrom111) {
    LiveDrawing drawing{.duration = Time(5, 1)};
    EXPECT_EQ(writeText(drawing), R"(<live-drawing duration="5s"/>)");
    EXPECT_EQ(writeText(drawing, V::v1_10), "");
    EXPECT_EQ(xml::effective<&LiveDrawing::start>(drawing), Time(0, 1));
    EXPECT_EQ(xml::effective<&LiveDrawing::role>(drawing), VideoRole::video());
    drawing.start = Time(0, 1);
    drawing.role = VideoRole::video();
    drawing.enabled = true;
    EXPECT_EQ(writeText(drawing), R"(<live-drawing duration="5s"/>)");
    drawing.start = Time(1, 2);
    drawing.role = VideoRole::titles();
    drawing.enabled = false;
    EXPECT_EQ(writeText(drawing), R"(<live-drawing start="1/2s" duration="5s" enabled="0" role="titles"/>)");

    drawing = LiveDrawing{
        .duration = Time(1, 1), .params = std::vector<Param>{Param{.name = "p"}}, .note = Note{"n"}};
    drawing.adjust.colorConform = AdjustColorConform{.peakNitsOfPQSource = 1, .peakNitsOfSDRToPQSource = 1};
    EXPECT_EQ(writeText(drawing),
              R"(<live-drawing duration="1s"><param name="p"/><note>n</note><adjust-colorConform )"
              R"(peakNitsOfPQSource="1" peakNitsOfSDRToPQSource="1"/></live-drawing>)");
    EXPECT_EQ(writeText(drawing, V::v1_11),
              R"(<live-drawing duration="1s"><param name="p"/><note>n</note><adjust-colorConform )"
              R"(peakNitsOfPQSource="1" peakNitsOfSDRToPQSource="1"/></live-drawing>)");
    EXPECT_NE(
        errorOf([] {
            readText<LiveDrawing>(R"(<live-drawing duration="1s"><note/><param name="p"/></live-drawing>)");
        }).find("it wasn't expected at index 1"),
        std::string::npos);
    EXPECT_NE(errorOf([] {
                  readText<LiveDrawing>(R"(<live-drawing duration="1s"><adjust-cinematic/></live-drawing>)");
              }).find("it wasn't expected at index 0"),
              std::string::npos);
    EXPECT_EQ(errorOf([] { readText<LiveDrawing>(R"(<live-drawing duration="soon"/>)"); }),
              R"(unitialized Time attribute named "duration")");
    EXPECT_EQ(errorOf([] { writeText(LiveDrawing{}); }),
              R"(invalid attribute named "duration" with value of <nil>)");
    // A lane or offset that is no number or time reads as no value and is not written back.
    EXPECT_EQ(writeText(readText<LiveDrawing>(R"(<live-drawing lane="x" offset="y" duration="1s"/>)")),
              R"(<live-drawing duration="1s"/>)");
}

}  // namespace
