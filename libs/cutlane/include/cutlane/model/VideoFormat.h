#pragma once

// The "name" attribute of a format: the identifier of a standard video format
// ("FFVideoFormat1080p2398"), kept as one text and never interpreted. Any text is a valid value; the
// named constants are the identifiers the library knows, fixed data that needs no initialisation.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cutlane/extensions/UnicodeText.h"

namespace cutlane {

class VideoFormat {
public:
    static constexpr std::string_view typeName = "VideoFormat";

    VideoFormat() = default;
    explicit VideoFormat(std::string value)
        : owned_(std::make_shared<const std::string>(std::move(value))), text_(*owned_) {}
    // Copies only: a moved-from value keeps its text too.
    VideoFormat(const VideoFormat&) = default;
    VideoFormat& operator=(const VideoFormat&) = default;

    static const VideoFormat FFVideoFormatRateUndefined;
    static const VideoFormat FFVideoFormat1080i50;
    static const VideoFormat FFVideoFormat1080i5994;
    static const VideoFormat FFVideoFormat1080p2398;
    static const VideoFormat FFVideoFormat1080p24;
    static const VideoFormat FFVideoFormat1080p25;
    static const VideoFormat FFVideoFormat1080p2997;
    static const VideoFormat FFVideoFormat1080p30;
    static const VideoFormat FFVideoFormat1080p50;
    static const VideoFormat FFVideoFormat1080p5994;
    static const VideoFormat FFVideoFormat1080p60;
    static const VideoFormat FFVideoFormat1280x1080i50;
    static const VideoFormat FFVideoFormat1280x1080i5994;
    static const VideoFormat FFVideoFormat1280x1080p2398;
    static const VideoFormat FFVideoFormat1280x1080p24;
    static const VideoFormat FFVideoFormat1280x1080p25;
    static const VideoFormat FFVideoFormat1280x1080p2997;
    static const VideoFormat FFVideoFormat1280x1080p30;
    static const VideoFormat FFVideoFormat1280x1080p50;
    static const VideoFormat FFVideoFormat1280x1080p5994;
    static const VideoFormat FFVideoFormat1280x1080p60;
    static const VideoFormat FFVideoFormat1440x1080i50;
    static const VideoFormat FFVideoFormat1440x1080i5994;
    static const VideoFormat FFVideoFormat1440x1080p2398;
    static const VideoFormat FFVideoFormat1440x1080p24;
    static const VideoFormat FFVideoFormat1440x1080p25;
    static const VideoFormat FFVideoFormat1440x1080p2997;
    static const VideoFormat FFVideoFormat1440x1080p30;
    static const VideoFormat FFVideoFormat1440x1080p50;
    static const VideoFormat FFVideoFormat1440x1080p5994;
    static const VideoFormat FFVideoFormat1440x1080p60;
    static const VideoFormat FFVideoFormat2048x1024p2398;
    static const VideoFormat FFVideoFormat2048x1024p24;
    static const VideoFormat FFVideoFormat2048x1024p25;
    static const VideoFormat FFVideoFormat2048x1024p2997;
    static const VideoFormat FFVideoFormat2048x1024p30;
    static const VideoFormat FFVideoFormat2048x1024p50;
    static const VideoFormat FFVideoFormat2048x1024p5994;
    static const VideoFormat FFVideoFormat2048x1024p60;
    static const VideoFormat FFVideoFormat2048x1080p2398;
    static const VideoFormat FFVideoFormat2048x1080p24;
    static const VideoFormat FFVideoFormat2048x1080p25;
    static const VideoFormat FFVideoFormat2048x1080p2997;
    static const VideoFormat FFVideoFormat2048x1080p30;
    static const VideoFormat FFVideoFormat2048x1080p50;
    static const VideoFormat FFVideoFormat2048x1080p5994;
    static const VideoFormat FFVideoFormat2048x1080p60;
    static const VideoFormat FFVideoFormat2048x1152p2398;
    static const VideoFormat FFVideoFormat2048x1152p24;
    static const VideoFormat FFVideoFormat2048x1152p25;
    static const VideoFormat FFVideoFormat2048x1152p2997;
    static const VideoFormat FFVideoFormat2048x1152p30;
    static const VideoFormat FFVideoFormat2048x1152p50;
    static const VideoFormat FFVideoFormat2048x1152p5994;
    static const VideoFormat FFVideoFormat2048x1152p60;
    static const VideoFormat FFVideoFormat2048x1536p2398;
    static const VideoFormat FFVideoFormat2048x1536p24;
    static const VideoFormat FFVideoFormat2048x1536p25;
    static const VideoFormat FFVideoFormat2048x1536p2997;
    static const VideoFormat FFVideoFormat2048x1536p30;
    static const VideoFormat FFVideoFormat2048x1536p50;
    static const VideoFormat FFVideoFormat2048x1536p5994;
    static const VideoFormat FFVideoFormat2048x1536p60;
    static const VideoFormat FFVideoFormat2048x1556p2398;
    static const VideoFormat FFVideoFormat2048x1556p24;
    static const VideoFormat FFVideoFormat2048x1556p25;
    static const VideoFormat FFVideoFormat2048x1556p2997;
    static const VideoFormat FFVideoFormat2048x1556p30;
    static const VideoFormat FFVideoFormat2048x1556p50;
    static const VideoFormat FFVideoFormat2048x1556p5994;
    static const VideoFormat FFVideoFormat2048x1556p60;
    static const VideoFormat FFVideoFormat3840x2160p2398;
    static const VideoFormat FFVideoFormat3840x2160p24;
    static const VideoFormat FFVideoFormat3840x2160p25;
    static const VideoFormat FFVideoFormat3840x2160p2997;
    static const VideoFormat FFVideoFormat3840x2160p30;
    static const VideoFormat FFVideoFormat3840x2160p50;
    static const VideoFormat FFVideoFormat3840x2160p5994;
    static const VideoFormat FFVideoFormat3840x2160p60;
    static const VideoFormat FFVideoFormat4096x2048p2398;
    static const VideoFormat FFVideoFormat4096x2048p24;
    static const VideoFormat FFVideoFormat4096x2048p25;
    static const VideoFormat FFVideoFormat4096x2048p2997;
    static const VideoFormat FFVideoFormat4096x2048p30;
    static const VideoFormat FFVideoFormat4096x2048p50;
    static const VideoFormat FFVideoFormat4096x2048p5994;
    static const VideoFormat FFVideoFormat4096x2048p60;
    static const VideoFormat FFVideoFormat4096x2160p2398;
    static const VideoFormat FFVideoFormat4096x2160p24;
    static const VideoFormat FFVideoFormat4096x2160p25;
    static const VideoFormat FFVideoFormat4096x2160p2997;
    static const VideoFormat FFVideoFormat4096x2160p30;
    static const VideoFormat FFVideoFormat4096x2160p50;
    static const VideoFormat FFVideoFormat4096x2160p5994;
    static const VideoFormat FFVideoFormat4096x2160p60;
    static const VideoFormat FFVideoFormat4096x2304p2398;
    static const VideoFormat FFVideoFormat4096x2304p24;
    static const VideoFormat FFVideoFormat4096x2304p25;
    static const VideoFormat FFVideoFormat4096x2304p2997;
    static const VideoFormat FFVideoFormat4096x2304p30;
    static const VideoFormat FFVideoFormat4096x2304p50;
    static const VideoFormat FFVideoFormat4096x2304p5994;
    static const VideoFormat FFVideoFormat4096x2304p60;
    static const VideoFormat FFVideoFormat4096x3112p2398;
    static const VideoFormat FFVideoFormat4096x3112p24;
    static const VideoFormat FFVideoFormat4096x3112p25;
    static const VideoFormat FFVideoFormat4096x3112p2997;
    static const VideoFormat FFVideoFormat4096x3112p30;
    static const VideoFormat FFVideoFormat4096x3112p50;
    static const VideoFormat FFVideoFormat4096x3112p5994;
    static const VideoFormat FFVideoFormat4096x3112p60;
    static const VideoFormat FFVideoFormat5120x2160p2398;
    static const VideoFormat FFVideoFormat5120x2160p24;
    static const VideoFormat FFVideoFormat5120x2160p25;
    static const VideoFormat FFVideoFormat5120x2160p2997;
    static const VideoFormat FFVideoFormat5120x2160p30;
    static const VideoFormat FFVideoFormat5120x2160p50;
    static const VideoFormat FFVideoFormat5120x2160p5994;
    static const VideoFormat FFVideoFormat5120x2160p60;
    static const VideoFormat FFVideoFormat5120x2560p2398;
    static const VideoFormat FFVideoFormat5120x2560p24;
    static const VideoFormat FFVideoFormat5120x2560p25;
    static const VideoFormat FFVideoFormat5120x2560p2997;
    static const VideoFormat FFVideoFormat5120x2560p30;
    static const VideoFormat FFVideoFormat5120x2560p50;
    static const VideoFormat FFVideoFormat5120x2560p5994;
    static const VideoFormat FFVideoFormat5120x2560p60;
    static const VideoFormat FFVideoFormat5120x2700p2398;
    static const VideoFormat FFVideoFormat5120x2700p24;
    static const VideoFormat FFVideoFormat5120x2700p25;
    static const VideoFormat FFVideoFormat5120x2700p2997;
    static const VideoFormat FFVideoFormat5120x2700p30;
    static const VideoFormat FFVideoFormat5120x2700p50;
    static const VideoFormat FFVideoFormat5120x2700p5994;
    static const VideoFormat FFVideoFormat5120x2700p60;
    static const VideoFormat FFVideoFormat5760x2880p2398;
    static const VideoFormat FFVideoFormat5760x2880p24;
    static const VideoFormat FFVideoFormat5760x2880p25;
    static const VideoFormat FFVideoFormat5760x2880p2997;
    static const VideoFormat FFVideoFormat5760x2880p30;
    static const VideoFormat FFVideoFormat5760x2880p50;
    static const VideoFormat FFVideoFormat5760x2880p5994;
    static const VideoFormat FFVideoFormat5760x2880p60;
    static const VideoFormat FFVideoFormat640x360p2997;
    static const VideoFormat FFVideoFormat640x480p2398;
    static const VideoFormat FFVideoFormat640x480p24;
    static const VideoFormat FFVideoFormat640x480p25;
    static const VideoFormat FFVideoFormat640x480p2997;
    static const VideoFormat FFVideoFormat640x480p30;
    static const VideoFormat FFVideoFormat720p2398;
    static const VideoFormat FFVideoFormat720p24;
    static const VideoFormat FFVideoFormat720p25;
    static const VideoFormat FFVideoFormat720p2997;
    static const VideoFormat FFVideoFormat720p30;
    static const VideoFormat FFVideoFormat720p50;
    static const VideoFormat FFVideoFormat720p5994;
    static const VideoFormat FFVideoFormat720p60;
    static const VideoFormat FFVideoFormat720x486i5994;
    static const VideoFormat FFVideoFormat720x486i5994_16x9;
    static const VideoFormat FFVideoFormat720x486p2398;
    static const VideoFormat FFVideoFormat720x486p2398_16x9;
    static const VideoFormat FFVideoFormat720x486p2997;
    static const VideoFormat FFVideoFormat720x486p2997_16x9;
    static const VideoFormat FFVideoFormat720x576i50;
    static const VideoFormat FFVideoFormat720x576i50_16x9;
    static const VideoFormat FFVideoFormat720x576p25;
    static const VideoFormat FFVideoFormat720x576p25_16x9;
    static const VideoFormat FFVideoFormat7680x3840p2398;
    static const VideoFormat FFVideoFormat7680x3840p24;
    static const VideoFormat FFVideoFormat7680x3840p25;
    static const VideoFormat FFVideoFormat7680x3840p2997;
    static const VideoFormat FFVideoFormat7680x3840p30;
    static const VideoFormat FFVideoFormat7680x3840p50;
    static const VideoFormat FFVideoFormat7680x3840p5994;
    static const VideoFormat FFVideoFormat7680x3840p60;
    static const VideoFormat FFVideoFormat7680x4320p2398;
    static const VideoFormat FFVideoFormat7680x4320p24;
    static const VideoFormat FFVideoFormat7680x4320p25;
    static const VideoFormat FFVideoFormat7680x4320p2997;
    static const VideoFormat FFVideoFormat7680x4320p30;
    static const VideoFormat FFVideoFormat7680x4320p50;
    static const VideoFormat FFVideoFormat7680x4320p5994;
    static const VideoFormat FFVideoFormat7680x4320p60;
    static const VideoFormat FFVideoFormat8192x4320p2398;
    static const VideoFormat FFVideoFormat8192x4320p24;
    static const VideoFormat FFVideoFormat8192x4320p25;
    static const VideoFormat FFVideoFormat8192x4320p2997;
    static const VideoFormat FFVideoFormat8192x4320p30;
    static const VideoFormat FFVideoFormat8192x4320p50;
    static const VideoFormat FFVideoFormat8192x4320p5994;
    static const VideoFormat FFVideoFormat8192x4320p60;
    static const VideoFormat FFVideoFormat960x540p2398;
    static const VideoFormat FFVideoFormat960x540p24;
    static const VideoFormat FFVideoFormat960x540p25;
    static const VideoFormat FFVideoFormat960x540p2997;
    static const VideoFormat FFVideoFormat960x540p30;
    static const VideoFormat FFVideoFormat960x720p2398;
    static const VideoFormat FFVideoFormat960x720p24;
    static const VideoFormat FFVideoFormat960x720p25;
    static const VideoFormat FFVideoFormat960x720p2997;
    static const VideoFormat FFVideoFormat960x720p30;
    static const VideoFormat FFVideoFormat960x720p50;
    static const VideoFormat FFVideoFormat960x720p5994;
    static const VideoFormat FFVideoFormat960x720p60;
    static const VideoFormat FFVideoFormatDV720x480i5994;
    static const VideoFormat FFVideoFormatDV720x480i5994_16x9;
    static const VideoFormat FFVideoFormatDV720x480p2398;
    static const VideoFormat FFVideoFormatDV720x480p2398_16x9;
    static const VideoFormat FFVideoFormatDV720x480p2997;
    static const VideoFormat FFVideoFormatDV720x480p2997_16x9;
    static const VideoFormat FFVideoFormatDV720x576i50;
    static const VideoFormat FFVideoFormatDV720x576i50_16x9;

