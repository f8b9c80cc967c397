#include "cutlane/model/FrameRate.h"

namespace cutlane {

namespace {

constexpr std::size_t kRates = RawValueTraits<FrameRate>::cases.size();

constexpr std::size_t index(FrameRate r) { return static_cast<std::size_t>(r); }

// Conform table: row = the clip's own rate, column = the timeline's rate (both in declaration order),
// entry = the rate the clip plays at there, or nothing.
using Row = std::array<std::optional<FrameRate>, kRates>;

constexpr Row row(std::initializer_list<std::pair<FrameRate, FrameRate>> entries) {
    Row r{};
    for (const auto& [timeline, conformedRate] : entries) r[index(timeline)] = conformedRate;
    return r;
}

using F = FrameRate;

constexpr Row kHighRateRow = row({{F::fps30, F::fps60}, {F::fps60, F::fps60}});

constexpr std::array<Row, kRates> kConformTable = {
    row({{F::fps24, F::fps24}, {F::fps25, F::fps25}, {F::fps50, F::fps25}}),        // 23.98
    row({{F::fps23_98, F::fps23_98}, {F::fps25, F::fps25}, {F::fps50, F::fps25}}),  // 24
    row({{F::fps23_98, F::fps23_98}, {F::fps24, F::fps24}}),                        // 25
    row({{F::fps30, F::fps30}, {F::fps60, F::fps30}}),                              // 29.97
    row({{F::fps29_97, F::fps29_97}, {F::fps59_94, F::fps29_97}}),                  // 30
    Row{},                                                                          // 47.96
    Row{},                                                                          // 48
    row({{F::fps23_98, F::fps47_96}, {F::fps24, F::fps48}}),                        // 50
    row({{F::fps30, F::fps60}, {F::fps50, F::fps60}}),                              // 59.94
    row({{F::fps29_97, F::fps59_94}, {F::fps59_94, F::fps59_94}}),                  // 60
    kHighRateRow,                                                                   // 90
    kHighRateRow,                                                                   // 100
    kHighRateRow,                                                                   // 119.88
    kHighRateRow,                                                                   // 120
};

}  // namespace

const Time& frameDuration(FrameRate rate) {
    switch (rate) {
        case F::fps23_98:
            return Time::frameAt23_98fps;
        case F::fps24:
            return Time::frameAt24fps;
        case F::fps25:
            return Time::frameAt25fps;
        case F::fps29_97:
            return Time::frameAt29_97fps;
        case F::fps30:
            return Time::frameAt30fps;
        case F::fps47_96:
            return Time::frameAt47_95fps;
        case F::fps48:
            return Time::frameAt48fps;
        case F::fps50:
            return Time::frameAt50fps;
        case F::fps59_94:
            return Time::frameAt59_94fps;
        case F::fps60:
            return Time::frameAt60fps;
        case F::fps90:
            return Time::frameAt90fps;
        case F::fps100:
            return Time::frameAt100fps;
        case F::fps119_88:
            return Time::frameAt119_88fps;
        case F::fps120:
            return Time::frameAt120fps;
    }
    return Time::frameAt30fps;  // unreachable for valid enumerators
}

std::optional<FrameRate> frameRateWithDuration(const Time& duration) {
    for (const FrameRate r : allCases<FrameRate>()) {
        if (frameDuration(r) == duration) return r;
    }
    return std::nullopt;
}

std::optional<FrameRate> conformed(FrameRate clipRate, FrameRate timelineRate) {
    if (index(clipRate) >= kRates || index(timelineRate) >= kRates) return std::nullopt;
    return kConformTable[index(clipRate)][index(timelineRate)];
}

}  // namespace cutlane
