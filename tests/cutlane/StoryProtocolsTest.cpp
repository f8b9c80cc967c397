// What groups of story elements and adjustment groups have in common: which types have lanes and
// offsets, clip attributes, retiming children, and which slots each adjustment group has. Code written
// against one of these works on the element's own members.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ElementTesting.h"
#include "cutlane/model/Anchorable.h"
#include "cutlane/model/AssetClip.h"
#include "cutlane/model/Audio.h"
#include "cutlane/model/Audition.h"
#include "cutlane/model/Caption.h"
#include "cutlane/model/Clip.h"
#include "cutlane/model/ClipAttrs.h"
#include "cutlane/model/Gap.h"
#include "cutlane/model/LiveDrawing.h"
#include "cutlane/model/MCClip.h"
#include "cutlane/model/RefClip.h"
#include "cutlane/model/Spine.h"
#include "cutlane/model/SyncClip.h"
#include "cutlane/model/TimingParams.h"
#include "cutlane/model/Title.h"
#include "cutlane/model/Transition.h"
#include "cutlane/model/Video.h"
#include "cutlane/model/adjust/AdjustAudio.h"
#include "cutlane/model/adjust/AdjustAudioVideo.h"
#include "cutlane/model/adjust/AdjustLiveDrawing.h"
#include "cutlane/model/adjust/AdjustVideo.h"
#include "cutlane/model/adjust/IntrinsicParamsVideo.h"

namespace cutlane {
namespace {

// Every type that has a lane and an offset, and the two story elements that have neither.
static_assert(Anchorable<AssetClip> && Anchorable<Audio> && Anchorable<Audition> && Anchorable<Caption> &&
              Anchorable<Clip> && Anchorable<LiveDrawing> && Anchorable<MCClip> && Anchorable<RefClip> &&
              Anchorable<Spine> && Anchorable<SyncClip> && Anchorable<Title> && Anchorable<Video>);
static_assert(!Anchorable<Gap> && !Anchorable<Transition>);

// Clip attributes: every clip kind but the asset clip must have a duration; the asset clip alone may
// lack one; no type is both.
static_assert(ClipAttrs<Audio> && ClipAttrs<Caption> && ClipAttrs<Clip> && ClipAttrs<LiveDrawing> &&
              ClipAttrs<MCClip> && ClipAttrs<RefClip> && ClipAttrs<SyncClip> && ClipAttrs<Title> &&
              ClipAttrs<Video>);
static_assert(ClipAttrsWithOptionalDuration<AssetClip> && !ClipAttrs<AssetClip>);
static_assert(!ClipAttrsWithOptionalDuration<Clip> && !ClipAttrsWithOptionalDuration<Title>);
static_assert(!ClipAttrs<Audition> && !ClipAttrs<Spine> && !ClipAttrs<Gap> && !ClipAttrs<Transition>);

// Exactly the seven clip kinds with a conform rate and a time map.
static_assert(TimingParams<AssetClip> && TimingParams<Audio> && TimingParams<Clip> && TimingParams<MCClip> &&
              TimingParams<RefClip> && TimingParams<SyncClip> && TimingParams<Video>);
static_assert(!TimingParams<Title> && !TimingParams<Caption> && !TimingParams<LiveDrawing> &&
              !TimingParams<Audition> && !TimingParams<Spine> && !TimingParams<Gap> &&
              !TimingParams<Transition>);

// Adjustment groups: the core video slots in all three, the intrinsic ones not in the live-drawing
// group; volume and pan in the audio-video group as in the audio groups.
static_assert(CoreParamsVideo<AdjustVideo> && CoreParamsVideo<AdjustAudioVideo> &&
              CoreParamsVideo<AdjustLiveDrawing>);
static_assert(IntrinsicParamsVideo<AdjustVideo> && IntrinsicParamsVideo<AdjustAudioVideo> &&
              !IntrinsicParamsVideo<AdjustLiveDrawing>);
static_assert(IntrinsicParamsAudio<AdjustAudioVideo> && IntrinsicParamsAudio<AdjustAudio> &&
              IntrinsicParamsAudio<AdjustAudioEnhanced>);
static_assert(!IntrinsicParamsAudio<AdjustVideo> && !IntrinsicParamsAudio<AdjustLiveDrawing> &&
              !CoreParamsVideo<AdjustAudio>);

// Generic code of the kind the concepts serve.
template <Anchorable T>
void anchor(T& element, std::optional<std::int64_t> lane, std::optional<Time> offset) {
    element.lane = lane;
    element.offset = std::move(offset);
}

template <class T>
requires ClipAttrs<T> || ClipAttrsWithOptionalDuration<T>
void trim(T& element, Time start, Time duration) {
    element.start = start;
    element.duration = duration;
}

template <TimingParams T>
void retime(T& element, FrameRate rate) {
    element.conformRate = ConformRate{.srcFrameRate = rate};
    element.timeMap.reset();
}

template <CoreParamsVideo G>
void fill(G& group) {
    group.conform = AdjustConform{.type = AdjustConform::ConformType::fill};
}

TEST(StoryProtocolsTest, AnEmptyLaneOrOffsetLeavesTheAttributeOut) {
    Spine spine{.name = "s"};
    anchor(spine, 2, Time(3, 1));
    EXPECT_EQ(test::writeText(spine), R"(<spine lane="2" offset="3s" name="s"/>)");
    anchor(spine, std::nullopt, Time(3, 1));
    EXPECT_EQ(test::writeText(spine), R"(<spine offset="3s" name="s"/>)");
    anchor(spine, std::nullopt, std::nullopt);
    EXPECT_EQ(test::writeText(spine), R"(<spine name="s"/>)");

    Title title{.ref = IDREF<Effect>("r1"), .duration = Time(5, 1)};
    anchor(title, -1, Time(1, 2));
    EXPECT_EQ(title.lane, -1);
    const Title back = test::readText<Title>(test::writeText(title));
    EXPECT_EQ(back.lane, -1);
    EXPECT_EQ(back.offset, Time(1, 2));
}

TEST(StoryProtocolsTest, ClipAttributesAndRetimingAreTheElementsOwn) {
    AssetClip assetClip{.ref = IDREF<Asset>("a1")};
    Clip clip{.duration = Time(9, 1)};
    trim(assetClip, Time(1, 1), Time(2, 1));
    trim(clip, Time(1, 1), Time(2, 1));
    EXPECT_EQ(assetClip.duration, Time(2, 1));
    EXPECT_EQ(clip.start, Time(1, 1));

    retime(assetClip, FrameRate::fps25);
    const std::string text = test::writeText(assetClip);
    EXPECT_EQ(
        text,
        R"(<asset-clip ref="a1" start="1s" duration="2s"><conform-rate srcFrameRate="25"/></asset-clip>)");
    EXPECT_EQ(test::readText<AssetClip>(text).conformRate, assetClip.conformRate);

    AdjustLiveDrawing drawing;
    AdjustAudioVideo audioVideo;
    fill(drawing);
    fill(audioVideo);
    EXPECT_EQ(drawing.conform, audioVideo.conform);
    EXPECT_EQ(audioVideo.conform->type, AdjustConform::ConformType::fill);
}

}  // namespace
}  // namespace cutlane
