#include "cutlane/extensions/UnicodeText.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <optional>

namespace cutlane {

namespace {

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Well-formed UTF-8: no stray or missing continuation bytes, no overlong forms, no surrogates, nothing
// above U+10FFFF. (ICU's own conversion would turn each bad sequence into U+FFFD, so two different
// invalid texts would normalise alike.)
bool isUtf8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c < 0) return false;
    }
    return true;
}

// The text in normalisation form C, or nothing when it is no UTF-8 or ICU fails.
std::optional<icu::UnicodeString> composed(std::string_view text) {
    if (!isUtf8(text)) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return std::nullopt;
    const icu::UnicodeString source =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    if (source.isBogus()) return std::nullopt;
    icu::UnicodeString out = nfc->normalize(source, status);
    if (U_FAILURE(status)) return std::nullopt;
    return out;
}

}  // namespace

bool canonicallyEqual(std::string_view a, std::string_view b) {
    if (a == b) return true;
    if (isAscii(a) && isAscii(b)) return false;
    const auto na = composed(a);
    const auto nb = composed(b);
    return na && nb && *na == *nb;
}

std::string canonicalForm(std::string_view text) {
    if (isAscii(text)) return std::string(text);
    const auto normal = composed(text);
    if (!normal) return std::string(text);
    std::string out;
    normal->toUTF8String(out);
    return out;
}

}  // namespace cutlane
