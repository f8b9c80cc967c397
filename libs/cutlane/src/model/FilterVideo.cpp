#include "cutlane/model/FilterVideo.h"

#include <algorithm>

#include "cutlane/xml/SharedFields.h"
#include "cutlane/model/VideoFilterItem.h"
#include "cutlane/xml/Describe.h"

namespace cutlane {

using Range = AvailabilityRange;

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

constexpr std::string_view kMarker = "info-asc-cdl:";

}  // namespace

bool InfoAscCdl::matches(xml::Node node) {
    return node && node.isComment() && xml::isInfoAscCdlText(node.stringValue());
}

InfoAscCdl InfoAscCdl::fromXMLNode(xml::Node node, const XMLContext&) {
    if (!matches(node))
        throw FCPXMLError::invalidNode(node ? node.xmlString() : std::string(), "it does not match");
    const std::string text = node.stringValue();
    const std::string_view rest = trimmed(text);
    return InfoAscCdl{std::string(trimmed(rest.substr(kMarker.size())))};
}

xml::OwnedNode InfoAscCdl::toXMLNode(const XMLContext&) const {
    const bool control = std::any_of(value.begin(), value.end(), [](char c) {
        return (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f;
    });
    const bool blankEnds = !value.empty() && (isBlank(value.front()) || isBlank(value.back()));
    if (control || blankEnds || value.find("--") != std::string::npos) {
        throw FCPXMLError::invalidValue(value,
                                        "an info-asc-cdl comment cannot hold \"--\", a line break or another "
                                        "control character, or blanks at its ends");
    }
    return xml::OwnedNode::comment(" " + std::string(kMarker) + " " + value + " ");
}

Data Data::readElement(xml::Node element, const XMLContext&) {
    Data out;
    out.value = xml::contentXmlString(element).value_or(std::string());
    if (auto key = element.attribute("key")) out.key = std::string(*key);
    return out;
}

void Data::prepareElement(xml::Node element, const XMLContext&) const {
    xml::addPCDATA(element, value);
    if (key) element.addAttribute("key", *key);
}

std::size_t Data::hash() const {
    xml::Hasher h;
    xml::hashInto(h, key);
    xml::hashInto(h, value);
    return h.value();
}

const xml::Descriptor<FilterVideo>& FilterVideo::descriptor() {
    static const auto table = xml::describe<FilterVideo>(
        xml::attribute(&FilterVideo::ref, "ref").required(), xml::attribute(&FilterVideo::name, "name"),
        xml::attribute(&FilterVideo::nameOverride, "nameOverride")
            .versions(Range::from(FCPXMLVersion::v1_12)),
        xml::shared::enabled(&FilterVideo::enabled), xml::child(&FilterVideo::infoAscCdl, "infoAscCdl"),
        xml::children(&FilterVideo::data, "data", ChildQuantity::atMost(2)),
        xml::children(&FilterVideo::params, "params", ChildQuantity::unlimited()));
    return table;
}

namespace {

std::optional<std::string> keyedData(const std::optional<std::vector<Data>>& data, std::string_view key) {
    if (!data) return std::nullopt;
    for (const Data& d : *data) {
        if (d.key && *d.key == key) return d.value;
    }
    return std::nullopt;
}

void setKeyedData(std::optional<std::vector<Data>>& data, std::string_view key,
                  std::optional<std::string> value) {
    if (!value) {
        if (data) std::erase_if(*data, [&](const Data& d) { return d.key && *d.key == key; });
        return;
    }
    if (!data) data.emplace();
    for (Data& d : *data) {
        if (d.key && *d.key == key) {
            d.value = std::move(*value);
            return;
        }
    }
    data->push_back(Data{.key = std::string(key), .value = std::move(*value)});
}

}  // namespace

std::optional<std::string> FilterVideo::effectData() const { return keyedData(data, "effectData"); }
std::optional<std::string> FilterVideo::effectConfig() const { return keyedData(data, "effectConfig"); }
void FilterVideo::setEffectData(std::optional<std::string> value) {
    setKeyedData(data, "effectData", std::move(value));
}
void FilterVideo::setEffectConfig(std::optional<std::string> value) {
    setKeyedData(data, "effectConfig", std::move(value));
}

void FilterVideo::checkContent(const std::string& path, const ReportViolation& report) const {
    if (!data) return;
    for (std::size_t i = 0; i < data->size(); ++i) {
        const auto& key = (*data)[i].key;
        if (key && (*key == "effectData" || *key == "effectConfig")) continue;
        report(path + ".data[" + std::to_string(i) + "]", "a key of either 'effectData' or 'effectConfig'",
               "the key was '" + (key ? *key : std::string("nil")) + "'");
    }
}

void FilterVideo::beforePrepare(const XMLContext& context) {
    if (context.version >= FCPXMLVersion::v1_9 || !data || data->size() <= 1) return;
    throw FCPXMLError::expectedElements(ChildQuantity::atMost(1), static_cast<std::int64_t>(data->size()));
}

CUTLANE_DEFINE_ITEMS(FilterVideoItem)

// The row of every table that holds video filters, compiled here once (declared in cutlane/xml/Describe.h).
template class xml::ChildrenRow<FilterVideoItem>;

}  // namespace cutlane
