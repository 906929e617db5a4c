#version 450
// The view's velocity in texture coordinates per frame. The static form reprojects the pixel
// into the previous frame: its previous clip position is u C0 + v C1 + (0, 0, 0, 1) + C3 / z,
// with C0 and C1 turning the view's rays (the constants' columns 0 and 1), C3 the camera's
// translation, which moves a pixel by the inverse of its float depth z. The dynamic form copies
// the objects' velocities (into the motion-blur target, before the static form replaces them).

#extension GL_GOOGLE_include_directive : require
#include "program_form.glsl"

layout(set = 0, binding = 0) uniform sampler2D source;  // float depth, or the scene velocity
// The pixel stage's constant slot 0 is binding 6.
layout(set = 0, binding = 6) uniform Velocity {
  vec4 uvToPrevClip[3];
  ivec4 mode;  // x: 0 static, 1 dynamic
} velocity;

layout(location = 0) in vec4 inColor;  // the 2-D batch's colour, unread
layout(location = 1) in vec2 inTexCoord;
layout(location = 0) out vec4 outColor;

void main() {
  if (kForm.x != 0) {
    outColor = texelFetch(source, ivec2(gl_FragCoord.xy), 0);
    return;
  }
  float z = texelFetch(source, ivec2(gl_FragCoord.xy), 0).r;
  vec4 prev = inTexCoord.x * velocity.uvToPrevClip[0] + inTexCoord.y * velocity.uvToPrevClip[1] +
              vec4(0.0, 0.0, 0.0, 1.0) + velocity.uvToPrevClip[2] / max(z, 1e-6);
  vec2 prevUv = prev.xy / (abs(prev.w) > 1e-12 ? prev.w : 1.0);
  outColor = vec4(inTexCoord - prevUv, 0.0, 1.0);
}
