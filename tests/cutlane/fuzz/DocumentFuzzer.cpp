// libFuzzer target: any byte string read as a whole document through the root must either give a
// document or fail with one of the library's errors. A document that was read is validated (which
// either passes or lists its violations), and must write back for its
// own version and for the newest one, and what is written must read back; from the second generation
// on (decimals are written with at most ten fraction digits, adjacent text runs merge) writing and
// reading again changes nothing. Before all that, the parsed document's read-only tree must be the
// tree libxml2 builds of the same bytes (or both fail alike). Built with clang by tests/cutlane/fuzz/run.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>

#include "../TreeComparison.h"
#include "cutlane/FCPXMLError.h"
#include "cutlane/model/FCPXML.h"
#include "cutlane/validate/Validation.h"
#include "cutlane/xml/Codec.h"
#include "cutlane/xml/ContentModel.h"
#include "cutlane/xml/XmlNode.h"

using namespace cutlane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string outcome = test::parseOutcome(text, false);
    if (outcome != test::parseOutcome(text, true)) std::abort();
    if (outcome == "no error") {
        for (const bool keepWhitespace : {false, true}) {
            if (!test::treeDifferences(text, keepWhitespace).empty()) std::abort();
        }
    }
    FCPXML document;
    try {
        document = FCPXML::fromXMLString(text);
    } catch (const xml::ParseError&) {
        return 0;
    } catch (const FCPXMLError&) {
        return 0;
    } catch (const xml::ExpectationError&) {
        return 0;
    } catch (const AttributeConversionError&) {
        return 0;
    }
    (void)std::hash<FCPXML>{}(document);
    try {
        validate(document);
    } catch (const Validate::Error&) {
    }
    (void)document.project();
    (void)document.library();
    (void)document.events();
    for (const FCPXMLVersion target : {document.version, FCPXMLVersion::v1_14}) {
        std::string written;
        try {
            written = document.toXMLString(target);
        } catch (const FCPXMLError&) {
            continue;  // content that cannot be written for that version (named in the error)
        }
        const FCPXML back = FCPXML::fromXMLString(written);
        if (back.version != target) std::abort();
        const std::string again = back.toXMLString();
        const FCPXML third = FCPXML::fromXMLString(again);
        if (!(third == back)) std::abort();
        if (std::hash<FCPXML>{}(third) != std::hash<FCPXML>{}(back)) std::abort();
    }
    return 0;
}
