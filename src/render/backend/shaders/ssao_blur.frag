#version 450
// One axis of the occlusion's blur: nine taps along the step's axis, a texel apart (a wider
// spacing copies a sharp crease into a row of ghost lines), weighted down by their depth's
// difference from the centre's, relative to it and times the blur sharpness: the edges of
// objects stay sharp and the sky lends nothing. A tap is filtered along the axis only, at the
// texel centre nearest it across (the chain's sources line up with its targets across the
// axis). Nine taps a whole texel apart lie between the same ten texels of a line, which are read
// once each: a filtered read costs four.

layout(set = 0, binding = 0) uniform sampler2D occlusion;
layout(set = 0, binding = 1) uniform sampler2D depth;
layout(set = 0, binding = 6) uniform Program {
  vec4 step;   // power, sharpness, step x, step y (texture coordinates)
  vec4 coeff;
  ivec4 form;
} p;

layout(location = 0) in vec4 inColor;  // the 2-D batch's colour, unread
layout(location = 1) in vec2 inTexCoord;
layout(location = 0) out vec4 outColor;

// A tap a thirty-second of the centre's depth off weighs 1/e.
const float kRelativeSharpness = 32.0;

// The nine taps of a texture along the axis: ten texels from the one before the pixel's place,
// clamped at the edges, and the pixel's place between them.
void R_Taps(sampler2D image, vec2 uv, ivec2 axis, out float taps[9]) {
  const ivec2 size = textureSize(image, 0);
  const vec2 pos = uv * vec2(size) - 0.5;
  const ivec2 base = ivec2(floor(pos + 0.5 * vec2(axis.yx)));  // across: the nearest centre
  const float f = dot(pos - floor(pos), vec2(axis));
  const ivec2 last = size - 1;
  float line[10];
  for (int m = 0; m < 10; m++) line[m] = texelFetch(image, clamp(base + axis * (m - 4), ivec2(0), last), 0).r;
  for (int k = 0; k < 9; k++) taps[k] = mix(line[k], line[k + 1], f);
}

void main() {
  const vec2 uv = inTexCoord;
  const ivec2 axis = p.step.z != 0.0 ? ivec2(1, 0) : ivec2(0, 1);
  float ao[9], zs[9];
  R_Taps(occlusion, uv, axis, ao);
  R_Taps(depth, uv, axis, zs);
  const float z = zs[4];
  float sum = 0.0, total = 0.0;
  const float sharpness = p.step.y + kRelativeSharpness / max(z, 1e-6);
  for (int k = 0; k < 9; k++) {
    const float w = exp(-abs(zs[k] - z) * sharpness);
    sum += ao[k] * w;
    total += w;
  }
  const float result = sum / total;
  outColor = vec4(result, result, result, 1.0);
}
