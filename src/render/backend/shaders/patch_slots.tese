#version 450
// The cut patch's edges bowed out as in patch_bulge, and the whole moved right by the float of
// domain resource slot 0 that the first word of domain constant slot 0 picks.

layout(triangles, equal_spacing, cw) in;

layout(set = 0, binding = 17) uniform DomainSlot0 { uvec4 pick; } slot0;
layout(set = 0, binding = 21) readonly buffer DomainResource0 { float shift[]; } resource0;

layout(location = 0) in vec4 inColor[];
layout(location = 1) in vec2 inTexCoord[];
layout(location = 0) out vec4 outColor;
layout(location = 1) out vec2 outTexCoord;

void main() {
  vec3 b = gl_TessCoord;
  vec4 p = b.x * gl_in[0].gl_Position + b.y * gl_in[1].gl_Position + b.z * gl_in[2].gl_Position;
  vec4 middle = (gl_in[0].gl_Position + gl_in[1].gl_Position + gl_in[2].gl_Position) / 3.0;
  float bulge = 4.0 * (b.x * b.y + b.y * b.z + b.z * b.x);
  gl_Position = p + (p - middle) * 0.3 * bulge + vec4(resource0.shift[slot0.pick.x], 0.0, 0.0, 0.0);
  outColor = b.x * inColor[0] + b.y * inColor[1] + b.z * inColor[2];
  outTexCoord = b.x * inTexCoord[0] + b.y * inTexCoord[1] + b.z * inTexCoord[2];
}
