#include "core/support/Json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace vistrel::json {
namespace {

// Length of the well-formed UTF-8 sequence starting at text[i], or 0 when it is not one
// (stray continuation byte, truncated or overlong sequence, surrogate, beyond U+10FFFF).
size_t utf8SequenceLength(std::string_view text, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    size_t length;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (i + length > text.size()) return 0;
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (size_t k = i + 2; k < i + length; ++k) {
        if (byte(k) < 0x80 || byte(k) > 0xBF) return 0;
    }
    return length;
}

// Text that is not valid UTF-8 is written with U+FFFD in place of each bad byte, so that
// every file the writer produces can be read back.
void writeString(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '/': out += "\\/"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out.push_back(hex[c >> 4]);
                    out.push_back(hex[c & 0xF]);
                } else if (c < 0x80) {
                    out.push_back(static_cast<char>(c));
                } else if (const size_t length = utf8SequenceLength(text, i); length > 0) {
                    out.append(text.substr(i, length));
                    i += length - 1;
                } else {
                    out += "\xEF\xBF\xBD";
                }
        }
    }
    out.push_back('"');
}

void newline(std::string& out, const WriteOptions& options, int depth) {
    if (!options.prettyPrinted) return;
    out.push_back('\n');
    out.append(static_cast<size_t>(depth) * 2, ' ');
}

void writeValue(std::string& out, const Value& value, const WriteOptions& options, int depth) {
    switch (value.type()) {
        case Value::value_t::null: out += "null"; break;
        case Value::value_t::boolean: out += value.get<bool>() ? "true" : "false"; break;
        case Value::value_t::number_integer: out += std::to_string(value.get<std::int64_t>()); break;
        case Value::value_t::number_unsigned: out += std::to_string(value.get<std::uint64_t>()); break;
        case Value::value_t::number_float: out += formatNumber(value.get<double>()); break;
        case Value::value_t::string: writeString(out, value.get_ref<const std::string&>()); break;
        case Value::value_t::array: {
            if (value.empty()) {
                out += "[]";
                break;
            }
            out.push_back('[');
            bool first = true;
            for (const auto& element : value) {
                if (!first) out.push_back(',');
                first = false;
                newline(out, options, depth + 1);
                writeValue(out, element, options, depth + 1);
            }
            newline(out, options, depth);
            out.push_back(']');
            break;
        }
        case Value::value_t::object: {
            if (value.empty()) {
                out += "{}";
                break;
            }
            std::vector<std::pair<const std::string*, const Value*>> members;
            members.reserve(value.size());
            for (auto it = value.begin(); it != value.end(); ++it) {
                members.emplace_back(&it.key(), &it.value());
            }
            if (options.sortedKeys) {
                std::sort(members.begin(), members.end(),
                          [](const auto& a, const auto& b) { return *a.first < *b.first; });
            }
            out.push_back('{');
            bool first = true;
            for (const auto& [key, member] : members) {
                if (!first) out.push_back(',');
                first = false;
                newline(out, options, depth + 1);
                writeString(out, *key);
                out += options.prettyPrinted ? " : " : ":";
                writeValue(out, *member, options, depth + 1);
            }
            newline(out, options, depth);
            out.push_back('}');
            break;
        }
        case Value::value_t::binary:
        case Value::value_t::discarded: throw EncodingError("Unsupported JSON value.");
    }
}

std::string typeName(const Value& value) {
    switch (value.type()) {
        case Value::value_t::null: return "null";
        case Value::value_t::boolean: return "a boolean";
        case Value::value_t::number_integer:
        case Value::value_t::number_unsigned:
        case Value::value_t::number_float: return "a number";
        case Value::value_t::string: return "a string";
        case Value::value_t::array: return "an array";
        case Value::value_t::object: return "an object";
        default: return "an unsupported value";
    }
}

[[noreturn]] void typeMismatch(const std::string& path, std::string_view expected, const Value& found) {
    fail(path, "expected " + std::string(expected) + " but found " + typeName(found) + " instead");
}

}  // namespace

