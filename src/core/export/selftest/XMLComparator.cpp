#include "core/export/selftest/XMLComparator.h"

#include <locale.h>
#include <algorithm>
#include <cctype>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <utility>

namespace vistrel::XMLComparator {
namespace {

using cutlane::xml::Node;

bool isIgnoredAttribute(std::string_view name) { return name == "uid" || name == "hasAudio"; }

// C-locale conversion of the whole text; empty text or leading white space does not convert.
std::optional<double> toNumber(std::string_view text) {
    if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return std::nullopt;
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    const std::string copy(text);
    char* end = nullptr;
    const double value = strtod_l(copy.c_str(), &end, cLocale);
    if (end != copy.c_str() + copy.size()) return std::nullopt;
    return value;
}

std::string_view stripEsses(std::string_view text) {
    while (!text.empty() && text.front() == 's') text.remove_prefix(1);
    while (!text.empty() && text.back() == 's') text.remove_suffix(1);
    return text;
}

std::vector<std::string_view> splitDroppingEmpty(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(separator, start), text.size());
        if (end > start) pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

bool within(double a, double b, double tolerance) { return std::fabs(a - b) <= tolerance; }

std::string trimmed(const std::string& text) {
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    auto begin = std::find_if_not(text.begin(), text.end(), isBlank);
    auto end = std::find_if_not(text.rbegin(), std::make_reverse_iterator(begin), isBlank).base();
    return std::string(begin, end);
}

std::optional<std::string> attributeValue(Node element, std::string_view name) {
    if (auto value = element.attribute(name)) return std::string(*value);
    return std::nullopt;
}

// Keyframes pair by their time, parameters by their name; every other element by its name alone.
bool attributesMatchForIdentity(Node first, Node second) {
    const std::optional<std::string> name = first.name();
    if (name == "keyframe") {
        const auto a = attributeValue(first, "time");
        const auto b = attributeValue(second, "time");
        if (!a && !b) return true;
        if (!a || !b) return false;
        const auto ta = parseTimeValue(*a);
        const auto tb = parseTimeValue(*b);
        if (ta && tb) return std::fabs(*ta - *tb) < 0.0001;
        return *a == *b;
    }
    if (name == "param") return attributeValue(first, "name") == attributeValue(second, "name");
    return true;
}

std::vector<std::pair<std::string, std::string>> sortedAttributes(Node element) {
    auto attributes = element.attributes();
    std::stable_sort(attributes.begin(), attributes.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return attributes;
}

void compareAttributes(Node first, Node second, const std::string& path,
                       std::vector<std::string>& differences, double tolerance) {
    const auto firstAttributes = sortedAttributes(first);
    const auto secondAttributes = sortedAttributes(second);
    const auto findIn = [](const auto& list, const std::string& name) {
        return std::find_if(list.begin(), list.end(),
                            [&](const auto& attribute) { return attribute.first == name; });
    };
    for (const auto& [name, value] : firstAttributes) {
        if (isIgnoredAttribute(name)) continue;
        const auto match = findIn(secondAttributes, name);
        if (match == secondAttributes.end()) {
            differences.push_back(path + "/@" + name + ": Missing in second XML (was '" + value + "')");
        } else if (!valuesMatch(value, match->second, tolerance)) {
            differences.push_back(path + "/@" + name + ": '" + value + "' vs '" + match->second + "'");
        }
    }
    for (const auto& [name, value] : secondAttributes) {
        if (isIgnoredAttribute(name) || findIn(firstAttributes, name) != firstAttributes.end()) continue;
        differences.push_back(path + "/@" + name + ": Extra in second XML (value '" + value + "')");
    }
}

void compareChildren(Node first, Node second, const std::string& path, std::vector<std::string>& differences,
                     double tolerance) {
    const std::vector<Node> firstChildren = first.childElements();
    const std::vector<Node> secondChildren = second.childElements();
    std::vector<bool> paired(secondChildren.size(), false);
    for (std::size_t i = 0; i < firstChildren.size(); ++i) {
        const Node child = firstChildren[i];
        const std::optional<std::string> name = child.name();
        const bool byIdentity = name == "keyframe" || name == "param";
        bool found = false;
        for (std::size_t j = 0; j < secondChildren.size(); ++j) {
            if (paired[j] || secondChildren[j].name() != name) continue;
            if (byIdentity && !attributesMatchForIdentity(child, secondChildren[j])) continue;
            paired[j] = true;
            found = true;
            compareElements(child, secondChildren[j], path, differences, tolerance);
            break;
        }
        if (!found) {
            differences.push_back(path + "/" + name.value_or("?") + "[" + std::to_string(i) +
                                  "]: Missing in second XML");
        }
    }
    for (std::size_t j = 0; j < secondChildren.size(); ++j) {
        if (paired[j]) continue;
        differences.push_back(path + "/" + secondChildren[j].name().value_or("?") + "[" + std::to_string(j) +
                              "]: Extra in second XML");
    }
}

}  // namespace

std::optional<double> parseTimeValue(const std::string& text) {
    if (text.empty() || text.back() != 's') return std::nullopt;
    const std::string_view rest = std::string_view(text).substr(0, text.size() - 1);
    if (rest.find('/') == std::string_view::npos) return toNumber(rest);
    const auto pieces = splitDroppingEmpty(rest, '/');
    if (pieces.size() != 2) return std::nullopt;
    const auto numerator = toNumber(pieces[0]);
    const auto denominator = toNumber(pieces[1]);
    if (!numerator || !denominator || *denominator == 0) return std::nullopt;
    return *numerator / *denominator;
}

bool valuesMatch(const std::optional<std::string>& first, const std::optional<std::string>& second,
                 double tolerance) {
    if (!first && !second) return true;
    if (!first || !second) return false;
    const std::string& a = *first;
    const std::string& b = *second;
    if (a == b) return true;
    const auto timeA = parseTimeValue(a);
    const auto timeB = parseTimeValue(b);
    if (timeA && timeB) return within(*timeA, *timeB, tolerance);

    const auto numbersOf = [](const std::string& text) {
        std::vector<double> numbers;
        for (std::string_view piece : splitDroppingEmpty(text, ' ')) {
            if (auto number = toNumber(stripEsses(piece))) numbers.push_back(*number);
        }
        return numbers;
    };
    const std::vector<double> numbersA = numbersOf(a);
    const std::vector<double> numbersB = numbersOf(b);
    if (!numbersA.empty() && numbersA.size() == numbersB.size()) {
        for (std::size_t i = 0; i < numbersA.size(); ++i) {
            if (!within(numbersA[i], numbersB[i], tolerance)) return false;
        }
        return true;
    }
    const auto wholeA = toNumber(stripEsses(a));
    const auto wholeB = toNumber(stripEsses(b));
    return wholeA && wholeB && within(*wholeA, *wholeB, tolerance);
}

void compareElements(Node first, Node second, const std::string& path, std::vector<std::string>& differences,
                     double tolerance) {
    if (!first && !second) return;
    if (!first) {
        differences.push_back(path + ": Element missing in first XML");
        return;
    }
    if (!second) {
        differences.push_back(path + ": Element missing in second XML");
        return;
    }
    const std::optional<std::string> firstName = first.name();
    const std::optional<std::string> secondName = second.name();
    const std::string current =
        path.empty() ? firstName.value_or("root") : path + "/" + firstName.value_or("?");
    if (firstName != secondName) {
        differences.push_back(current + ": Element name differs: '" + firstName.value_or("") + "' vs '" +
                              secondName.value_or("") + "'");
        return;
    }
    compareAttributes(first, second, current, differences, tolerance);

    const std::string firstText = trimmed(first.stringValue());
    const std::string secondText = trimmed(second.stringValue());
    if ((!firstText.empty() || !secondText.empty()) && !valuesMatch(firstText, secondText, tolerance)) {
        differences.push_back(current + ": Text content differs: '" + firstText + "' vs '" + secondText +
                              "'");
    }
    compareChildren(first, second, current, differences, tolerance);
}

}  // namespace vistrel::XMLComparator
