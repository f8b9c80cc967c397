#include "cutlane/FCPXMLError.h"

#include <charconv>

namespace cutlane {

namespace {

std::string inQuotes(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 2);
    out.push_back('"');
    out.append(s);
    out.push_back('"');
    return out;
}

std::string quotedOrNil(const std::optional<std::string>& s) { return s ? inQuotes(*s) : std::string("<nil>"); }

std::string decimal(std::int64_t v) {
    char buffer[24];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, r.ptr);
}

}  // namespace

std::string ChildQuantity::description() const {
    switch (kind_) {
        case Kind::between:
            return "between " + decimal(min_) + " and " + decimal(max_);
        case Kind::atLeast:
            return "at least " + decimal(min_);
        case Kind::atMost:
            return "at most " + decimal(max_);
        case Kind::exactly:
            return "exactly " + decimal(min_);
        case Kind::unlimited:
            break;
    }
    return "unlimited";
}

#define CUTLANE_MAKE(kindName)         \
    auto d = std::make_shared<Data>(); \
    d->kind = Kind::kindName

FCPXMLError FCPXMLError::invalidNode(std::string nodeXml, std::string reason) {
    CUTLANE_MAKE(invalidNode);
    d->text = "invalid node '" + nodeXml + "' because " + reason;
    d->stringValue = std::move(nodeXml);
    d->reason = std::move(reason);
    return FCPXMLError(std::move(d));
}

FCPXMLError FCPXMLError::invalidElement(std::optional<std::string> name, std::string reason) {
    CUTLANE_MAKE(invalidElement);
    d->text = "invalid element with name " + quotedOrNil(name) + " because " + reason;
    d->name = std::move(name);
    d->reason = std::move(reason);
    return FCPXMLError(std::move(d));
}

FCPXMLError FCPXMLError::unmatchedElement(std::optional<std::string> name,
                                          std::vector<std::string> typeNames) {
    CUTLANE_MAKE(unmatchedElement);
    std::string list = "[";
    for (std::size_t i = 0; i < typeNames.size(); ++i) {
        if (i > 0) list += ", ";
        list += inQuotes(typeNames[i]);
    }
    list += "]";
    d->text = "element with name " + quotedOrNil(name) + " must match one of " + list;
    d->name = std::move(name);
    d->typeNames = std::move(typeNames);
    return FCPXMLError(std::move(d));
}

FCPXMLError FCPXMLError::expectedElements(ChildQuantity quantity, std::int64_t actual) {
    CUTLANE_MAKE(expectedElements);
    d->text = "expected " + quantity.description() + " elements but actually had " + decimal(actual);
    d->quantity = quantity;
    d->count = actual;
    return FCPXMLError(std::move(d));
}

FCPXMLError FCPXMLError::invalidAttribute(std::string name, std::optional<std::string> stringValue,
                                          std::optional<std::string> errorDescription) {
    CUTLANE_MAKE(invalidAttribute);
    d->text = "invalid attribute named " + inQuotes(name) + " with value of " + quotedOrNil(stringValue);
    if (errorDescription) d->text += ": " + *errorDescription + ")";
    d->name = std::move(name);
    d->stringValue = std::move(stringValue);
    d->reason = errorDescription.value_or(std::string());
    return FCPXMLError(std::move(d));
}

FCPXMLError FCPXMLError::invalidAttribute(std::string name, std::optional<std::string> stringValue,
                                          std::exception_ptr error) {
    std::optional<std::string> description;
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            description = e.what();
        } catch (...) {
            description = "unknown error";
        }
    }
    FCPXMLError made = invalidAttribute(std::move(name), std::move(stringValue), std::move(description));
    auto d = std::make_shared<Data>(*made.data_);
    d->underlying = std::move(error);
    return FCPXMLError(std::move(d));
}

