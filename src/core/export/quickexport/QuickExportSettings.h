#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace vistrel {

// The switches of one quick export, as the export window sets them.
struct QuickExportSettings {
    // The output container; the raw value is what the export window shows.
    enum class Container { mp4, mov };

    bool isEnabled = false;  // the export window's section switch; the export never reads it
    bool bakeCursor = true;
    bool mixAudio = true;
    bool applyZoom = false;
    bool applyBackground = false;
    bool includeWebcam = false;
    bool burnCaptions = false;
    Container container = Container::mp4;

    friend bool operator==(const QuickExportSettings&, const QuickExportSettings&) = default;
};

inline constexpr std::array<QuickExportSettings::Container, 2> allContainers = {QuickExportSettings::Container::mp4,
                                                                                QuickExportSettings::Container::mov};

// "MP4" / "MOV".
constexpr std::string_view rawValue(QuickExportSettings::Container container) {
    return container == QuickExportSettings::Container::mp4 ? "MP4" : "MOV";
}

// "mp4" / "mov".
constexpr std::string_view fileExtension(QuickExportSettings::Container container) {
    return container == QuickExportSettings::Container::mp4 ? "mp4" : "mov";
}

constexpr std::optional<QuickExportSettings::Container> containerFromRawValue(std::string_view text) {
    for (auto c : allContainers)
        if (rawValue(c) == text) return c;
    return std::nullopt;
}

}  // namespace vistrel
