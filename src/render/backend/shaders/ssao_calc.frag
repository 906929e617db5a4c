#version 450
// Screen-space occlusion from the view-space depth: samples on a disc of the radius the constants
// give (a fraction of the target's height, square on screen), turned per pixel by the 8 x 8
// rotation image; a sample nearer the camera than the pixel occludes it by its depth difference
// times the depth scale, fading with the difference over the falloff and ignored past the range.
// A surface facing the camera has no nearer samples: it stays at 1.

layout(set = 0, binding = 0) uniform sampler2D depth;
layout(set = 0, binding = 1) uniform sampler2D rotations;
layout(set = 0, binding = 6) uniform Program {
  vec4 falloff;     // -1 / falloff, range squared, depth scale, bias scale
  vec4 uvToRot;     // the target's size / 8, fade
  vec4 sampleMat;   // radius on x, -, -, radius on y
  vec4 reject;      // 1 / size, -, 1 / rejection depth
  ivec4 form;       // x: samples
} p;

layout(location = 0) in vec4 inColor;  // the 2-D batch's colour, unread
layout(location = 1) in vec2 inTexCoord;
layout(location = 0) out vec4 outColor;

void main() {
  const vec2 uv = inTexCoord;
  const float z = texture(depth, uv).r;
  const ivec2 cell = ivec2(floor(uv * p.uvToRot.xy * 8.0)) & 7;
  const vec2 rot = texelFetch(rotations, cell, 0).rg;
  const int n = max(p.form.x, 1);
  float sum = 0.0;
  for (int k = 0; k < n; k++) {
    const float a = float(k) * 2.3999632;
    const float t = (float(k) + 0.5) / float(n);
    const vec2 v = vec2(cos(a), sin(a)) * t;
    const vec2 r = vec2(v.x * rot.x - v.y * rot.y, v.x * rot.y + v.y * rot.x);
    const float zs = texture(depth, uv + r * vec2(p.sampleMat.x, p.sampleMat.w)).r;
    const float dz = z - zs;
    if (dz <= 0.0) continue;
    if (p.falloff.y > 0.0 && dz * dz > p.falloff.y) continue;
    sum += clamp(dz * p.falloff.z, 0.0, 1.0) * exp(dz * p.falloff.x);
  }
  outColor = vec4(vec3(1.0 - sum / float(n)), 1.0);
}
