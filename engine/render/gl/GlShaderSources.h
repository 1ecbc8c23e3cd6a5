#pragma once

// The GLSL sources of the renderer's programs, from engine/render/gl/shaders/ (embedded at
// build time).
namespace engine::gl::shaders {

// Shared by both mesh programs; the light per vertex serves the cheap one.
extern const char* const meshVert;
// The full surface: light per pixel, rim, bands, sky gradient, texture and fog.
extern const char* const meshFrag;
// The cheap surface: the colour lit per vertex and the texture, nothing per pixel beyond that.
extern const char* const cheapFrag;
// Screen-space quads of the UI, in pixels.
extern const char* const uiVert;
extern const char* const uiFrag;

} // namespace engine::gl::shaders
