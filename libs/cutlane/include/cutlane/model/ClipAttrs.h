#pragma once

// Clip-like story elements with a name, a start, a duration and an enabled flag (each the element's own
// attribute; `xml::effective` gives the enabled default). Every such clip must have a duration but the
// asset clip, whose duration may be absent: it alone is `ClipAttrsWithOptionalDuration`; no type is
// both.

#include <concepts>
#include <optional>
#include <string>

#include "cutlane/model/Anchorable.h"

namespace cutlane {

struct AssetClip;

// The clip kinds whose "duration" may be absent.
template <class T>
inline constexpr bool hasOptionalDuration = false;
template <>
inline constexpr bool hasOptionalDuration<AssetClip> = true;

namespace detail {
template <class T>
concept ClipAttributes = Anchorable<T> && requires(T& element) {
    { element.name } -> std::same_as<std::optional<std::string>&>;
    { element.start } -> std::same_as<std::optional<Time>&>;
    { element.duration } -> std::same_as<std::optional<Time>&>;
    { element.enabled } -> std::same_as<std::optional<bool>&>;
};
}  // namespace detail

template <class T>
concept ClipAttrs = detail::ClipAttributes<T> && !hasOptionalDuration<T>;

template <class T>
concept ClipAttrsWithOptionalDuration = detail::ClipAttributes<T> && hasOptionalDuration<T>;

}  // namespace cutlane
