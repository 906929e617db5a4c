#version 450
// One occlusion volume over the half-size occlusion target: the pixel's view-space position
// (from the half-size depth) taken into the volume's frame, where the volume is the cube from
// -1 to 1; inside, the pixel darkens towards the volume's fade (the light left at its centre:
// 1 far away, 1 - strength near), most at the centre and not at all on the faces. The target
// keeps the smaller value.

layout(set = 0, binding = 0) uniform sampler2D halfDepth;
layout(set = 0, binding = 6) uniform Volume {
  vec4 screen;       // half the view's width and height, 64 / 63, 63 / 64
  vec4 camera;       // 1 / projection (0, 0), 1 / projection (1, 1), projection (2, 2), (3, 2)
  vec4 lookup;
  vec4 viewToOccluder[4];   // rows
  vec4 worldToOccluder[4];  // rows
  vec4 volume;              // 1 / the texture's smallest size, the fade
} p;

layout(location = 0) in vec4 inColor;  // the 2-D batch's colour, unread
layout(location = 1) in vec2 inTexCoord;
layout(location = 0) out vec4 outColor;

void main() {
  const ivec2 at = ivec2(gl_FragCoord.xy);
  const float z = texelFetch(halfDepth, at, 0).r;
  float lit = 1.0;
  if (z > 0.0 && z < 1.0e29) {
    const vec2 full = (vec2(at) + 0.5) * 2.0;
    const vec2 ndc = vec2(full.x / p.screen.x - 1.0, 1.0 - full.y / p.screen.y);
    const vec3 v = vec3(ndc.x * z * p.camera.x, ndc.y * z * p.camera.y, z);
    const vec3 l = (v.x * p.viewToOccluder[0] + v.y * p.viewToOccluder[1] + v.z * p.viewToOccluder[2] +
                    p.viewToOccluder[3]).xyz;
    const float edge = 1.0 - max(max(abs(l.x), abs(l.y)), abs(l.z));
    if (edge > 0.0) lit = mix(1.0, clamp(p.volume.y, 0.0, 1.0), smoothstep(0.0, 0.5, edge));
  }
  outColor = vec4(lit, lit, lit, 1.0);
}
