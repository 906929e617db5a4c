#version 450
// The 2-D batch: the material's first image tinted by the vertex colour.

layout(set = 0, binding = 0) uniform sampler2D image;

layout(location = 0) in vec4 inColor;
layout(location = 1) in vec2 inTexCoord;

layout(location = 0) out vec4 outColor;

void main() {
  outColor = texture(image, inTexCoord) * inColor;
}
