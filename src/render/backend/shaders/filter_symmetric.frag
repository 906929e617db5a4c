#version 450
// Separable or 2-D Gaussian pass: taps mirrored about the centre. The offsets arrive two taps to
// a register (x, y of tap 2k, then of tap 2k + 1) and the weights four to a register; the
// weights of one side sum to 0.5. The tap count (1 to 16) is the material's.

#extension GL_GOOGLE_include_directive : require
#include "program_form.glsl"

layout(set = 0, binding = 0) uniform sampler2D source;
// The pixel stage's constant slot 0 is binding 6.
layout(set = 0, binding = 6) uniform FilterTaps {
  vec4 offsets[8];
  vec4 weights[4];
  ivec4 count;
} taps;

layout(location = 0) in vec4 inColor;  // the 2-D batch's colour, unread
layout(location = 1) in vec2 inTexCoord;
layout(location = 0) out vec4 outColor;

void main() {
  vec4 sum = vec4(0.0);
  const int tapCount = clamp(kForm.x, 0, 16);
  for (int i = 0; i < tapCount; i++) {
    vec4 pair = taps.offsets[i / 2];
    vec2 offset = (i & 1) == 0 ? pair.xy : pair.zw;
    float weight = taps.weights[i / 4][i & 3];
    sum += weight * (texture(source, inTexCoord + offset) + texture(source, inTexCoord - offset));
  }
  outColor = sum;
}
