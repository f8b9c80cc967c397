#pragma once

// Colour spaces named in attributes: the video colour space of a format ("1-1-1 (Rec. 709)"), the
// image colour space of an override (an ICC profile name), and the render colour space that 1.6
// documents record on sequences and multicams.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cutlane/model/RawValue.h"

namespace cutlane {

// A code triple of colour primaries, transfer characteristics and matrix coefficients ("1-1-1"), kept
// as text, with an optional display name. Equal and hashed by its printed text.
class VideoColorSpace {
public:
    static constexpr std::string_view typeName = "VideoColorSpace";

    VideoColorSpace() = default;
    explicit VideoColorSpace(std::string value, std::optional<std::string> name = std::nullopt)
        : value_(std::move(value)), name_(std::move(name)) {}

    static const VideoColorSpace rec601NTSC;
    static const VideoColorSpace rec601PAL;
    static const VideoColorSpace rec709;
    static const VideoColorSpace rec2020;
    static const VideoColorSpace rec2020PQ;
    static const VideoColorSpace rec2020HLG;

    const std::string& value() const { return value_; }
    const std::optional<std::string>& name() const { return name_; }

    // The whole text must be "<n>-<n>-<n>" optionally followed by " (<name>)"; nothing otherwise.
    static std::optional<VideoColorSpace> fromRawValue(std::string_view text);
    // "1-1-1 (Rec. 709)", or the value alone without a name.
    std::string rawValue() const;
    std::string description() const { return rawValue(); }

    // Attribute text: a text that does not fit fails with "it is not a recognised value for
    // Cutlane.VideoColorSpace".
    static std::optional<VideoColorSpace> fromAttributeValue(std::string_view text);
    std::string attributeValue() const { return rawValue(); }

    std::size_t hash() const;
    friend bool operator==(const VideoColorSpace& a, const VideoColorSpace& b) {
        return a.rawValue() == b.rawValue();
    }

private:
    std::string value_;
    std::optional<std::string> name_;
};

// An image colour space: any text, unchanged.
class ImageColorSpace {
public:
    static constexpr std::string_view typeName = "ImageColorSpace";

    ImageColorSpace() = default;
    explicit ImageColorSpace(std::string value) : value_(std::move(value)) {}

    static const ImageColorSpace sRGB;
    static const ImageColorSpace adobeRGB;

    const std::string& value() const { return value_; }
    const std::string& description() const { return value_; }

    static std::optional<ImageColorSpace> fromAttributeValue(std::string_view text) {
        return ImageColorSpace(std::string(text));
    }
    const std::string& attributeValue() const { return value_; }

    std::size_t hash() const;
    friend bool operator==(const ImageColorSpace&, const ImageColorSpace&) = default;

private:
    std::string value_;
};

enum class RenderColorSpace : std::uint8_t { rec601NTSC, rec601PAL, rec709, rec2020 };

template <>
struct RawValueTraits<RenderColorSpace> {
    static constexpr std::string_view typeName = "RenderColorSpace";
    static constexpr std::array<RawValueCase<RenderColorSpace>, 4> cases{{
        {RenderColorSpace::rec601NTSC, "Rec. 601 (NTSC)", "rec601NTSC"},
        {RenderColorSpace::rec601PAL, "Rec. 601 (PAL)", "rec601PAL"},
        {RenderColorSpace::rec709, "Rec. 709", "rec709"},
        {RenderColorSpace::rec2020, "Rec. 2020", "rec2020"},
    }};
};

}  // namespace cutlane
