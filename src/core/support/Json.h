#pragma once

// JSON for the files the system stores (project documents, cursor tracks, recording
// information, queues). Parsing goes through nlohmann::json; writing goes through our own
// writer so that the exact form is ours: "/" escaped as "\/", integral doubles without a
// fraction, shortest round-trip doubles, locale-independent, non-finite numbers refused.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/support/JsonFwd.h"

namespace vistrel::json {

struct WriteOptions {
    bool prettyPrinted = true;
    bool sortedKeys = false;
};

// Thrown when a value cannot be written (a NaN or infinite number).
class EncodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Thrown when bytes do not hold the expected JSON: malformed text, a missing key, a value of
// the wrong type, an unknown enumeration text… The message names the path of the value.
class DecodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string write(const Value& value, const WriteOptions& options = {});

// Parses bytes; malformed or truncated text throws DecodingError.
Value parse(std::string_view bytes);

// Formats a double the way the writer does (shortest round trip, "2" for 2.0).
std::string formatNumber(double value);

// Reads the members of one JSON object by name, with errors that name the coding path.
// Missing or null optional members read as absent; members that name no field are ignored.
class ObjectReader {
public:
    ObjectReader(const Value& value, std::string path);

    const Value& required(std::string_view key) const;          // any type, must be present and not null
    const Value* optional(std::string_view key) const;          // nullptr when missing or null

    double number(std::string_view key) const;
    std::int64_t integer(std::string_view key) const;
    bool boolean(std::string_view key) const;
    std::string string(std::string_view key) const;
    ObjectReader object(std::string_view key) const;
    const Value& array(std::string_view key) const;

    std::string pathOf(std::string_view key) const;
    const std::string& path() const { return path_; }
    const Value& value() const { return value_; }

private:
    const Value& value_;
    std::string path_;
};

// Typed access to a value that is not a member (array elements, top level).
double asNumber(const Value& value, const std::string& path);
std::int64_t asInteger(const Value& value, const std::string& path);
bool asBoolean(const Value& value, const std::string& path);
std::string asString(const Value& value, const std::string& path);
const Value& asArray(const Value& value, const std::string& path);
const Value& asObject(const Value& value, const std::string& path);

[[noreturn]] void fail(const std::string& path, std::string_view problem);

}  // namespace vistrel::json
