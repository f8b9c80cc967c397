// The element name of every FCPXML element type, both ways: each type answers its name as its
// description, recognises exactly the elements of that name, and no two types share a name.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cutlane/model/AnalysisMarker.h"
#include "cutlane/model/AnchorItem.h"
#include "cutlane/model/Anchorable.h"
#include "cutlane/model/Asset.h"
#include "cutlane/model/AssetClip.h"
#include "cutlane/model/AssetOverrides.h"
#include "cutlane/model/Audio.h"
#include "cutlane/model/AudioChannelSource.h"
#include "cutlane/model/AudioRate.h"
#include "cutlane/model/AudioRoleSource.h"
#include "cutlane/model/Audition.h"
#include "cutlane/model/AuditionItem.h"
#include "cutlane/model/Bookmark.h"
#include "cutlane/model/Caption.h"
#include "cutlane/model/ChapterMarker.h"
#include "cutlane/model/ChildQuantity.h"
#include "cutlane/model/Clip.h"
#include "cutlane/model/ClipAttrs.h"
#include "cutlane/model/ClipItem.h"
#include "cutlane/model/CollectionFolder.h"
#include "cutlane/model/ColorSpace.h"
#include "cutlane/model/ConformRate.h"
#include "cutlane/model/ContentRule.h"
#include "cutlane/model/DateTime.h"
#include "cutlane/model/Decibels.h"
#include "cutlane/model/Effect.h"
#include "cutlane/model/FCPXML.h"
#include "cutlane/model/FCPXMLVersion.h"
#include "cutlane/model/Fade.h"
#include "cutlane/model/FilterAudio.h"
#include "cutlane/model/FilterVideo.h"
#include "cutlane/model/Format.h"
#include "cutlane/model/FrameRate.h"
#include "cutlane/model/Gap.h"
#include "cutlane/model/Hertz.h"
#include "cutlane/model/HiddenClipMarker.h"
#include "cutlane/model/ID.h"
#include "cutlane/model/ImportOptions.h"
#include "cutlane/model/ItemConversion.h"
#include "cutlane/model/Keyframe.h"
#include "cutlane/model/Keyword.h"
#include "cutlane/model/Library.h"
#include "cutlane/model/LiveDrawing.h"
#include "cutlane/model/Locator.h"
#include "cutlane/model/MCClip.h"
#include "cutlane/model/Marker.h"
#include "cutlane/model/MarkerItem.h"
#include "cutlane/model/Media.h"
#include "cutlane/model/MediaRep.h"
#include "cutlane/model/Metadata.h"
#include "cutlane/model/Multicam.h"
#include "cutlane/model/Mute.h"
#include "cutlane/model/Note.h"
#include "cutlane/model/OutputChannel.h"
#include "cutlane/model/Param.h"
#include "cutlane/model/Point2D.h"
#include "cutlane/model/Project.h"
#include "cutlane/model/Rating.h"
#include "cutlane/model/RawValue.h"
#include "cutlane/model/RefClip.h"
#include "cutlane/model/Registry.h"
#include "cutlane/model/ResourceReference.h"
#include "cutlane/model/Resources.h"
#include "cutlane/model/Role.h"
#include "cutlane/model/Sequence.h"
#include "cutlane/model/ShotType.h"
#include "cutlane/model/Spine.h"
#include "cutlane/model/SpineItem.h"
#include "cutlane/model/StabilizationType.h"
#include "cutlane/model/SyncClip.h"
#include "cutlane/model/SyncClipItem.h"
#include "cutlane/model/SyncSource.h"
#include "cutlane/model/Text.h"
#include "cutlane/model/TextContent.h"
#include "cutlane/model/TextStyle.h"
#include "cutlane/model/Time.h"
#include "cutlane/model/TimeMap.h"
#include "cutlane/model/Timecode.h"
#include "cutlane/model/TimingParams.h"
#include "cutlane/model/Title.h"
#include "cutlane/model/Transition.h"
#include "cutlane/model/Video.h"
#include "cutlane/model/VideoFilterItem.h"
#include "cutlane/model/VideoFormat.h"
#include "cutlane/model/adjust/AdjustAudio.h"
#include "cutlane/model/adjust/AdjustAudioVideo.h"
#include "cutlane/model/adjust/AdjustLiveDrawing.h"
#include "cutlane/model/adjust/AdjustVideo.h"
#include "cutlane/model/adjust/EnhancedParamsAudio.h"
#include "cutlane/model/adjust/IntrinsicParamsVideo.h"
#include "cutlane/model/adjust/audio/AdjustEQ.h"
#include "cutlane/model/adjust/audio/AdjustHumReduction.h"
#include "cutlane/model/adjust/audio/AdjustLoudness.h"
#include "cutlane/model/adjust/audio/AdjustNoiseReduction.h"
#include "cutlane/model/adjust/audio/AdjustPanner.h"
#include "cutlane/model/adjust/audio/AdjustVoiceIsolation.h"
#include "cutlane/model/adjust/audio/AdjustVolume.h"
#include "cutlane/model/adjust/video/AdjustBlend.h"
#include "cutlane/model/adjust/video/AdjustColorConform.h"
#include "cutlane/model/adjust/video/AdjustConform.h"
#include "cutlane/model/adjust/video/AdjustCorners.h"
#include "cutlane/model/adjust/video/AdjustCrop.h"
#include "cutlane/model/adjust/video/AdjustOrientation.h"
#include "cutlane/model/adjust/video/AdjustStabilization.h"
#include "cutlane/model/adjust/video/AdjustStereo3D.h"
#include "cutlane/model/adjust/video/AdjustTransform.h"
#include "cutlane/model/adjust/video/AdjustTransform360.h"
#include "cutlane/model/adjust/video/ObjectTracker.h"
#include "cutlane/model/adjust/video/TrackingShape.h"
#include "cutlane/model/masks/FilterVideoMask.h"
#include "cutlane/model/masks/MaskBlendMode.h"
#include "cutlane/model/masks/MaskIsolation.h"
#include "cutlane/model/masks/MaskShape.h"
#include "cutlane/model/smartcollection/MatchPropertyRules.h"
#include "cutlane/model/smartcollection/MatchRules.h"
#include "cutlane/model/smartcollection/SmartCollection.h"
#include "cutlane/xml/Mapping.h"
#include "cutlane/xml/XmlNode.h"

