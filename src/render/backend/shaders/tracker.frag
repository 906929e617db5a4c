#version 450
// The motion tracker technique's pixel program: the material's image over the quad's texture
// coordinates, tinted and faded by the vertex colour.

layout(set = 0, binding = 0) uniform sampler2D image;

layout(location = 0) in vec4 inColor;
layout(location = 1) in vec2 inTexCoord;

layout(location = 0) out vec4 outColor;

void main() {
  outColor = texture(image, inTexCoord) * inColor;
}
