#include "core/rendering/PreviewShaders.h"

namespace vistrel::rendering::shaders {

std::string_view functionName(FragmentFunction function) {
    switch (function) {
        case FragmentFunction::textureFragment:
            return "textureFragment";
        case FragmentFunction::roundedCornersFragment:
            return "roundedCornersFragment";
        case FragmentFunction::dropShadowFragment:
            return "dropShadowFragment";
        case FragmentFunction::motionBlurFragment:
            return "motionBlurFragment";
        case FragmentFunction::cursorCompositeFragment:
            return "cursorCompositeFragment";
        case FragmentFunction::backgroundFragment:
            return "backgroundFragment";
    }
    return "textureFragment";
}

std::string_view vertexSource() {
    return R"(#version 330 core
layout(location = 0) in vec4 quad;  // clip-space x, y; texture u, v
uniform bool flipY;
out vec2 texCoord;
void main() {
    gl_Position = vec4(quad.x, flipY ? -quad.y : quad.y, 0.0, 1.0);
    texCoord = quad.zw;
}
)";
}

std::string_view librarySource() {
    return R"(#version 330 core
in vec2 texCoord;
out vec4 fragColor;

uniform sampler2D texture0;
uniform sampler2D texture1;

struct BackgroundUniforms {
    vec4 color;
    bool gradientEnabled;
    float blurAmount;
};
struct ShadowUniforms {
    vec2 shadowOffset;
    float shadowBlur;
    float shadowOpacity;
    float cornerRadius;
    float padding;
};
struct CursorUniforms {
    vec2 position;
    vec2 hotspot;
    float scale;
    int isClicking;
    float clickAnimationScale;
};
struct MotionBlurUniforms {
    float strength;
    int samples;
};

uniform BackgroundUniforms background;
uniform ShadowUniforms shadow;
uniform CursorUniforms cursor;
uniform MotionBlurUniforms motionBlur;
uniform float cornerRadius;   // roundedCornersFragment
uniform vec2 textureSize0;    // roundedCornersFragment: texture 0 in pixels
uniform vec2 viewportSize;    // cursorCompositeFragment: the target in pixels

// The Hermite step t·t·(3 − 2t), t = (x − e0) / (e1 − e0) clamped to 0…1; unlike GLSL's
// smoothstep it is defined for e0 > e1 too (then it falls from 1 to 0).
float hermiteStep(float e0, float e1, float x) {
    float t = clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

vec4 textureFragment(vec2 uv) {
    return texture(texture0, uv);
}

vec4 backgroundFragment(vec2 uv) {
    vec4 color = background.color;
    if (background.gradientEnabled) {
        float g = 1.0 - hermiteStep(0.0, 0.7, distance(uv, vec2(0.5)));
        color.rgb = mix(color.rgb, color.rgb * 1.2, g * 0.3);
    }
    return color;
}

vec4 roundedCornersFragment(vec2 uv) {
    vec4 color = texture(texture0, uv);
    float r = cornerRadius;
    vec2 p = uv * textureSize0;
    float dx = min(p.x, textureSize0.x - p.x);
    float dy = min(p.y, textureSize0.y - p.y);
    if (dx < r && dy < r) {
        float d = distance(vec2(dx, dy), vec2(r));
        // Premultiplied: fading the alpha fades the colour with it.
        if (d > r) color *= 0.0;
        else if (d > r - 1.0) color *= 1.0 - (d - (r - 1.0));
    }
    return color;
}

vec4 dropShadowFragment(vec2 uv) {
    vec2 size = vec2(textureSize(texture0, 0));
    vec2 contentMin = vec2(shadow.padding) / size;
    vec2 contentMax = vec2(1.0) - contentMin;
    vec2 contentSize = contentMax - contentMin;
    vec2 contentCoord = (uv - contentMin) / contentSize;
    vec2 shadowCoord = contentCoord - shadow.shadowOffset / size;
    float blurRadius = shadow.shadowBlur / max(size.x, size.y);
    float alpha = 0.0;
    for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j)
            alpha += texture(texture0, shadowCoord + vec2(float(i), float(j)) * blurRadius).a;
    vec4 shadowColor = vec4(0.0, 0.0, 0.0, alpha / 9.0 * shadow.shadowOpacity);
    vec4 content = vec4(0.0);
    if (all(greaterThanEqual(contentCoord, vec2(0.0))) && all(lessThanEqual(contentCoord, vec2(1.0))))
        content = texture(texture0, contentCoord);
    return mix(shadowColor, content, content.a);
}

vec4 motionBlurFragment(vec2 uv) {
    return mix(texture(texture0, uv), texture(texture1, uv), motionBlur.strength * 0.5);
}

vec4 cursorCompositeFragment(vec2 uv) {
    vec2 cursorSize = vec2(textureSize(texture0, 0)) * cursor.scale;
    if (cursor.isClicking != 0) cursorSize *= cursor.clickAnimationScale;
    vec2 cursorPos = cursor.position - cursor.hotspot * cursor.scale;
    vec2 lo = cursorPos / viewportSize;
    vec2 size = cursorSize / viewportSize;
    vec2 hi = lo + size;
    if (all(greaterThanEqual(uv, lo)) && all(lessThanEqual(uv, hi))) {
        vec2 c = (uv - lo) / size;
        vec4 color = texture(texture0, c);
        if (cursor.isClicking != 0)
            color.rgb += vec3(hermiteStep(0.5, 0.0, distance(c, vec2(0.5))) * 0.3);
        return color;
    }
    return vec4(0.0);
}
)";
}

std::string fragmentSource(FragmentFunction function) {
    std::string source(librarySource());
    source += "\nvoid main() {\n    fragColor = ";
    source += functionName(function);
    source += "(texCoord);\n}\n";
    return source;
}

}  // namespace vistrel::rendering::shaders