namespace cutlane {
namespace {

struct NamedType {
    std::string_view elementName;
    std::string_view typeName;
    std::string_view declaredName;  // the type's own elementName
    std::string_view declaredType;  // the type's own typeName
    std::string_view description;
    bool (*matches)(xml::Node);
};

template <class T>
NamedType row(std::string_view elementName, std::string_view typeName) {
    return {elementName, typeName, T::elementName, T::typeName, xml::description<T>(), &xml::matches<T>};
}

// Every element type of the library, sorted by element name.
const std::vector<NamedType>& allNamedTypes() {
    static const std::vector<NamedType> table = {
        row<AdjustTransform360>("adjust-360-transform", "AdjustTransform360"),
        row<AdjustEQ>("adjust-EQ", "AdjustEQ"),
        row<AdjustBlend>("adjust-blend", "AdjustBlend"),
        row<AdjustCinematic>("adjust-cinematic", "AdjustCinematic"),
        row<AdjustColorConform>("adjust-colorConform", "AdjustColorConform"),
        row<AdjustConform>("adjust-conform", "AdjustConform"),
        row<AdjustCorners>("adjust-corners", "AdjustCorners"),
        row<AdjustCrop>("adjust-crop", "AdjustCrop"),
        row<AdjustHumReduction>("adjust-humReduction", "AdjustHumReduction"),
        row<AdjustLoudness>("adjust-loudness", "AdjustLoudness"),
        row<AdjustMatchEQ>("adjust-matchEQ", "AdjustMatchEQ"),
        row<AdjustNoiseReduction>("adjust-noiseReduction", "AdjustNoiseReduction"),
        row<AdjustOrientation>("adjust-orientation", "AdjustOrientation"),
        row<AdjustPanner>("adjust-panner", "AdjustPanner"),
        row<AdjustReorient>("adjust-reorient", "AdjustReorient"),
        row<AdjustRollingShutter>("adjust-rollingShutter", "AdjustRollingShutter"),
        row<AdjustStabilization>("adjust-stabilization", "AdjustStabilization"),
        row<AdjustStereo3D>("adjust-stereo-3D", "AdjustStereo3D"),
        row<AdjustTransform>("adjust-transform", "AdjustTransform"),
        row<AdjustVoiceIsolation>("adjust-voiceIsolation", "AdjustVoiceIsolation"),
        row<AdjustVolume>("adjust-volume", "AdjustVolume"),
        row<AnalysisMarker>("analysis-marker", "AnalysisMarker"),
        row<MetadataArray>("array", "MetadataArray"),
        row<Asset>("asset", "Asset"),
        row<AssetClip>("asset-clip", "AssetClip"),
        row<Audio>("audio", "Audio"),
        row<AudioChannelSource>("audio-channel-source", "AudioChannelSource"),
        row<AudioRoleSource>("audio-role-source", "AudioRoleSource"),
        row<Audition>("audition", "Audition"),
        row<Bookmark>("bookmark", "Bookmark"),
        row<Caption>("caption", "Caption"),
        row<ChapterMarker>("chapter-marker", "ChapterMarker"),
        row<Clip>("clip", "Clip"),
        row<CollectionFolder>("collection-folder", "CollectionFolder"),
        row<ConformRate>("conform-rate", "ConformRate"),
        row<CropRect>("crop-rect", "CropRect"),
        row<Data>("data", "Data"),
        row<Effect>("effect", "Effect"),
        row<Event>("event", "Event"),
        row<FadeIn>("fadeIn", "FadeIn"),
        row<FadeOut>("fadeOut", "FadeOut"),
        row<FilterAudio>("filter-audio", "FilterAudio"),
        row<FilterVideo>("filter-video", "FilterVideo"),
        row<FilterVideoMask>("filter-video-mask", "FilterVideoMask"),
        row<Format>("format", "Format"),
        row<Gap>("gap", "Gap"),
        row<HiddenClipMarker>("hidden-clip-marker", "HiddenClipMarker"),
        row<ImportOptions>("import-options", "ImportOptions"),
        row<Keyframe>("keyframe", "Keyframe"),
        row<KeyframeAnimation>("keyframeAnimation", "KeyframeAnimation"),
        row<Keyword>("keyword", "Keyword"),
        row<KeywordCollection>("keyword-collection", "KeywordCollection"),
        row<KeywordName>("keyword-name", "KeywordName"),
        row<Library>("library", "Library"),
        row<LiveDrawing>("live-drawing", "LiveDrawing"),
        row<Locator>("locator", "Locator"),
        row<Marker>("marker", "Marker"),
        row<MaskIsolation>("mask-isolation", "MaskIsolation"),
        row<MaskShape>("mask-shape", "MaskShape"),
        row<MatchAnalysisType>("match-analysis-type", "MatchAnalysisType"),
        row<MatchClip>("match-clip", "MatchClip"),
        row<MatchKeywords>("match-keywords", "MatchKeywords"),
        row<MatchMarkers>("match-markers", "MatchMarkers"),
        row<MatchMedia>("match-media", "MatchMedia"),
        row<MatchProperty>("match-property", "MatchProperty"),
        row<MatchRatings>("match-ratings", "MatchRatings"),
        row<MatchRepresentation>("match-representation", "MatchRepresentation"),
        row<MatchRoles>("match-roles", "MatchRoles"),
        row<MatchShot>("match-shot", "MatchShot"),
        row<MatchStabilization>("match-stabilization", "MatchStabilization"),
        row<MatchText>("match-text", "MatchText"),
        row<MatchTime>("match-time", "MatchTime"),
        row<MatchTimeRange>("match-timeRange", "MatchTimeRange"),
        row<MatchUsage>("match-usage", "MatchUsage"),
        row<MCAngle>("mc-angle", "MCAngle"),
        row<MCClip>("mc-clip", "MCClip"),
        row<MCSource>("mc-source", "MCSource"),
        row<MetadataItem>("md", "MetadataItem"),
        row<Media>("media", "Media"),
        row<MediaRep>("media-rep", "MediaRep"),
        row<Metadata>("metadata", "Metadata"),
        row<Multicam>("multicam", "Multicam"),
        row<Mute>("mute", "Mute"),
        row<Note>("note", "Note"),
        row<ObjectTracker>("object-tracker", "ObjectTracker"),
        row<ImportOption>("option", "ImportOption"),
        row<PanRect>("pan-rect", "PanRect"),
        row<Param>("param", "Param"),
        row<Project>("project", "Project"),
        row<Rating>("rating", "Rating"),
        row<RefClip>("ref-clip", "RefClip"),
        row<Reserved>("reserved", "Reserved"),
        row<Resources>("resources", "Resources"),
        row<MatchRole>("role", "MatchRole"),
        row<Sequence>("sequence", "Sequence"),
        row<ShotType>("shot-type", "ShotType"),
        row<SmartCollection>("smart-collection", "SmartCollection"),
        row<Spine>("spine", "Spine"),
        row<StabilizationType>("stabilization-type", "StabilizationType"),
        row<MetadataString>("string", "MetadataString"),
        row<SyncClip>("sync-clip", "SyncClip"),
        row<SyncSource>("sync-source", "SyncSource"),
        row<Text>("text", "Text"),
        row<TextStyle>("text-style", "TextStyle"),
        row<TextStyleDef>("text-style-def", "TextStyleDef"),
        row<TimeMap>("timeMap", "TimeMap"),
        row<Timept>("timept", "Timept"),
        row<Title>("title", "Title"),
        row<TrackingShape>("tracking-shape", "TrackingShape"),
        row<Transition>("transition", "Transition"),
        row<TrimRect>("trim-rect", "TrimRect"),
        row<Video>("video", "Video"),
    };
    return table;
}

TEST(ElementNamesTest, EveryElementTypeHasItsOwnName) {
    const auto& table = allNamedTypes();
    ASSERT_EQ(table.size(), 112u);
    std::set<std::string_view> names;
    for (const NamedType& t : table) {
        SCOPED_TRACE(std::string(t.typeName));
        EXPECT_EQ(t.declaredName, t.elementName);
        EXPECT_EQ(t.declaredType, t.typeName);
        EXPECT_EQ(t.description, t.elementName);
        EXPECT_TRUE(names.insert(t.elementName).second) << "a second type named " << t.elementName;
    }
}

TEST(ElementNamesTest, EachTypeMatchesOnlyElementsOfItsName) {
    const auto& table = allNamedTypes();
    // Every element name offered to every type: only the type's own name matches.
    std::vector<xml::Document> documents;
    for (const NamedType& t : table)
        documents.push_back(xml::Document::parse("<" + std::string(t.elementName) + "/>"));
    for (const NamedType& t : table) {
        for (std::size_t i = 0; i < table.size(); ++i) {
            EXPECT_EQ(t.matches(documents[i].root()), table[i].elementName == t.elementName)
                << t.typeName << " offered <" << table[i].elementName << ">";
        }
    }
    // Letter case counts, a namespace prefix is part of the name, and text or comments holding the name
    // are no element.
    for (const NamedType& t : table) {
        const std::string name(t.elementName);
        std::string upper = name;
        for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        const xml::Document doc = xml::Document::parse(R"(<r xmlns:x="urn:x"><)" + upper + "/><x:" + name +
                                                       "/>" + name + "<!--" + name + "--></r>");
        ASSERT_EQ(doc.root().children().size(), 4u);
        for (const xml::Node& node : doc.root().children()) EXPECT_FALSE(t.matches(node)) << t.typeName;
    }
}

}  // namespace
}  // namespace cutlane
