#include "cutlane/validate/Require.h"

namespace cutlane {

std::string Violation::description() const {
    return "requires " + context + " is " + required + ", but failed because " + actual;
}

namespace {

std::string errorText(const std::vector<Violation>& violations) {
    std::string out = "verification failed:";
    for (const Violation& v : violations) out += "\n\t" + v.description();
    return out;
}

}  // namespace

Validate::Error::Error(std::vector<Violation> violations)
    : std::runtime_error(errorText(violations)), violations_(std::move(violations)) {}

Validate::Error Validate::Error::failed(std::vector<Violation> dueTo) { return Error(std::move(dueTo)); }

void Validate::add(Violation violation) { violations().push_back(std::move(violation)); }

void Validate::check() const {
    if (!violations().empty()) throw Error::failed(violations());
}

Require::Require(std::string path, std::shared_ptr<Validate> validate, XMLContext context, Registry& registry)
    : path_(std::move(path)), validate_(std::move(validate)), context_(context), registry_(&registry) {}

std::string Require::joined(std::string_view name, Separator separator) const {
    std::string out = path_;
    if (separator == Separator::dot) {
        out += '.';
        out += name;
    } else {
        out += '[';
        out += name;
        out += ']';
    }
    return out;
}

std::string Require::joined(std::size_t index, Separator separator) const {
    return joined(std::to_string(index), separator);
}

void Require::thatCount(std::size_t count, std::string_view name, Separator separator,
                        ChildQuantity quantity) const {
    if (quantity.allows(static_cast<std::int64_t>(count))) return;
    add(joined(name, separator), quantity.description() + " items",
        "it has " + std::to_string(count) + " items");
}

Require Require::derived(std::string_view name, Separator separator) const {
    Require out = *this;
    out.path_ = joined(name, separator);
    return out;
}

Require Require::derived(std::size_t index, Separator separator) const {
    return derived(std::to_string(index), separator);
}

void Require::add(std::string context, std::string required, std::string actual) const {
    validate_->add(Violation{std::move(context), std::move(required), std::move(actual)});
}

ReportViolation Require::reporter() const {
    return [collector = validate_](std::string context, std::string required, std::string actual) {
        collector->add(Violation{std::move(context), std::move(required), std::move(actual)});
    };
}

std::string_view text(Require::OptionalValue value) {
    return value == Require::OptionalValue::nil ? "nil" : "something";
}

std::optional<Require::OptionalValue> optionalValueFromText(std::string_view text) {
    if (text == "nil") return Require::OptionalValue::nil;
    if (text == "something") return Require::OptionalValue::something;
    return std::nullopt;
}

}  // namespace cutlane
