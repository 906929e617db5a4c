#version 450
// HemiAO's last upsample, onto the full size, written into the scene: the occlusion raised to
// the power, scaled by the intensity and eased on bright pixels by the luminance weights, the
// ambient shadows' smaller occlusion taken in, and the fog over it, as the post-opaque pass's
// draw does.

#extension GL_GOOGLE_include_directive : require
#include "hemiao_upsample.glsl"
layout(set = 0, binding = 15) uniform Fog {
  vec4 power;    // p0, p1, step
  vec4 coeff;    // luminance weights, intensity
  vec4 fog[10];  // the post-opaque pass's fog constants from the second model's direction on
  ivec4 form;    // x: occlusion, y: fog (1 standard, 2 second), z: hf, w: fsf
  ivec4 shadows; // x: ambient shadows
} p;
layout(set = 0, binding = 23) uniform sampler2D scene;
layout(set = 0, binding = 24) uniform sampler2D mdao;
layout(set = 0, binding = 26, r11f_g11f_b10f) uniform writeonly image2D outScene;

#define SUN_DIR p.fog[0]
#define FOG_COLOR p.fog[3]
#define FOG_DIR p.fog[7]
#define FOG_PARAMS p.fog[8]
#define UP p.fog[9]

void main() {
  const ivec2 f = ivec2(gl_GlobalInvocationID.xy);
  if (any(greaterThanEqual(f, imageSize(outScene)))) return;
  const ivec2 depthSize = textureSize(fineDepth, 0);
  const float z = texelFetch(fineDepth, min(f, depthSize - 1), 0).r;
  vec3 color = texelFetch(scene, f, 0).rgb;
  if (p.form.x != 0) {
    float ao = Upsample(f, z < 1e20 ? z * c.depth.y : z);
    if (p.shadows.x != 0) ao = min(ao, texelFetch(mdao, min(f / 2, textureSize(mdao, 0) - 1), 0).r);
    ao = pow(max(ao, 0.0), p.power.x > 0.0 ? p.power.x : 1.0);
    const float bright = clamp(dot(color, p.coeff.rgb), 0.0, 1.0);
    color *= mix(1.0, ao, clamp(p.coeff.w, 0.0, 1.0) * (1.0 - bright));
  }
  if (p.form.y != 0 && z < 1e20) {
    float fog;
    if (p.form.y == 1) {
      float density = UP.w;
      if (p.form.z != 0) density *= exp(-FOG_PARAMS.y * z * dot(FOG_DIR.xyz, UP.xyz));
      const float distance = p.form.w != 0 ? max(z - FOG_PARAMS.x, 0.0) : z;
      fog = min(1.0 - exp(-density * distance), FOG_PARAMS.w);
    } else {
      fog = (1.0 - exp(-FOG_PARAMS.z * z)) * FOG_PARAMS.w;
      if (p.form.z != 0) fog *= exp(-FOG_PARAMS.y * z * dot(SUN_DIR.xyz, UP.xyz));
    }
    color = mix(color, FOG_COLOR.rgb, clamp(fog, 0.0, 1.0));
  }
  imageStore(outScene, f, vec4(color, 1.0));
}
