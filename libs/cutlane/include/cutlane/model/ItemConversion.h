#pragma once

// Conversions between the story item enumerations: an item becomes the case of the other enumeration
// that carries the same element type, with the element unchanged; nothing when that enumeration has no
// such case (an anchored caption is no spine item, a spine item's transition no clip item).

#include <optional>
#include <type_traits>
#include <variant>

namespace cutlane {

namespace detail {
template <class A, class Variant>
struct HoldsAlternative;
template <class A, class... Ts>
struct HoldsAlternative<A, std::variant<Ts...>> : std::disjunction<std::is_same<A, Ts>...> {};
}  // namespace detail

template <class To, class From>
std::optional<To> convertItem(const From& item) {
    return std::visit(
        [](const auto& element) -> std::optional<To> {
            using A = std::decay_t<decltype(element)>;
            if constexpr (detail::HoldsAlternative<A, typename To::Variant>::value) {
                return To(element);
            } else {
                return std::nullopt;
            }
        },
        static_cast<const typename From::Variant&>(item));
}

}  // namespace cutlane
