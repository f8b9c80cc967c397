#pragma once

// The top-level boxes of a movie file (ISO base media, QuickTime), read by the tests to cut a
// movie at its boxes and to check that a file is a run of whole boxes.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace vistrel::test {

struct MovieBox {
    std::string type;
    std::uintmax_t start = 0;
    std::uintmax_t end = 0;
};

// Every top-level box of `bytes` (32- and 64-bit sizes; size 0: to the end). Throws
// std::runtime_error when the bytes are not a run of whole boxes: one ends past them, or a size
// is one no box can have.
inline std::vector<MovieBox> topLevelBoxes(const std::string& bytes) {
    std::vector<MovieBox> boxes;
    const auto number = [&](std::uintmax_t at, int count) {
        if (at + count > bytes.size()) throw std::runtime_error("a box header cut off");
        std::uintmax_t value = 0;
        for (int i = 0; i < count; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
        return value;
    };
    for (std::uintmax_t at = 0; at < bytes.size();) {
        std::uintmax_t size = number(at, 4);
        const std::uintmax_t header = size == 1 ? 16 : 8;
        if (size == 1) size = number(at + 8, 8);
        if (size == 0) size = bytes.size() - at;
        if (size < header || size > bytes.size() - at) throw std::runtime_error("a box cut off");
        boxes.push_back({bytes.substr(at + 4, 4), at, at + size});
        at += size;
    }
    return boxes;
}

}  // namespace vistrel::test
