#pragma once

// The FCPXML library's error: seventeen cases, each with a fixed English text built from its payload.
// It is thrown as an exception whose what() (and description()) is that text, exactly; the texts keep
// their historical spellings ("unitialized", the lone ")" closing an attribute's nested error) because
// callers and logs match them.
//
// Cases are made through the named constructors below, one per case, in the case order of `Kind`.
// Payloads that are model objects are passed already rendered:
//   - an XML node as its XML text (the element mapping renders it with its serializer),
//   - types as their unqualified model names ("AssetClip"),
//   - arbitrary values (invalidValue, invalidResource) as their one-line debug text.

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cutlane/model/ChildQuantity.h"
#include "cutlane/model/ID.h"

namespace cutlane {

class FCPXMLError : public std::exception {
public:
    // Declaration order is part of the type.
    enum class Kind : std::uint8_t {
        invalidNode,
        invalidElement,
        unmatchedElement,
        expectedElements,
        invalidAttribute,
        uninitializedAttribute,
        invalidChild,
        invalidValue,
        invalidPath,
        invalidVersion,
        missingAttribute,
        missingChild,
        minimumChildren,
        duplicateResource,
        missingResource,
        invalidResource,
        invalidRoot,
    };

    // "invalid node '<xml>' because <reason>"
    static FCPXMLError invalidNode(std::string nodeXml, std::string reason);
    // "invalid element with name "<name>" because <reason>" (no name: <nil>)
    static FCPXMLError invalidElement(std::optional<std::string> name, std::string reason);
    // "element with name "<name>" must match one of ["A", "B"]"
    static FCPXMLError unmatchedElement(std::optional<std::string> name, std::vector<std::string> typeNames);
    // "expected at least 1 elements but actually had 0"
    static FCPXMLError expectedElements(ChildQuantity quantity, std::int64_t actual);
    // "invalid attribute named "<name>" with value of "<text>"" + (": <error>)" when an error is given)
    static FCPXMLError invalidAttribute(std::string name, std::optional<std::string> stringValue,
                                        std::optional<std::string> errorDescription = std::nullopt);
    // Same, taking the underlying error (kept, and described by its what()).
    static FCPXMLError invalidAttribute(std::string name, std::optional<std::string> stringValue,
                                        std::exception_ptr error);
    // "unitialized <Type> attribute named "<name>""
    static FCPXMLError uninitializedAttribute(std::string name, std::string_view typeName);
    // "invalid child named "<name>" because <reason>"
    static FCPXMLError invalidChild(std::string name, std::string reason);
    // "invalid value of "<value>" because <reason>"
    static FCPXMLError invalidValue(std::string valueDescription, std::string reason);
    // "invalid path of "<path>" because <reason>"
    static FCPXMLError invalidPath(std::string path, std::string reason);
    // "invalid version: 1.5" (no text: <nil>)
    static FCPXMLError invalidVersion(std::optional<std::string> versionText);
    // "missing attribute named "<name>""
    static FCPXMLError missingAttribute(std::string name);
    // "missing element of <Type>"
    static FCPXMLError missingChild(std::string_view typeName);
    // "minimum children with the name "<name>" is <min>, but actually has <count>"
    static FCPXMLError minimumChildren(std::string name, std::int64_t minimum, std::int64_t count);
    // "a resource with the same ID as an existing resource was added: <r1>"
    static FCPXMLError duplicateResource(ID id);
    // "a resource with the specified ID could not be found: <r1>"
    static FCPXMLError missingResource(ID id);
    // "resource with ID of <r1> was expected to be Format, Asset but was <found>"
    static FCPXMLError invalidResource(ID id, std::vector<std::string> expectedTypeNames,
                                       std::string foundDescription);
    // "missing root element"
    static FCPXMLError invalidRoot();

    Kind kind() const noexcept { return data_->kind; }
    const char* what() const noexcept override { return data_->text.c_str(); }
    const std::string& description() const noexcept { return data_->text; }

    // Payload, where the case has it (empty otherwise).
    const std::optional<std::string>& name() const noexcept { return data_->name; }
    const std::string& reason() const noexcept { return data_->reason; }
    const std::optional<std::string>& stringValue() const noexcept { return data_->stringValue; }
    const std::vector<std::string>& typeNames() const noexcept { return data_->typeNames; }
    const std::optional<ID>& id() const noexcept { return data_->id; }
    const std::optional<ChildQuantity>& quantity() const noexcept { return data_->quantity; }
    std::int64_t minimum() const noexcept { return data_->minimum; }
    std::int64_t count() const noexcept { return data_->count; }
    // invalidAttribute's nested error, when it was given as an exception.
    const std::exception_ptr& underlyingError() const noexcept { return data_->underlying; }

private:
    struct Data {
        Kind kind;
        std::string text;
        std::optional<std::string> name;
        std::string reason;
        std::optional<std::string> stringValue;
        std::vector<std::string> typeNames;
        std::optional<ID> id;
        std::optional<ChildQuantity> quantity;
        std::int64_t minimum = 0;
        std::int64_t count = 0;
        std::exception_ptr underlying;
    };

    explicit FCPXMLError(std::shared_ptr<const Data> data) : data_(std::move(data)) {}

    std::shared_ptr<const Data> data_;  // shared so copying the exception never throws
};

}  // namespace cutlane
