#version 450
// One radial blur step of the sun's light shafts: samples along the line from the pixel to the
// sun's screen position (u, v), each weighted by the sky it sees (far depth) and decaying with
// distance; three steps (blur0, blur1, blur2) lengthen the shafts.

layout(constant_id = 0) const int SAMPLES = 16;

layout(set = 0, binding = 0) uniform sampler2D source;
layout(set = 0, binding = 1) uniform Scatter {
  vec4 sun;   // u, v, 1 / length, factor
  vec4 rect;  // the source rectangle: left, top, right, bottom
} scatter;

layout(location = 1) in vec2 inTexCoord;
layout(location = 0) out vec4 outColor;

void main() {
  vec2 toSun = scatter.sun.xy - inTexCoord;
  vec2 step = toSun / float(SAMPLES);
  vec4 sum = vec4(0.0);
  float weight = 1.0, total = 0.0;
  for (int i = 0; i < SAMPLES; i++) {
    vec2 uv = clamp(inTexCoord + step * float(i), scatter.rect.xy, scatter.rect.zw);
    sum += texture(source, uv) * weight;
    total += weight;
    weight *= 1.0 - scatter.sun.z / float(SAMPLES);
  }
  outColor = sum / max(total, 1e-6) * scatter.sun.w;
}
