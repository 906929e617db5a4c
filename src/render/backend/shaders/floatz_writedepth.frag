#version 450
// Copies a cached depth map into the depth target it is drawn over: each pixel takes the depth
// the feedback image holds under it (depth is reversed: 0 is far). Drawn into the depth target
// alone.

layout(set = 0, binding = 0) uniform sampler2D cachedDepth;

layout(location = 0) in vec4 inColor;  // the 2-D batch's outputs; the colour is unread
layout(location = 1) in vec2 inTexCoord;

void main() {
  ivec2 size = textureSize(cachedDepth, 0);
  ivec2 at = clamp(ivec2(inTexCoord * vec2(size)), ivec2(0), size - 1);
  gl_FragDepth = texelFetch(cachedDepth, at, 0).r;
}
