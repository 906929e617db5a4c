#version 450
// The tonemap draw: the view's HDR scene (or, with the blur option, its blurred half-size copy),
// with the veil added, scaled by the exposure block and mapped to the displayable range by the
// operator: linear, Reinhard, the histogram curve or the two-segment filmic curve; the luminance
// form shows the exposed luminance in grey. The dark option lowers the picture by veil parameter
// 3 over veil parameter 4.

#extension GL_GOOGLE_include_directive : require
#include "program_form.glsl"

layout(set = 0, binding = 0) uniform sampler2D scene;
layout(set = 0, binding = 1) uniform sampler2D veil;
layout(set = 0, binding = 2) uniform sampler2D blurred;
layout(set = 0, binding = 3) uniform sampler2D curve;  // 128 x 1: texel i is the value at i / 127
layout(set = 0, binding = 6) uniform Program {
  vec4 perceptual;  // the four veil parameters
  ivec4 form;       // operator (0 linear, 1 Reinhard, 2 histogram, 4 filmic, 5 luminance), veil, blur, dark
} p;
layout(set = 0, binding = 7) uniform Exposure {
  vec4 crossover;  // crossover, value at the crossover
  vec4 shoulder;   // numerator scale, denominator scale, numerator offset, denominator offset
  vec4 toe;
  vec4 exposure;   // exposure, range scale, 1 / white scale, measured luminance
} e;

layout(location = 0) in vec4 inColor;  // the 2-D batch's colour, unread
layout(location = 1) in vec2 inTexCoord;
layout(location = 0) out vec4 outColor;

float Luminance(vec3 c) { return dot(c, vec3(0.2126, 0.7152, 0.0722)); }

// Between the curve's texels, whatever the slot's sampler.
float Curve(float r) {
  const float at = clamp(r, 0.0, 1.0) * 127.0;
  const int i = min(int(at), 126);
  return mix(texelFetch(curve, ivec2(i, 0), 0).r, texelFetch(curve, ivec2(i + 1, 0), 0).r, at - float(i));
}

vec3 Segment(vec3 x, vec4 k) { return (x * k.x + k.z) / (x * k.y + k.w); }

void main() {
  // The scene has the target's size: the texel under the pixel, without a filter's four reads.
  vec3 hdr = kForm.z != 0 ? texture(blurred, inTexCoord).rgb : texelFetch(scene, ivec2(gl_FragCoord.xy), 0).rgb;
  if (kForm.y != 0) hdr += texture(veil, inTexCoord).rgb * p.perceptual.x;
  if (kForm.w != 0) hdr *= p.perceptual.z / max(p.perceptual.w, 0.001);
  hdr = max(hdr, vec3(0.0));
  vec3 ldr;
  const int op = kForm.x;
  if (op == 4) {
    // The coefficients carry the exposure; the crossover is in exposed units.
    const vec3 below = Segment(hdr, e.toe), above = Segment(hdr, e.shoulder);
    ldr = mix(above, below, lessThan(hdr, vec3(e.crossover.x)));
  } else {
    const vec3 x = hdr * e.exposure.x;
    if (op == 0) {
      ldr = x;
    } else if (op == 1) {
      ldr = x / (1.0 + x * e.exposure.z);
    } else if (op == 2) {
      const float range = e.exposure.y > 0.0 ? e.exposure.y : 1.0;
      const vec3 r = x / (x + range);
      ldr = vec3(Curve(r.r), Curve(r.g), Curve(r.b));
    } else {
      ldr = vec3(Luminance(x));
    }
  }
  outColor = vec4(clamp(ldr, 0.0, 1.0), 1.0);
}