std::string formatNumber(double value) {
    if (!std::isfinite(value)) {
        throw EncodingError("Unable to encode the non-finite number " + std::string(std::isnan(value) ? "nan" : "inf") +
                            " in JSON.");
    }
    if (value == 0) return "0";
    char buffer[64];
    // Integral values of moderate size are written without a fraction ("2", not "2.0").
    if (std::trunc(value) == value && std::fabs(value) < 1e15) {
        auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(value));
        return std::string(buffer, end);
    }
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, end);
}

std::string write(const Value& value, const WriteOptions& options) {
    std::string out;
    writeValue(out, value, options, 0);
    return out;
}

Value parse(std::string_view bytes) {
    try {
        return Value::parse(bytes.begin(), bytes.end());
    } catch (const Value::exception& error) {
        // Malformed text, and also numbers too large for a double ("1e400", out_of_range).
        throw DecodingError(std::string("The given data was not valid JSON: ") + error.what());
    }
}

void fail(const std::string& path, std::string_view problem) {
    throw DecodingError((path.empty() ? std::string("<root>") : path) + ": " + std::string(problem));
}

ObjectReader::ObjectReader(const Value& value, std::string path) : value_(value), path_(std::move(path)) {
    if (!value_.is_object()) typeMismatch(path_, "an object", value_);
}

std::string ObjectReader::pathOf(std::string_view key) const {
    return path_.empty() ? std::string(key) : path_ + "." + std::string(key);
}

const Value* ObjectReader::optional(std::string_view key) const {
    auto it = value_.find(key);
    if (it == value_.end() || it->is_null()) return nullptr;
    return &*it;
}

const Value& ObjectReader::required(std::string_view key) const {
    auto it = value_.find(key);
    if (it == value_.end()) fail(pathOf(key), "no value associated with key \"" + std::string(key) + "\"");
    if (it->is_null()) fail(pathOf(key), "expected a value but found null instead");
    return *it;
}

double ObjectReader::number(std::string_view key) const { return asNumber(required(key), pathOf(key)); }
std::int64_t ObjectReader::integer(std::string_view key) const { return asInteger(required(key), pathOf(key)); }
bool ObjectReader::boolean(std::string_view key) const { return asBoolean(required(key), pathOf(key)); }
std::string ObjectReader::string(std::string_view key) const { return asString(required(key), pathOf(key)); }
ObjectReader ObjectReader::object(std::string_view key) const { return ObjectReader(required(key), pathOf(key)); }
const Value& ObjectReader::array(std::string_view key) const { return asArray(required(key), pathOf(key)); }

double asNumber(const Value& value, const std::string& path) {
    if (!value.is_number()) typeMismatch(path, "a number", value);
    return value.get<double>();
}

std::int64_t asInteger(const Value& value, const std::string& path) {
    if (value.is_number_integer()) {
        if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
            fail(path, "the number does not fit in an integer");
        }
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        const double d = value.get<double>();
        if (std::trunc(d) == d && std::fabs(d) < 9.2e18) return static_cast<std::int64_t>(d);
        fail(path, "the number " + formatNumber(d) + " is not an integer");
    }
    typeMismatch(path, "an integer", value);
}

bool asBoolean(const Value& value, const std::string& path) {
    if (!value.is_boolean()) typeMismatch(path, "a boolean", value);
    return value.get<bool>();
}

std::string asString(const Value& value, const std::string& path) {
    if (!value.is_string()) typeMismatch(path, "a string", value);
    return value.get<std::string>();
}

const Value& asArray(const Value& value, const std::string& path) {
    if (!value.is_array()) typeMismatch(path, "an array", value);
    return value;
}

const Value& asObject(const Value& value, const std::string& path) {
    if (!value.is_object()) typeMismatch(path, "an object", value);
    return value;
}

}  // namespace vistrel::json
