#pragma once

// Plain 64-bit geometry values shared by the stored documents (project, cursor track,
// recording information) and their JSON forms: a point or a size is an array of two numbers,
// a rectangle an array [origin, size]. Coordinates follow whatever the caller stores; the
// documents use points with the origin at the bottom left.

#include <string>

#include "core/support/JsonFwd.h"

namespace vistrel {

struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    double width = 0;
    double height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    Point origin;
    Size size;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// The largest rectangle of `content`'s shape inside `frame`, centred on it (a picture fitted
// into a frame of another shape, bars on two sides), in the frame's coordinates; the whole frame
// when the shapes are equal. Content or a frame without a positive finite size gives the frame.
Rect fittedInside(Size content, Size frame);

namespace json {

Value toJson(const Point& point);  // [x, y]
Value toJson(const Size& size);    // [width, height]
Value toJson(const Rect& rect);    // [[x, y], [width, height]]

// Exactly two numbers (three or a non-number fail with DecodingError naming `path`).
Point asPoint(const Value& value, const std::string& path);
Size asSize(const Value& value, const std::string& path);
Rect asRect(const Value& value, const std::string& path);

}  // namespace json
}  // namespace vistrel
