#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "core/support/EnumText.h"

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

// "MP4" / "MOV".
template <>
struct EnumTextTable<QuickExportSettings::Container> {
    static constexpr std::array<std::pair<QuickExportSettings::Container, std::string_view>, 2> rows = {{
        {QuickExportSettings::Container::mp4, "MP4"},
        {QuickExportSettings::Container::mov, "MOV"},
    }};
};

inline constexpr auto allContainers = allCases<QuickExportSettings::Container>();

// "mp4" / "mov".
constexpr std::string_view fileExtension(QuickExportSettings::Container container) {
    return container == QuickExportSettings::Container::mp4 ? "mp4" : "mov";
}

constexpr std::optional<QuickExportSettings::Container> containerFromRawValue(std::string_view text) {
    return fromRawValue<QuickExportSettings::Container>(text);
}

}  // namespace vistrel
