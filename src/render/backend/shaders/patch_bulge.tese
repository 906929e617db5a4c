#version 450
// Each point of the cut patch pushed away from the patch's middle by how far it lies from the
// corners: the corners stay, the edges' middles move out by 0.3 of their distance from it.

layout(triangles, equal_spacing, cw) in;

layout(location = 0) in vec4 inColor[];
layout(location = 1) in vec2 inTexCoord[];
layout(location = 0) out vec4 outColor;
layout(location = 1) out vec2 outTexCoord;

void main() {
  vec3 b = gl_TessCoord;
  vec4 p = b.x * gl_in[0].gl_Position + b.y * gl_in[1].gl_Position + b.z * gl_in[2].gl_Position;
  vec4 middle = (gl_in[0].gl_Position + gl_in[1].gl_Position + gl_in[2].gl_Position) / 3.0;
  float bulge = 4.0 * (b.x * b.y + b.y * b.z + b.z * b.x);
  gl_Position = p + (p - middle) * 0.3 * bulge;
  outColor = b.x * inColor[0] + b.y * inColor[1] + b.z * inColor[2];
  outTexCoord = b.x * inTexCoord[0] + b.y * inTexCoord[1] + b.z * inTexCoord[2];
}
