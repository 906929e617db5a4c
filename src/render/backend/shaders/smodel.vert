#version 450
// The instanced static-model technique's vertex program: the 32-byte packed model vertex
// (vertex format 1: position, normal, colour, texture coordinates) placed by the instance matrix
// of its model (stream 1, one per instance, read at semantics 10-13 as the matrix's rows), then
// taken to the camera: the view origin off (the eye offset at register 4) and the camera-relative
// view-projection matrix at registers 0-3, both per-object arguments of constant slot 1
// (binding 5; rows uploaded one by one, so GLSL sees the transpose). The model's instance data
// (stream 2, semantic 14) is its lighting texel coordinate: the centre of its block of the
// model-lighting atlas (u, v, 0.5, 1), handed on to the pixel program.

layout(set = 0, binding = 5) uniform PerObject {
  mat4 viewProjection;
  vec4 eyeOffset;
} u;

layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec4 inNormal;  // unsigned 10:10:10:2, 0.5 is zero
layout(location = 2) in vec4 inColor;
layout(location = 6) in vec2 inTexCoord;
layout(location = 10) in vec4 inRow0;
layout(location = 11) in vec4 inRow1;
layout(location = 12) in vec4 inRow2;
layout(location = 13) in vec4 inRow3;
layout(location = 14) in vec4 inLightingCoord;

layout(location = 0) out vec4 outColor;
layout(location = 1) out vec3 outNormal;
layout(location = 2) out vec2 outTexCoord;
layout(location = 3) flat out vec4 outLightingCoord;
layout(location = 4) out vec3 outRelative;  // for the light passes

void main() {
  const vec4 p = vec4(inPosition, 1.0);
  const vec3 world = vec3(dot(inRow0, p), dot(inRow1, p), dot(inRow2, p));
  outRelative = world - u.eyeOffset.xyz;
  vec4 clip = u.viewProjection * vec4(outRelative, 1.0);
  // The projections put the top of the target at +y; Vulkan's clip space has it at -y.
  clip.y = -clip.y;
  gl_Position = clip;
  outColor = inColor;
  const vec3 n = inNormal.xyz * 2.0 - 1.0;
  outNormal = vec3(dot(inRow0.xyz, n), dot(inRow1.xyz, n), dot(inRow2.xyz, n));
  outTexCoord = inTexCoord;
  outLightingCoord = inLightingCoord;
}
