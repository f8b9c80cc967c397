#pragma once

// Small helpers for optional values and lists.

#include <optional>
#include <source_location>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace cutlane {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// For generic code holding a value of any type: false only for an empty std::optional. Only the outer
// level counts (an optional holding an empty optional is something).
template <class T>
constexpr bool isSomething(const T& value) {
    if constexpr (IsOptional<T>::value) {
        return value.has_value();
    } else {
        (void)value;
        return true;
    }
}

// A required value was absent: a fault of the code, never of document input (input errors are
// FCPXMLErrors). The text is "Required value was nil in <file>, at line <n>[. Debugging hint: <hint>]".
class RequiredValueError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

std::string requiredValueMessage(const std::source_location& where, const std::optional<std::string>& hint);

// The held value; an absent one throws RequiredValueError. `hint` (callable giving an optional text, or
// a text) is evaluated only when the value is absent.
template <class T, class Hint>
T require(std::optional<T> value, Hint&& hint,
          const std::source_location where = std::source_location::current()) {
    if (value) return std::move(*value);
    std::optional<std::string> text;
    if constexpr (std::is_invocable_v<Hint>) {
        text = std::forward<Hint>(hint)();
    } else {
        text = std::string(std::forward<Hint>(hint));
    }
    throw RequiredValueError(requiredValueMessage(where, text));
}

template <class T>
T require(std::optional<T> value, const std::source_location where = std::source_location::current()) {
    if (value) return std::move(*value);
    throw RequiredValueError(requiredValueMessage(where, std::nullopt));
}

// Applies `transform` (giving an optional) to every element in order and keeps the present results.
// An exception from the transform stops the walk and propagates.
template <class Range, class Transform>
auto compactMap(const Range& range, Transform&& transform) {
    using Result = std::invoke_result_t<Transform&, decltype(*std::begin(range))>;
    std::vector<typename Result::value_type> out;
    for (const auto& element : range) {
        if (auto mapped = transform(element)) out.push_back(std::move(*mapped));
    }
    return out;
}

}  // namespace cutlane
