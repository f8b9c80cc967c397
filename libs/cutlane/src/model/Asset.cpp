#include "cutlane/model/Asset.h"

#include "cutlane/xml/Describe.h"

namespace cutlane {

const xml::Descriptor<Asset>& Asset::descriptor() {
    using R = AvailabilityRange;
    using V = FCPXMLVersion;
    static const auto table = xml::describe<Asset>(
        xml::attribute(&Asset::id, "id").required(), xml::attribute(&Asset::name, "name"),
        xml::attribute(&Asset::uid, "uid"),
        // Written whenever the earlier shape holds a file, also an empty one ("src" is required there).
        xml::attribute(&Asset::src, "src").output(xml::Output::always).versions(R::upTo(V::v1_8)),
        xml::attribute(&Asset::start, "start"), xml::attribute(&Asset::duration, "duration"),
        xml::attribute(&Asset::hasVideo, "hasVideo").defaultValue(false),
        xml::attribute(&Asset::format, "format"),
        xml::attribute(&Asset::hasAudio, "hasAudio").defaultValue(false),
        xml::attribute(&Asset::videoSources, "videoSources").versions(R::from(V::v1_9)),
        xml::attribute(&Asset::audioSources, "audioSources"),
        xml::attribute(&Asset::audioChannels, "audioChannels"),
        xml::attribute(&Asset::audioRate, "audioRate"),
        xml::attribute(&Asset::customLogOverride, "customLogOverride").versions(R::only(V::v1_6)),
        xml::attribute(&Asset::customLUTOverride, "customLUTOverride").versions(R::from(V::v1_7)),
        xml::attribute(&Asset::colorSpaceOverrideV16, "colorSpaceOverrideV16")
            .xmlName("colorSpaceOverride")
            .versions(R::only(V::v1_6)),
        xml::attribute(&Asset::colorSpaceOverride, "colorSpaceOverride").versions(R::from(V::v1_7)),
        xml::attribute(&Asset::projectionOverride, "projectionOverride").versions(R::from(V::v1_7)),
        xml::attribute(&Asset::stereoscopicOverride, "stereoscopicOverride").versions(R::from(V::v1_7)),
        xml::attribute(&Asset::auxVideoFlags, "auxVideoFlags").versions(R::from(V::v1_10)),
        xml::attribute(&Asset::heroEye, "heroEye").xmlName("heroEyeOverride").versions(R::from(V::v1_13)),
        xml::child(&Asset::bookmark, "bookmark").versions(R::upTo(V::v1_8)),
        xml::children(&Asset::mediaReps, "mediaReps", ChildQuantity::atLeast(1)).versions(R::from(V::v1_9)),
        xml::child(&Asset::metadata, "metadata"));
    return table;
}

const MediaRep* Asset::mediaRep(MediaRep::Kind kind) const {
    if (!mediaReps) return nullptr;
    for (const MediaRep& rep : *mediaReps) {
        if (rep.effectiveKind() == kind) return &rep;
    }
    return nullptr;
}

void Asset::afterInit(xml::Node, const XMLContext& context) {
    if (context.version == FCPXMLVersion::v1_6) {
        if (customLogOverride) customLUTOverride = LUTOverride::findLogOverride(*customLogOverride);
        if (colorSpaceOverrideV16) colorSpaceOverride = cutlane::colorSpaceOverride(*colorSpaceOverrideV16);
    }
    if (context.version <= FCPXMLVersion::v1_8) {
        // The file the earlier shape names becomes the original representation.
        mediaReps = std::vector<MediaRep>{MediaRep{
            .kind = MediaRep::Kind::original, .sig = uid, .src = src.value_or(""), .bookmark = bookmark}};
        src.reset();
        bookmark.reset();
    }
}

void Asset::beforePrepare(const XMLContext& context) {
    if (context.version == FCPXMLVersion::v1_6) {
        if (customLUTOverride && customLUTOverride->asLog())
            customLogOverride = customLUTOverride->asLog()->name;
        if (colorSpaceOverride) colorSpaceOverrideV16 = cutlane::colorSpaceOverrideV16(*colorSpaceOverride);
    }
    if (context.version <= FCPXMLVersion::v1_8) {
        // The earlier shape requires a file: the first original representation gives it. Without one the
        // asset cannot be written, as in later versions without any representation.
        const MediaRep* original = mediaRep(MediaRep::Kind::original);
        if (!original) throw FCPXMLError::expectedElements(ChildQuantity::atLeast(1), 0);
        src = original->src.value_or("");
        bookmark = original->bookmark;
    }
}

}  // namespace cutlane
