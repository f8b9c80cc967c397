#pragma once

// The preview's shader library: one GLSL 3.30 core source text with the vertex function and the
// fragment functions every preview pipeline is built from. A pipeline is the vertex source plus
// the library with a main() that calls one fragment function (see fragmentSource).
//
// Conventions shared by every function: a full-target quad; texture coordinate (u, v) with
// (0, 0) at the top left of the target and (1, 1) at the bottom right; every texture holds its
// top row first; colours are premultiplied RGBA.

#include <string>
#include <string_view>

namespace vistrel::rendering::shaders {

// The fragment functions a pipeline can be built from.
enum class FragmentFunction {
    textureFragment,
    roundedCornersFragment,
    dropShadowFragment,
    motionBlurFragment,
    cursorCompositeFragment,
    backgroundFragment,
};

std::string_view functionName(FragmentFunction function);

// The vertex stage: attribute 0 holds (x, y, u, v) per vertex; `flipY` mirrors the quad
// vertically, used when drawing into a texture so that it too holds its top row first.
std::string_view vertexSource();

// The library: uniform blocks, the shared step function and every fragment function.
std::string_view librarySource();

// The library with a main() that writes `function`'s result.
std::string fragmentSource(FragmentFunction function);

}  // namespace vistrel::rendering::shaders
