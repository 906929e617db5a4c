#version 450
// The opaque scene with its ambient occlusion and its fog in one pass. The occlusion is raised to
// the power, scaled by the intensity and eased on bright pixels by the luminance weights. The
// standard fog thickens with the distance past its start (the fsf form; else from the eye) at
// the density, thinned with height along the up vector in the hf form, and covers at most its
// opacity; the second model's thickness is its vector's x per unit of distance, times one less
// its y.

#extension GL_GOOGLE_include_directive : require
#include "program_form.glsl"

layout(set = 0, binding = 0) uniform sampler2D scene;
layout(set = 0, binding = 1) uniform sampler2D occlusion;
layout(set = 0, binding = 2) uniform sampler2D depth;
layout(set = 0, binding = 6) uniform Program {
  vec4 power;      // p0, p1, step
  vec4 coeff;      // luminance weights, intensity
  vec4 fog[10];    // the fog constants from the second model's direction on (see below)
  ivec4 form;      // x: occlusion, y: fog (1 standard, 2 second), z: hf, w: fsf
} p;

layout(location = 0) in vec4 inColor;  // the 2-D batch's colour, unread
layout(location = 1) in vec2 inTexCoord;
layout(location = 0) out vec4 outColor;

#define SUN_DIR p.fog[0]    // the second model's direction in view space
#define FOG_COLOR p.fog[3]
#define FOG_DIR p.fog[7]    // the standard model's direction in view space
#define FOG_PARAMS p.fog[8] // start, height density, the second model's x, its 1 - y or the opacity
#define UP p.fog[9]         // the view's up, the standard density

void main() {
  const vec2 uv = inTexCoord;
  vec3 c = texelFetch(scene, ivec2(gl_FragCoord.xy), 0).rgb;  // the source has the target's size
  if (kForm.x != 0) {
    float ao = texture(occlusion, uv).r;
    ao = pow(max(ao, 0.0), p.power.x > 0.0 ? p.power.x : 1.0);
    const float bright = clamp(dot(c, p.coeff.rgb), 0.0, 1.0);
    c *= mix(1.0, ao, clamp(p.coeff.w, 0.0, 1.0) * (1.0 - bright));
  }
  const float z = texelFetch(depth, ivec2(gl_FragCoord.xy), 0).r;  // full size, as the scene
  // Where nothing was drawn the depth is the far plane's: the sky fogs itself.
  if (kForm.y != 0 && z < 1e20) {
    float f;
    if (kForm.y == 1) {
      float density = UP.w;
      if (kForm.z != 0) density *= exp(-FOG_PARAMS.y * z * dot(FOG_DIR.xyz, UP.xyz));
      const float distance = kForm.w != 0 ? max(z - FOG_PARAMS.x, 0.0) : z;
      f = min(1.0 - exp(-density * distance), FOG_PARAMS.w);
    } else {
      f = (1.0 - exp(-FOG_PARAMS.z * z)) * FOG_PARAMS.w;
      if (kForm.z != 0) f *= exp(-FOG_PARAMS.y * z * dot(SUN_DIR.xyz, UP.xyz));
    }
    c = mix(c, FOG_COLOR.rgb, clamp(f, 0.0, 1.0));
  }
  outColor = vec4(c, 1.0);
}
