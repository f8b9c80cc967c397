#pragma once

#include <cstdint>

// Windows that must never appear in a display or area recording (the editor, export and
// settings windows) carry an X property on their top-level client window. The capture engine
// composites the screen from top-level windows itself and leaves out every window whose client
// window carries the property (with a reparenting window manager the client window is the child
// of the frame that holds WM_STATE). Plain header without Qt or xcb so both sides can use it.
namespace vistrel::capture_exclusion {

// Atom name of the property.
inline constexpr char kPropertyName[] = "_VISTREL_EXCLUDE_FROM_CAPTURE";
// The property is of type CARDINAL, format 32, with this single value.
inline constexpr std::uint32_t kExcludedValue = 1;

}  // namespace vistrel::capture_exclusion
