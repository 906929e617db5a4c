#version 450
// The rigid model technique's vertex program: the 32-byte packed model vertex (vertex format 1:
// position, normal, colour, texture coordinates) of one bone's part, placed by the bone's world
// matrix (registers 4-7 of constant slot 0, binding 4), which the rigid draws set for each bone
// relative to the view origin, then taken to the camera by the camera-relative view-projection
// matrix (registers 0-3); both per-primitive arguments (rows uploaded one by one, so GLSL sees
// the transpose). The placed point, relative to the view origin, goes on for the light passes.

layout(set = 0, binding = 4) uniform PerPrimitive {
  mat4 viewProjection;
  mat4 world;
} u;

layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec4 inNormal;  // unsigned 10:10:10:2, 0.5 is zero
layout(location = 2) in vec4 inColor;
layout(location = 6) in vec2 inTexCoord;

layout(location = 0) out vec4 outColor;
layout(location = 1) out vec3 outNormal;
layout(location = 2) out vec2 outTexCoord;
layout(location = 3) out vec3 outRelative;  // for the light passes

void main() {
  const vec4 placed = u.world * vec4(inPosition, 1.0);
  outRelative = placed.xyz;
  vec4 clip = u.viewProjection * placed;
  // The projections put the top of the target at +y; Vulkan's clip space has it at -y.
  clip.y = -clip.y;
  gl_Position = clip;
  outColor = inColor;
  outNormal = mat3(u.world) * (inNormal.xyz * 2.0 - 1.0);
  outTexCoord = inTexCoord;
}
