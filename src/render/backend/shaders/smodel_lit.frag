#version 450
// The static-model technique's pixel program: the vertex colour lit from the light grid. Each
// model's block of the model-lighting atlas (code texture 3 at pixel slot 0, a volume of 4 x 4 x 4
// texel blocks) holds the grid's light arriving from 56 directions around the model, laid out
// by direction (x along u, y along v, z across the 4 slices). The block's centre (the model's
// lighting texel coordinate) moved by 1.5 texels along the surface normal reads the light that
// reaches a face turned that way, filtered between neighbouring directions.

layout(set = 0, binding = 0) uniform sampler3D modelLighting;

layout(location = 0) in vec4 inColor;
layout(location = 1) in vec3 inNormal;
layout(location = 2) in vec2 inTexCoord;
layout(location = 3) flat in vec4 inLightingCoord;

layout(location = 0) out vec4 outColor;

void main() {
  const vec3 n = normalize(inNormal);
  const vec3 texel = 1.0 / vec3(textureSize(modelLighting, 0));
  const vec3 light = texture(modelLighting, inLightingCoord.xyz + n * 1.5 * texel).rgb;
  outColor = vec4(inColor.rgb * light, 1.0);
}