FCPXMLError FCPXMLError::uninitializedAttribute(std::string name, std::string_view typeName) {
    CUTLANE_MAKE(uninitializedAttribute);
    d->text = "unitialized " + std::string(typeName) + " attribute named " + inQuotes(name);
    d->name = std::move(name);
    d->typeNames = {std::string(typeName)};
    return FCPXMLError(std::move(d));
}

FCPXMLError FCPXMLError::invalidChild(std::string name, std::string reason) {
    CUTLANE_MAKE(invalidChild);
    d->text = "invalid child named " + inQuotes(name) + " because " + reason;
    d->name = std::move(name);
    d->reason = std::move(reason);
    return FCPXMLError(std::move(d));
}

FCPXMLError FCPXMLError::invalidValue(std::string valueDescription, std::string reason) {
    CUTLANE_MAKE(invalidValue);
    d->text = "invalid value of " + inQuotes(valueDescription) + " because " + reason;
    d->stringValue = std::move(valueDescription);
    d->reason = std::move(reason);
    return FCPXMLError(std::move(d));
}

FCPXMLError FCPXMLError::invalidPath(std::string path, std::string reason) {
    CUTLANE_MAKE(invalidPath);
    d->text = "invalid path of " + inQuotes(path) + " because " + reason;
    d->stringValue = std::move(path);
    d->reason = std::move(reason);
    return FCPXMLError(std::move(d));
}

FCPXMLError FCPXMLError::invalidVersion(std::optional<std::string> versionText) {
    CUTLANE_MAKE(invalidVersion);
    d->text = "invalid version: " + versionText.value_or("<nil>");
    d->stringValue = std::move(versionText);
    return FCPXMLError(std::move(d));
}

FCPXMLError FCPXMLError::missingAttribute(std::string name) {
    CUTLANE_MAKE(missingAttribute);
    d->text = "missing attribute named " + inQuotes(name);
    d->name = std::move(name);
    return FCPXMLError(std::move(d));
}

FCPXMLError FCPXMLError::missingChild(std::string_view typeName) {
    CUTLANE_MAKE(missingChild);
    d->text = "missing element of " + std::string(typeName);
    d->typeNames = {std::string(typeName)};
    return FCPXMLError(std::move(d));
}

FCPXMLError FCPXMLError::minimumChildren(std::string name, std::int64_t minimum, std::int64_t count) {
    CUTLANE_MAKE(minimumChildren);
    d->text = "minimum children with the name " + inQuotes(name) + " is " + decimal(minimum) +
              ", but actually has " + decimal(count);
    d->name = std::move(name);
    d->minimum = minimum;
    d->count = count;
    return FCPXMLError(std::move(d));
}

FCPXMLError FCPXMLError::duplicateResource(ID id) {
    CUTLANE_MAKE(duplicateResource);
    d->text = "a resource with the same ID as an existing resource was added: " + id.description();
    d->id = std::move(id);
    return FCPXMLError(std::move(d));
}

FCPXMLError FCPXMLError::missingResource(ID id) {
    CUTLANE_MAKE(missingResource);
    d->text = "a resource with the specified ID could not be found: " + id.description();
    d->id = std::move(id);
    return FCPXMLError(std::move(d));
}

FCPXMLError FCPXMLError::invalidResource(ID id, std::vector<std::string> expectedTypeNames,
                                         std::string foundDescription) {
    CUTLANE_MAKE(invalidResource);
    std::string expected;
    for (std::size_t i = 0; i < expectedTypeNames.size(); ++i) {
        if (i > 0) expected += ", ";
        expected += expectedTypeNames[i];
    }
    d->text = "resource with ID of " + id.description() + " was expected to be " + expected + " but was " +
              foundDescription;
    d->id = std::move(id);
    d->typeNames = std::move(expectedTypeNames);
    d->stringValue = std::move(foundDescription);
    return FCPXMLError(std::move(d));
}

FCPXMLError FCPXMLError::invalidRoot() {
    CUTLANE_MAKE(invalidRoot);
    d->text = "missing root element";
    return FCPXMLError(std::move(d));
}

#undef CUTLANE_MAKE

}  // namespace cutlane
