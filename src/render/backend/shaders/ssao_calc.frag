#version 450
// Screen-space occlusion from the view-space depth. Samples come in pairs on either side of the
// pixel across a disc of the radius the constants give (a fraction of the target's height,
// square on screen), turned per pixel by the 8 x 8 rotation image. A pair whose middle lies in
// front of the pixel marks a crease: on any plane the pair's middle lies on or behind it, so open
// floors and walls stay at 1 whatever their slant. A crease occludes by how steeply it rises over
// the pair's reach, eased by its depth relative to the pixel's over the gap falloff; one within
// the gradient tolerance of the pair's slope, one further in front than the rejection depth (a
// separate object) and one reaching past the picture are ignored. The strength ramps up with the
// pixel's depth from the minimum strength depth over the depth range and fades out towards the
// fade depth (the sky has none).

#extension GL_GOOGLE_include_directive : require
#include "program_form.glsl"

layout(set = 0, binding = 0) uniform sampler2D depth;
layout(set = 0, binding = 1) uniform sampler2D rotations;
layout(set = 0, binding = 6) uniform Program {
  vec4 falloff;     // -1 / gap falloff, gradient tolerance squared, ramp scale, ramp offset
  vec4 uvToRot;     // the target's size / 8, fade depth
  vec4 sampleMat;   // radius on x, on x, minus radius on y, radius on y
  vec4 reject;      // 1 / size, -, 1 / rejection depth
  ivec4 form;       // x: samples
} p;

layout(location = 0) in vec4 inColor;  // the 2-D batch's colour, unread
layout(location = 1) in vec2 inTexCoord;
layout(location = 0) out vec4 outColor;

void main() {
  const vec2 uv = inTexCoord;
  // Each pair is read at texel centres an equal whole step either side of the pixel's texel: a
  // pair off the pixel's centre would read a plane's slope as a crease.
  const ivec2 size = textureSize(depth, 0);
  const ivec2 at = clamp(ivec2(uv * vec2(size)), ivec2(0), size - 1);
  const float z = texelFetch(depth, at, 0).r;
  float strength = clamp(z * p.falloff.z - p.falloff.w, 0.0, 1.0);
  if (p.uvToRot.z > 0.0) strength *= clamp(1.0 - z / p.uvToRot.z, 0.0, 1.0);
  if (!(z > 0.0) || !(strength > 0.0)) {
    outColor = vec4(1.0);
    return;
  }
  const ivec2 cell = ivec2(floor(uv * p.uvToRot.xy * 8.0)) & 7;
  const vec2 rot = texelFetch(rotations, cell, 0).rg;
  const int n = max(kForm.x, 1);
  float sum = 0.0;
  // Sample k lies k golden-angle turns round: each turn is a rotation by the angle's constant
  // cosine and sine, so the loop calls no cosine or sine per sample.
  const vec2 kTurn = vec2(-0.73736886, 0.67549032);
  const float invZ = 1.0 / z;
  // Per pixel, not per sample: the pixel steps of a unit offset, how far a pair may reach before
  // it passes the picture's edge, and the falloff's exponent in base 2.
  const vec2 toTexels = vec2(p.sampleMat.x, p.sampleMat.w) * vec2(size);
  const ivec2 margin = min(at, size - 1 - at);
  const float falloff2 = invZ * p.falloff.x * 1.44269504;
  vec2 dir = vec2(1.0, 0.0);
  for (int k = 0; k < n; k++) {
    const float t = (float(k) + 0.5) / float(n);
    const vec2 v = dir * t;
    dir = vec2(dir.x * kTurn.x - dir.y * kTurn.y, dir.x * kTurn.y + dir.y * kTurn.x);
    const vec2 r = vec2(v.x * rot.x - v.y * rot.y, v.x * rot.y + v.y * rot.x);
    const ivec2 step = ivec2(round(r * toTexels));
    // Past the picture's edge a clamped depth would make a crease out of any slanted plane. A
    // pair left out reads the pixel itself and adds nothing: the device runs every side of a
    // branch its pixels differ on, so the pairs are weighed, not skipped.
    const bool inside = step != ivec2(0) && all(lessThanEqual(abs(step), margin));
    const ivec2 pair = inside ? step : ivec2(0);
    const float z1 = texelFetch(depth, at + pair, 0).r;
    const float z2 = texelFetch(depth, at - pair, 0).r;
    const float dz = z - 0.5 * (z1 + z2);
    const float slope = 0.5 * (z1 - z2);
    const bool crease = inside && dz > 0.0 && dz * dz > p.falloff.y * slope * slope && dz * p.reject.w <= 1.0;
    // The crease's rise over the pair's reach, both as fractions of the pixel's depth and height.
    const vec2 reach = vec2(pair);
    const float rise = dz * float(size.y) * invZ * inversesqrt(max(dot(reach, reach), 1.0));
    sum += crease ? min(rise, 1.0) * exp2(dz * falloff2) : 0.0;
  }
  outColor = vec4(vec3(1.0 - strength * sum / float(n)), 1.0);
}
