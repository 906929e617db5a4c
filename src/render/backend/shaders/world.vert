#version 450
// The world technique's vertex program: world vertices (vertex format 14) read by the engine's
// input semantics (0 position, 1 normal, 2 colour, 6 texture coordinates, 7 lightmap
// coordinates), placed by the world-view-projection matrix of object 0 that the pass's
// per-primitive arguments put at registers 0-3 of constant slot 0 (binding 4; rows uploaded one
// by one, so GLSL sees the transpose). The world matrix takes the view origin off, as the view
// matrices are camera-relative. The lit pass also gives the shadow lookups of light slots 0 to 2
// (registers 4-15), which take a camera-relative position (the eye offset at register 16 off the
// world position): the sun's first partition's to the tall shadow map's (u, v, depth, view
// depth), and the two spot lights' to the atlas's (u, v, depth) times w. The caster passes give
// only the first matrix, and the lookups they leave are not read.

layout(set = 0, binding = 4) uniform PerPrimitive {
  mat4 worldViewProjection;
  mat4 shadowLookup[3];
  vec4 eyeOffset;
} u;

layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec4 inNormal;  // unsigned 10:10:10:2, 0.5 is zero
layout(location = 2) in vec4 inColor;
layout(location = 6) in vec2 inTexCoord;
layout(location = 7) in vec2 inLightmapCoord;

layout(location = 0) out vec4 outColor;
layout(location = 1) out vec3 outNormal;
layout(location = 2) out vec2 outTexCoord;
layout(location = 3) out vec4 outSunShadow;
layout(location = 4) out vec4 outSpotShadow[2];
layout(location = 6) out vec3 outRelative;
layout(location = 7) out vec2 outLightmapCoord;

void main() {
  vec4 clip = u.worldViewProjection * vec4(inPosition, 1.0);
  // The projections put the top of the target at +y; Vulkan's clip space has it at -y.
  clip.y = -clip.y;
  gl_Position = clip;
  outColor = inColor;
  outNormal = inNormal.xyz * 2.0 - 1.0;
  outTexCoord = inTexCoord;
  const vec4 relative = vec4(inPosition - u.eyeOffset.xyz, 1.0);
  outSunShadow = u.shadowLookup[0] * relative;
  for (int s = 0; s < 2; s++) outSpotShadow[s] = u.shadowLookup[1 + s] * relative;
  outRelative = relative.xyz;
  outLightmapCoord = inLightmapCoord;
}
