#include "cutlane/model/adjust/video/AdjustCrop.h"

#include "cutlane/xml/SharedFields.h"

namespace cutlane {

using xml::Output;
using xml::shared::zero;

const xml::Descriptor<CropRect>& CropRect::descriptor() {
    using T = CropRect;
    static const auto table = xml::describe<T>(
        zero(&T::left, "left"), zero(&T::top, "top"), zero(&T::right, "right"), zero(&T::bottom, "bottom"),
        xml::children(&T::params, "params", ChildQuantity::unlimited()));
    return table;
}

const xml::Descriptor<TrimRect>& TrimRect::descriptor() {
    using T = TrimRect;
    static const auto table = xml::describe<T>(
        zero(&T::left, "left"), zero(&T::top, "top"), zero(&T::right, "right"), zero(&T::bottom, "bottom"),
        xml::children(&T::params, "params", ChildQuantity::unlimited()));
    return table;
}

const xml::Descriptor<PanRect>& PanRect::descriptor() {
    using T = PanRect;
    static const auto table = xml::describe<T>(
        zero(&T::left, "left", Output::always), zero(&T::top, "top", Output::always),
        zero(&T::right, "right", Output::always), zero(&T::bottom, "bottom", Output::always));
    return table;
}

const xml::Descriptor<AdjustCrop>& AdjustCrop::descriptor() {
    using T = AdjustCrop;
    static const auto table = xml::describe<T>(
        xml::attribute(&T::mode, "mode").required(), xml::shared::enabled(&T::enabled),
        xml::child(&T::crop, "crop"), xml::child(&T::trim, "trim"),
        xml::children(&T::panElements, "panElements", ChildQuantity::exactly(2)).optionalList());
    return table;
}

AdjustCrop AdjustCrop::cropping(CropRect crop, bool enabled) {
    return AdjustCrop{.mode = Mode::crop, .enabled = enabled, .crop = std::move(crop)};
}

AdjustCrop AdjustCrop::trimming(TrimRect trim, bool enabled) {
    return AdjustCrop{.mode = Mode::trim, .enabled = enabled, .trim = std::move(trim)};
}

AdjustCrop AdjustCrop::panning(Pan pan, bool enabled) {
    AdjustCrop out{.mode = Mode::pan, .enabled = enabled};
    out.setPan(std::move(pan));
    return out;
}

std::optional<AdjustCrop::Pan> AdjustCrop::pan() const {
    if (!panElements || panElements->size() != 2) return std::nullopt;
    return Pan{(*panElements)[0], (*panElements)[1]};
}

void AdjustCrop::setPan(std::optional<Pan> pan) {
    if (!pan) {
        panElements.reset();
        return;
    }
    panElements = std::vector<PanRect>{std::move(pan->from), std::move(pan->to)};
}

void AdjustCrop::checkContent(const std::string& path, const ReportViolation& report) const {
    if (!mode) return;
    switch (*mode) {
        case Mode::trim:
            if (!trim) report(path + ".trim", "something", "it is nil");
            break;
        case Mode::crop:
            if (!crop) report(path + ".crop", "something", "it is nil");
            break;
        case Mode::pan:
            if (!pan()) report(path + ".pan", "something", "it is nil");
            break;
    }
}

}  // namespace cutlane
