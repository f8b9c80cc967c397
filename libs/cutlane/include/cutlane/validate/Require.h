#pragma once

// The checking context of a validation: where the value under check sits (its path, "self" at the root),
// the collector that every violation of one check goes to, the version the check is made for and the
// registry that references resolve against. A `Require` is a small value: deriving one for a field
// copies the path and shares the collector. See cutlane/validate/Validation.h for the entry point.

#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cutlane/model/ChildQuantity.h"
#include "cutlane/model/ContentRule.h"
#include "cutlane/xml/XMLContext.h"

namespace cutlane {

class Registry;
template <class T>
class IDREF;

// One failed requirement: the full path of the failing value, what was required and why it failed.
struct Violation {
    std::string context;
    std::string required;
    std::string actual;

    // "requires <context> is <required>, but failed because <actual>"
    std::string description() const;

    friend bool operator==(const Violation&, const Violation&) = default;
};

// The collector of one check: the violations in the order they were found.
class Validate {
public:
    // The error of a failed check: every violation, in order. what() is "verification failed:" followed
    // by one line per violation, each starting with a tab.
    class Error : public std::runtime_error {
    public:
        static Error failed(std::vector<Violation> dueTo);
        const std::vector<Violation>& violations() const { return violations_; }

    private:
        explicit Error(std::vector<Violation> violations);
        std::vector<Violation> violations_;
    };

    Validate() = default;
    virtual ~Validate() = default;

    virtual const std::vector<Violation>& violations() const { return violations_; }
    virtual std::vector<Violation>& violations() { return violations_; }
    virtual void add(Violation violation);
    // Throws Error::failed with every violation when there is at least one.
    virtual void check() const;

private:
    std::vector<Violation> violations_;
};

class Require {
public:
    // How a name joins the path: "path.name" or "path[name]".
    enum class Separator { dot, subscript };
    // Whether a value must be present ("something") or absent ("nil").
    enum class OptionalValue { nil, something };

    // The outcome of one test: pass, or fail with a text saying what was found.
    class Result {
    public:
        static Result pass() { return Result(std::nullopt); }
        static Result fail(std::string because) { return Result(std::move(because)); }
        bool passed() const { return !because_; }
        const std::optional<std::string>& because() const { return because_; }

    private:
        explicit Result(std::optional<std::string> because) : because_(std::move(because)) {}
        std::optional<std::string> because_;
    };

    Require(std::string path, std::shared_ptr<Validate> validate, XMLContext context, Registry& registry);

    const std::string& path() const { return path_; }
    Validate& validate() const { return *validate_; }
    const XMLContext& context() const { return context_; }
    Registry& registry() const { return *registry_; }

    // The path joined with a name or an index.
    std::string joined(std::string_view name, Separator separator) const;
    std::string joined(std::size_t index, Separator separator) const;

    // Runs the test on the value; a failure adds (path joined with the name, required, the reason).
    template <class V, class Test>
    void that(const V& value, std::string_view name, Separator separator, std::string_view required,
              Test&& test) const {
        Result result = test(value);
        if (!result.passed()) add(joined(name, separator), std::string(required), *result.because());
    }
    template <class V, class Test>
    void that(const V& value, std::size_t index, Separator separator, std::string_view required,
              Test&& test) const {
        that(value, std::to_string(index), separator, required, std::forward<Test>(test));
    }

    // Records a failure found by the caller's own test.
    void that(std::string_view name, Separator separator, std::string required, std::string because) const {
        add(joined(name, separator), std::move(required), std::move(because));
    }
    void that(std::size_t index, Separator separator, std::string required, std::string because) const {
        add(joined(index, separator), std::move(required), std::move(because));
    }

    // The value must be present (`something`) or absent (`nil`). `describe` gives the text of a present
    // value for the failure "it is <value>".
    template <class V, class Describe>
    void that(const std::optional<V>& value, std::string_view name, Separator separator,
              OptionalValue expected, Describe&& describe) const {
        if (expected == OptionalValue::something && !value) {
            add(joined(name, separator), "something", "it is nil");
        } else if (expected == OptionalValue::nil && value) {
            add(joined(name, separator), "nil", "it is " + describe(*value));
        }
    }
    // Presence only (a present value is never described).
    template <class V>
    void thatIsSomething(const std::optional<V>& value, std::string_view name, Separator separator) const {
        if (!value) add(joined(name, separator), "something", "it is nil");
    }

    // The number of elements must satisfy the quantity: ("<quantity> items", "it has <n> items").
    void thatCount(std::size_t count, std::string_view name, Separator separator,
                   ChildQuantity quantity) const;
    template <class Collection>
    void that(const Collection& collection, std::string_view name, Separator separator,
              ChildQuantity contains) const {
        thatCount(std::size(collection), name, separator, contains);
    }

    // A context for a field or an item of the value: the path joined with the name or index, the same
    // collector, version and registry.
    Require derived(std::string_view name, Separator separator) const;
    Require derived(std::size_t index, Separator separator) const;

    // Checks a nested value (anything Validatable, cutlane/validate/Validation.h) under the path joined
    // with the name or index; what it finds goes to the same collector.
    template <class V>
    void validation(const V& value, std::string_view name, Separator separator) const {
        validateValue(value, derived(name, separator));
    }
    template <class V>
    void validation(const V& value, std::size_t index, Separator separator) const {
        validateValue(value, derived(index, separator));
    }

    // Adds one violation with a full context path.
    void add(std::string context, std::string required, std::string actual) const;
    // A callback that adds each reported violation (for content rules written against ReportViolation).
    ReportViolation reporter() const;

private:
    std::string path_;
    std::shared_ptr<Validate> validate_;
    XMLContext context_;
    Registry* registry_;
};

// A reference must resolve in the registry to a T: a violation at "<path>.id" otherwise ("no value with
// ID: \"r1\"", or "the value is a Format" when something else is stored there).
template <class T>
void validateValue(const IDREF<T>& reference, const Require& require);

// "nil" or "something".
std::string_view text(Require::OptionalValue value);
std::optional<Require::OptionalValue> optionalValueFromText(std::string_view text);

}  // namespace cutlane