    std::string_view value() const { return text_; }
    std::string_view description() const { return text_; }

    // Every text reads unchanged; a present value is always written.
    static std::optional<VideoFormat> fromAttributeValue(std::string_view text) {
        return VideoFormat(std::string(text));
    }
    std::string attributeValue() const { return std::string(text_); }

    // Names compare by Unicode canonical equivalence (a composed accent equals the letter followed by
    // the combining accent); letter case counts. Equivalent names hash alike.
    std::size_t hash() const { return std::hash<std::string>{}(canonicalForm(text_)); }
    friend bool operator==(const VideoFormat& a, const VideoFormat& b) {
        return canonicallyEqual(a.text_, b.text_);
    }

private:
    struct Constant {};
    static constexpr Constant constant{};
    constexpr VideoFormat(Constant, std::string_view text) : text_(text) {}

    // Texts read from documents are shared between copies (they never change); the constants point
    // at static text and own nothing.
    std::shared_ptr<const std::string> owned_;
    std::string_view text_;
};

inline constinit const VideoFormat VideoFormat::FFVideoFormatRateUndefined{constant,
                                                                           "FFVideoFormatRateUndefined"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat1080i50{constant, "FFVideoFormat1080i50"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat1080i5994{constant, "FFVideoFormat1080i5994"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat1080p2398{constant, "FFVideoFormat1080p2398"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat1080p24{constant, "FFVideoFormat1080p24"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat1080p25{constant, "FFVideoFormat1080p25"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat1080p2997{constant, "FFVideoFormat1080p2997"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat1080p30{constant, "FFVideoFormat1080p30"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat1080p50{constant, "FFVideoFormat1080p50"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat1080p5994{constant, "FFVideoFormat1080p5994"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat1080p60{constant, "FFVideoFormat1080p60"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat1280x1080i50{constant,
                                                                          "FFVideoFormat1280x1080i50"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat1280x1080i5994{constant,
                                                                            "FFVideoFormat1280x1080i5994"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat1280x1080p2398{constant,
                                                                            "FFVideoFormat1280x1080p2398"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat1280x1080p24{constant,
                                                                          "FFVideoFormat1280x1080p24"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat1280x1080p25{constant,
                                                                          "FFVideoFormat1280x1080p25"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat1280x1080p2997{constant,
                                                                            "FFVideoFormat1280x1080p2997"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat1280x1080p30{constant,
                                                                          "FFVideoFormat1280x1080p30"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat1280x1080p50{constant,
                                                                          "FFVideoFormat1280x1080p50"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat1280x1080p5994{constant,
                                                                            "FFVideoFormat1280x1080p5994"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat1280x1080p60{constant,
                                                                          "FFVideoFormat1280x1080p60"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat1440x1080i50{constant,
                                                                          "FFVideoFormat1440x1080i50"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat1440x1080i5994{constant,
                                                                            "FFVideoFormat1440x1080i5994"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat1440x1080p2398{constant,
                                                                            "FFVideoFormat1440x1080p2398"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat1440x1080p24{constant,
                                                                          "FFVideoFormat1440x1080p24"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat1440x1080p25{constant,
                                                                          "FFVideoFormat1440x1080p25"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat1440x1080p2997{constant,
                                                                            "FFVideoFormat1440x1080p2997"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat1440x1080p30{constant,
                                                                          "FFVideoFormat1440x1080p30"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat1440x1080p50{constant,
                                                                          "FFVideoFormat1440x1080p50"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat1440x1080p5994{constant,
                                                                            "FFVideoFormat1440x1080p5994"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat1440x1080p60{constant,
                                                                          "FFVideoFormat1440x1080p60"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat2048x1024p2398{constant,
                                                                            "FFVideoFormat2048x1024p2398"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat2048x1024p24{constant,
                                                                          "FFVideoFormat2048x1024p24"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat2048x1024p25{constant,
                                                                          "FFVideoFormat2048x1024p25"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat2048x1024p2997{constant,
                                                                            "FFVideoFormat2048x1024p2997"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat2048x1024p30{constant,
                                                                          "FFVideoFormat2048x1024p30"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat2048x1024p50{constant,
                                                                          "FFVideoFormat2048x1024p50"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat2048x1024p5994{constant,
                                                                            "FFVideoFormat2048x1024p5994"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat2048x1024p60{constant,
                                                                          "FFVideoFormat2048x1024p60"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat2048x1080p2398{constant,
                                                                            "FFVideoFormat2048x1080p2398"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat2048x1080p24{constant,
                                                                          "FFVideoFormat2048x1080p24"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat2048x1080p25{constant,
                                                                          "FFVideoFormat2048x1080p25"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat2048x1080p2997{constant,
                                                                            "FFVideoFormat2048x1080p2997"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat2048x1080p30{constant,
                                                                          "FFVideoFormat2048x1080p30"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat2048x1080p50{constant,
                                                                          "FFVideoFormat2048x1080p50"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat2048x1080p5994{constant,
                                                                            "FFVideoFormat2048x1080p5994"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat2048x1080p60{constant,
                                                                          "FFVideoFormat2048x1080p60"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat2048x1152p2398{constant,
                                                                            "FFVideoFormat2048x1152p2398"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat2048x1152p24{constant,
                                                                          "FFVideoFormat2048x1152p24"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat2048x1152p25{constant,
                                                                          "FFVideoFormat2048x1152p25"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat2048x1152p2997{constant,
                                                                            "FFVideoFormat2048x1152p2997"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat2048x1152p30{constant,
                                                                          "FFVideoFormat2048x1152p30"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat2048x1152p50{constant,
                                                                          "FFVideoFormat2048x1152p50"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat2048x1152p5994{constant,
                                                                            "FFVideoFormat2048x1152p5994"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat2048x1152p60{constant,
                                                                          "FFVideoFormat2048x1152p60"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat2048x1536p2398{constant,
                                                                            "FFVideoFormat2048x1536p2398"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat2048x1536p24{constant,
                                                                          "FFVideoFormat2048x1536p24"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat2048x1536p25{constant,
                                                                          "FFVideoFormat2048x1536p25"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat2048x1536p2997{constant,
                                                                            "FFVideoFormat2048x1536p2997"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat2048x1536p30{constant,
                                                                          "FFVideoFormat2048x1536p30"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat2048x1536p50{constant,
                                                                          "FFVideoFormat2048x1536p50"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat2048x1536p5994{constant,
                                                                            "FFVideoFormat2048x1536p5994"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat2048x1536p60{constant,
                                                                          "FFVideoFormat2048x1536p60"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat2048x1556p2398{constant,
                                                                            "FFVideoFormat2048x1556p2398"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat2048x1556p24{constant,
                                                                          "FFVideoFormat2048x1556p24"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat2048x1556p25{constant,
                                                                          "FFVideoFormat2048x1556p25"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat2048x1556p2997{constant,
                                                                            "FFVideoFormat2048x1556p2997"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat2048x1556p30{constant,
                                                                          "FFVideoFormat2048x1556p30"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat2048x1556p50{constant,
                                                                          "FFVideoFormat2048x1556p50"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat2048x1556p5994{constant,
                                                                            "FFVideoFormat2048x1556p5994"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat2048x1556p60{constant,
                                                                          "FFVideoFormat2048x1556p60"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat3840x2160p2398{constant,
                                                                            "FFVideoFormat3840x2160p2398"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat3840x2160p24{constant,
                                                                          "FFVideoFormat3840x2160p24"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat3840x2160p25{constant,
                                                                          "FFVideoFormat3840x2160p25"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat3840x2160p2997{constant,
                                                                            "FFVideoFormat3840x2160p2997"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat3840x2160p30{constant,
                                                                          "FFVideoFormat3840x2160p30"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat3840x2160p50{constant,
                                                                          "FFVideoFormat3840x2160p50"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat3840x2160p5994{constant,
                                                                            "FFVideoFormat3840x2160p5994"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat3840x2160p60{constant,
                                                                          "FFVideoFormat3840x2160p60"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat4096x2048p2398{constant,
                                                                            "FFVideoFormat4096x2048p2398"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat4096x2048p24{constant,
                                                                          "FFVideoFormat4096x2048p24"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat4096x2048p25{constant,
                                                                          "FFVideoFormat4096x2048p25"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat4096x2048p2997{constant,
                                                                            "FFVideoFormat4096x2048p2997"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat4096x2048p30{constant,
                                                                          "FFVideoFormat4096x2048p30"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat4096x2048p50{constant,
                                                                          "FFVideoFormat4096x2048p50"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat4096x2048p5994{constant,
                                                                            "FFVideoFormat4096x2048p5994"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat4096x2048p60{constant,
                                                                          "FFVideoFormat4096x2048p60"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat4096x2160p2398{constant,
                                                                            "FFVideoFormat4096x2160p2398"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat4096x2160p24{constant,
                                                                          "FFVideoFormat4096x2160p24"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat4096x2160p25{constant,
                                                                          "FFVideoFormat4096x2160p25"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat4096x2160p2997{constant,
                                                                            "FFVideoFormat4096x2160p2997"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat4096x2160p30{constant,
                                                                          "FFVideoFormat4096x2160p30"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat4096x2160p50{constant,
                                                                          "FFVideoFormat4096x2160p50"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat4096x2160p5994{constant,
                                                                            "FFVideoFormat4096x2160p5994"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat4096x2160p60{constant,
                                                                          "FFVideoFormat4096x2160p60"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat4096x2304p2398{constant,
                                                                            "FFVideoFormat4096x2304p2398"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat4096x2304p24{constant,
                                                                          "FFVideoFormat4096x2304p24"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat4096x2304p25{constant,
                                                                          "FFVideoFormat4096x2304p25"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat4096x2304p2997{constant,
                                                                            "FFVideoFormat4096x2304p2997"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat4096x2304p30{constant,
                                                                          "FFVideoFormat4096x2304p30"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat4096x2304p50{constant,
                                                                          "FFVideoFormat4096x2304p50"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat4096x2304p5994{constant,
                                                                            "FFVideoFormat4096x2304p5994"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat4096x2304p60{constant,
                                                                          "FFVideoFormat4096x2304p60"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat4096x3112p2398{constant,
                                                                            "FFVideoFormat4096x3112p2398"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat4096x3112p24{constant,
                                                                          "FFVideoFormat4096x3112p24"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat4096x3112p25{constant,
                                                                          "FFVideoFormat4096x3112p25"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat4096x3112p2997{constant,
                                                                            "FFVideoFormat4096x3112p2997"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat4096x3112p30{constant,
                                                                          "FFVideoFormat4096x3112p30"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat4096x3112p50{constant,
                                                                          "FFVideoFormat4096x3112p50"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat4096x3112p5994{constant,
                                                                            "FFVideoFormat4096x3112p5994"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat4096x3112p60{constant,
                                                                          "FFVideoFormat4096x3112p60"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat5120x2160p2398{constant,
                                                                            "FFVideoFormat5120x2160p2398"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat5120x2160p24{constant,
                                                                          "FFVideoFormat5120x2160p24"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat5120x2160p25{constant,
                                                                          "FFVideoFormat5120x2160p25"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat5120x2160p2997{constant,
                                                                            "FFVideoFormat5120x2160p2997"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat5120x2160p30{constant,
                                                                          "FFVideoFormat5120x2160p30"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat5120x2160p50{constant,
                                                                          "FFVideoFormat5120x2160p50"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat5120x2160p5994{constant,
                                                                            "FFVideoFormat5120x2160p5994"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat5120x2160p60{constant,
                                                                          "FFVideoFormat5120x2160p60"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat5120x2560p2398{constant,
                                                                            "FFVideoFormat5120x2560p2398"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat5120x2560p24{constant,
                                                                          "FFVideoFormat5120x2560p24"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat5120x2560p25{constant,
                                                                          "FFVideoFormat5120x2560p25"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat5120x2560p2997{constant,
                                                                            "FFVideoFormat5120x2560p2997"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat5120x2560p30{constant,
                                                                          "FFVideoFormat5120x2560p30"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat5120x2560p50{constant,
                                                                          "FFVideoFormat5120x2560p50"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat5120x2560p5994{constant,
                                                                            "FFVideoFormat5120x2560p5994"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat5120x2560p60{constant,
                                                                          "FFVideoFormat5120x2560p60"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat5120x2700p2398{constant,
                                                                            "FFVideoFormat5120x2700p2398"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat5120x2700p24{constant,
                                                                          "FFVideoFormat5120x2700p24"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat5120x2700p25{constant,
                                                                          "FFVideoFormat5120x2700p25"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat5120x2700p2997{constant,
                                                                            "FFVideoFormat5120x2700p2997"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat5120x2700p30{constant,
                                                                          "FFVideoFormat5120x2700p30"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat5120x2700p50{constant,
                                                                          "FFVideoFormat5120x2700p50"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat5120x2700p5994{constant,
                                                                            "FFVideoFormat5120x2700p5994"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat5120x2700p60{constant,
                                                                          "FFVideoFormat5120x2700p60"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat5760x2880p2398{constant,
                                                                            "FFVideoFormat5760x2880p2398"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat5760x2880p24{constant,
                                                                          "FFVideoFormat5760x2880p24"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat5760x2880p25{constant,
                                                                          "FFVideoFormat5760x2880p25"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat5760x2880p2997{constant,
                                                                            "FFVideoFormat5760x2880p2997"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat5760x2880p30{constant,
                                                                          "FFVideoFormat5760x2880p30"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat5760x2880p50{constant,
                                                                          "FFVideoFormat5760x2880p50"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat5760x2880p5994{constant,
                                                                            "FFVideoFormat5760x2880p5994"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat5760x2880p60{constant,
                                                                          "FFVideoFormat5760x2880p60"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat640x360p2997{constant,
                                                                          "FFVideoFormat640x360p2997"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat640x480p2398{constant,
                                                                          "FFVideoFormat640x480p2398"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat640x480p24{constant, "FFVideoFormat640x480p24"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat640x480p25{constant, "FFVideoFormat640x480p25"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat640x480p2997{constant,
                                                                          "FFVideoFormat640x480p2997"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat640x480p30{constant, "FFVideoFormat640x480p30"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat720p2398{constant, "FFVideoFormat720p2398"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat720p24{constant, "FFVideoFormat720p24"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat720p25{constant, "FFVideoFormat720p25"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat720p2997{constant, "FFVideoFormat720p2997"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat720p30{constant, "FFVideoFormat720p30"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat720p50{constant, "FFVideoFormat720p50"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat720p5994{constant, "FFVideoFormat720p5994"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat720p60{constant, "FFVideoFormat720p60"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat720x486i5994{constant,
                                                                          "FFVideoFormat720x486i5994"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat720x486i5994_16x9{
    constant, "FFVideoFormat720x486i5994_16x9"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat720x486p2398{constant,
                                                                          "FFVideoFormat720x486p2398"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat720x486p2398_16x9{
    constant, "FFVideoFormat720x486p2398_16x9"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat720x486p2997{constant,
                                                                          "FFVideoFormat720x486p2997"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat720x486p2997_16x9{
    constant, "FFVideoFormat720x486p2997_16x9"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat720x576i50{constant, "FFVideoFormat720x576i50"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat720x576i50_16x9{constant,
                                                                             "FFVideoFormat720x576i50_16x9"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat720x576p25{constant, "FFVideoFormat720x576p25"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat720x576p25_16x9{constant,
                                                                             "FFVideoFormat720x576p25_16x9"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat7680x3840p2398{constant,
                                                                            "FFVideoFormat7680x3840p2398"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat7680x3840p24{constant,
                                                                          "FFVideoFormat7680x3840p24"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat7680x3840p25{constant,
                                                                          "FFVideoFormat7680x3840p25"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat7680x3840p2997{constant,
                                                                            "FFVideoFormat7680x3840p2997"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat7680x3840p30{constant,
                                                                          "FFVideoFormat7680x3840p30"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat7680x3840p50{constant,
                                                                          "FFVideoFormat7680x3840p50"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat7680x3840p5994{constant,
                                                                            "FFVideoFormat7680x3840p5994"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat7680x3840p60{constant,
                                                                          "FFVideoFormat7680x3840p60"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat7680x4320p2398{constant,
                                                                            "FFVideoFormat7680x4320p2398"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat7680x4320p24{constant,
                                                                          "FFVideoFormat7680x4320p24"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat7680x4320p25{constant,
                                                                          "FFVideoFormat7680x4320p25"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat7680x4320p2997{constant,
                                                                            "FFVideoFormat7680x4320p2997"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat7680x4320p30{constant,
                                                                          "FFVideoFormat7680x4320p30"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat7680x4320p50{constant,
                                                                          "FFVideoFormat7680x4320p50"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat7680x4320p5994{constant,
                                                                            "FFVideoFormat7680x4320p5994"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat7680x4320p60{constant,
                                                                          "FFVideoFormat7680x4320p60"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat8192x4320p2398{constant,
                                                                            "FFVideoFormat8192x4320p2398"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat8192x4320p24{constant,
                                                                          "FFVideoFormat8192x4320p24"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat8192x4320p25{constant,
                                                                          "FFVideoFormat8192x4320p25"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat8192x4320p2997{constant,
                                                                            "FFVideoFormat8192x4320p2997"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat8192x4320p30{constant,
                                                                          "FFVideoFormat8192x4320p30"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat8192x4320p50{constant,
                                                                          "FFVideoFormat8192x4320p50"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat8192x4320p5994{constant,
                                                                            "FFVideoFormat8192x4320p5994"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat8192x4320p60{constant,
                                                                          "FFVideoFormat8192x4320p60"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat960x540p2398{constant,
                                                                          "FFVideoFormat960x540p2398"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat960x540p24{constant, "FFVideoFormat960x540p24"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat960x540p25{constant, "FFVideoFormat960x540p25"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat960x540p2997{constant,
                                                                          "FFVideoFormat960x540p2997"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat960x540p30{constant, "FFVideoFormat960x540p30"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat960x720p2398{constant,
                                                                          "FFVideoFormat960x720p2398"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat960x720p24{constant, "FFVideoFormat960x720p24"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat960x720p25{constant, "FFVideoFormat960x720p25"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat960x720p2997{constant,
                                                                          "FFVideoFormat960x720p2997"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat960x720p30{constant, "FFVideoFormat960x720p30"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat960x720p50{constant, "FFVideoFormat960x720p50"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat960x720p5994{constant,
                                                                          "FFVideoFormat960x720p5994"};
inline constinit const VideoFormat VideoFormat::FFVideoFormat960x720p60{constant, "FFVideoFormat960x720p60"};
inline constinit const VideoFormat VideoFormat::FFVideoFormatDV720x480i5994{constant,
                                                                            "FFVideoFormatDV720x480i5994"};
inline constinit const VideoFormat VideoFormat::FFVideoFormatDV720x480i5994_16x9{
    constant, "FFVideoFormatDV720x480i5994_16x9"};
inline constinit const VideoFormat VideoFormat::FFVideoFormatDV720x480p2398{constant,
                                                                            "FFVideoFormatDV720x480p2398"};
inline constinit const VideoFormat VideoFormat::FFVideoFormatDV720x480p2398_16x9{
    constant, "FFVideoFormatDV720x480p2398_16x9"};
inline constinit const VideoFormat VideoFormat::FFVideoFormatDV720x480p2997{constant,
                                                                            "FFVideoFormatDV720x480p2997"};
inline constinit const VideoFormat VideoFormat::FFVideoFormatDV720x480p2997_16x9{
    constant, "FFVideoFormatDV720x480p2997_16x9"};
inline constinit const VideoFormat VideoFormat::FFVideoFormatDV720x576i50{constant,
                                                                          "FFVideoFormatDV720x576i50"};
inline constinit const VideoFormat VideoFormat::FFVideoFormatDV720x576i50_16x9{
    constant, "FFVideoFormatDV720x576i50_16x9"};

}  // namespace cutlane
