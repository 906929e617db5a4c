#version 450
// One axis of the occlusion's blur: nine taps along the step, at most a texel apart (a wider
// spacing copies a sharp crease into a row of ghost lines), weighted down by their depth's
// difference from the centre's, relative to it and times the blur sharpness: the edges of
// objects stay sharp and the sky lends nothing. The reads name their level: the device then works
// out no level of detail per pixel.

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

void main() {
  const vec2 uv = inTexCoord;
  const float z = textureLod(depth, uv, 0.0).r;
  vec2 tap = p.step.zw / 4.0;
  const float texels = length(tap * vec2(textureSize(occlusion, 0)));
  if (texels > 1.0) tap /= texels;
  float sum = 0.0, total = 0.0;
  const float sharpness = p.step.y + kRelativeSharpness / max(z, 1e-6);
  for (int k = -4; k <= 4; k++) {
    const vec2 at = uv + tap * float(k);
    const float dz = abs(textureLod(depth, at, 0.0).r - z);
    const float w = exp(-dz * sharpness);
    sum += textureLod(occlusion, at, 0.0).r * w;
    total += w;
  }
  const float ao = sum / total;
  outColor = vec4(ao, ao, ao, 1.0);
}
