#version 450
// Separable or 2-D Gaussian pass: taps mirrored about the centre. The offsets arrive two taps to
// a register (x, y of tap 2k, then of tap 2k + 1) and the weights four to a register; the
// weights of one side sum to 0.5. The tap count (1 to 16) is the material's.

layout(constant_id = 0) const int TAP_COUNT = 16;

layout(set = 0, binding = 0) uniform sampler2D source;
layout(set = 0, binding = 1) uniform FilterTaps {
  vec4 offsets[8];
  vec4 weights[4];
} taps;

layout(location = 1) in vec2 inTexCoord;
layout(location = 0) out vec4 outColor;

void main() {
  vec4 sum = vec4(0.0);
  for (int i = 0; i < TAP_COUNT; i++) {
    vec4 pair = taps.offsets[i / 2];
    vec2 offset = (i & 1) == 0 ? pair.xy : pair.zw;
    float weight = taps.weights[i / 4][i & 3];
    sum += weight * (texture(source, inTexCoord + offset) + texture(source, inTexCoord - offset));
  }
  outColor = sum;
}
