#version 450
// Fast approximate anti-aliasing: where the luma of the pixel's corners spans more than a small
// range, the colour is averaged along the edge's direction (found from the corners' luma
// gradient), from two or four taps, keeping the wider average only while its luma stays in the
// neighbourhood's range. A flat picture has no range anywhere and comes through unchanged.

layout(set = 0, binding = 0) uniform sampler2D scene;
layout(set = 0, binding = 6) uniform Program {
  vec4 rcpFrame;  // 2 / width, 2 / height, v / width, v / height
  ivec4 form;
} p;

layout(location = 0) in vec4 inColor;  // the 2-D batch's colour, unread
layout(location = 1) in vec2 inTexCoord;
layout(location = 0) out vec4 outColor;

float Luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }

void main() {
  const vec2 texel = p.rcpFrame.xy * 0.5;
  const ivec2 at = ivec2(gl_FragCoord.xy), last = textureSize(scene, 0) - 1;
  const vec4 centre = texelFetch(scene, at, 0);
  const float lumaM = Luma(centre.rgb);
  const float lumaNW = Luma(texelFetch(scene, clamp(at + ivec2(-1, -1), ivec2(0), last), 0).rgb);
  const float lumaNE = Luma(texelFetch(scene, clamp(at + ivec2(1, -1), ivec2(0), last), 0).rgb);
  const float lumaSW = Luma(texelFetch(scene, clamp(at + ivec2(-1, 1), ivec2(0), last), 0).rgb);
  const float lumaSE = Luma(texelFetch(scene, clamp(at + ivec2(1, 1), ivec2(0), last), 0).rgb);
  const float lumaMin = min(lumaM, min(min(lumaNW, lumaNE), min(lumaSW, lumaSE)));
  const float lumaMax = max(lumaM, max(max(lumaNW, lumaNE), max(lumaSW, lumaSE)));
  if (lumaMax - lumaMin < max(1.0 / 32.0, lumaMax * 0.125)) {
    outColor = centre;
    return;
  }
  vec2 dir = vec2(-((lumaNW + lumaNE) - (lumaSW + lumaSE)), (lumaNW + lumaSW) - (lumaNE + lumaSE));
  const float reduce = max((lumaNW + lumaNE + lumaSW + lumaSE) * 0.03125, 1.0 / 128.0);
  const float scale = 1.0 / (min(abs(dir.x), abs(dir.y)) + reduce);
  dir = clamp(dir * scale, vec2(-8.0), vec2(8.0)) * texel;
  const vec2 uv = (vec2(at) + 0.5) * texel;
  const vec3 a = 0.5 * (texture(scene, uv + dir * (1.0 / 3.0 - 0.5)).rgb + texture(scene, uv + dir * (2.0 / 3.0 - 0.5)).rgb);
  const vec3 b = a * 0.5 + 0.25 * (texture(scene, uv - dir * 0.5).rgb + texture(scene, uv + dir * 0.5).rgb);
  const float lumaB = Luma(b);
  outColor = vec4(lumaB < lumaMin || lumaB > lumaMax ? a : b, centre.a);
}
