#version 450
// The subdivided static-model technique's vertex program with the model's own constant buffer
// (precompiled index 2): a refined vertex as the refinement leaves it in the surface's cache
// (vertex format 6: the position's four floats in stream 0; the texture coordinates, normal and
// colour in stream 1), placed by the model's world matrix of its 80-byte constant block (binding
// 4, vertex constant slot 0: the matrix stored transposed, so a row vector times it places a
// point, then the lighting vector), moved by the view origin off (the eye offset at register 4
// of slot 1), then taken to the camera by the camera-relative view-projection matrix (registers
// 0-3 of slot 1, binding 5; rows uploaded one by one, so GLSL sees the transpose).

layout(set = 0, binding = 4) uniform Model {
  mat4 world;
  vec4 lighting;
} m;

layout(set = 0, binding = 5) uniform PerObject {
  mat4 viewProjection;
  vec4 eyeOffset;
} u;

layout(location = 0) in vec4 inPosition;
layout(location = 1) in vec4 inNormal;  // unsigned 10:10:10:2, 0.5 is zero
layout(location = 2) in vec4 inColor;
layout(location = 6) in vec2 inTexCoord;

layout(location = 0) out vec4 outColor;
layout(location = 1) out vec3 outNormal;
layout(location = 2) out vec2 outTexCoord;

void main() {
  const vec4 world = vec4(inPosition.xyz, 1.0) * m.world;
  vec4 clip = u.viewProjection * vec4(world.xyz - u.eyeOffset.xyz, 1.0);
  // The projections put the top of the target at +y; Vulkan's clip space has it at -y.
  clip.y = -clip.y;
  gl_Position = clip;
  outColor = inColor;
  outNormal = (inNormal.xyz * 2.0 - 1.0) * mat3(m.world);
  outTexCoord = inTexCoord;
}
