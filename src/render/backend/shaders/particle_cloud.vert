#version 450
// The particle-cloud technique's vertex program: one corner of one particle of the static cloud
// buffer (vertex format 249: its place in the unit cloud, -1 to 1 on each axis, and the corner's
// texture coordinates). The cloud record is object 0's placement: its first row the cloud's
// orientation, the second its centre and scale, the fourth's first three values and the third's
// last the colour. The particle sits at centre + orientation x (place x scale) and spreads on
// screen by the cloud's spread: the corner's x by (spread.x, spread.y) and its y by (spread.z,
// spread.w), in the view's right and up as far as the projection scales them.
// Registers of constant slot 0 (binding 4): 0-3 the view-projection matrix, 4-7 the cloud
// record, 8 the eye, 9 the spread, 10 the cloud colour.

layout(set = 0, binding = 4) uniform PerPrimitive {
  mat4 viewProjection;
  mat4 record;
  vec4 eye;
  vec4 spread;
  vec4 color;
} u;

layout(location = 0) in vec3 inPosition;
layout(location = 6) in vec2 inTexCoord;

layout(location = 0) out vec4 outColor;
layout(location = 1) out vec2 outTexCoord;

vec3 Rotate(vec4 q, vec3 v) {
  return v + 2.0 * cross(q.xyz, cross(q.xyz, v) + q.w * v);
}

void main() {
  vec4 q = u.record[0];
  // A record without an orientation keeps the cloud's axes.
  if (dot(q, q) == 0.0) q = vec4(0.0, 0.0, 0.0, 1.0);
  vec3 centre = u.record[1].xyz + Rotate(normalize(q), inPosition * u.record[1].w);
  vec4 clip = u.viewProjection * vec4(centre - u.eye.xyz, 1.0);
  vec2 corner = inTexCoord * 2.0 - 1.0;
  vec2 offset = corner.x * u.spread.xy + corner.y * u.spread.zw;
  // Clip x and y are the view's right and up scaled by the projection: the lengths of the
  // matrix's first two rows' world parts.
  mat3 m = mat3(u.viewProjection);
  clip.xy += offset * vec2(length(vec3(m[0].x, m[1].x, m[2].x)), length(vec3(m[0].y, m[1].y, m[2].y)));
  clip.y = -clip.y;  // Vulkan's clip space has the top of the target at -y
  gl_Position = clip;
  outColor = u.color;
  outTexCoord = inTexCoord;
}
