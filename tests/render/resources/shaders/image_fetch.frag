#version 450
// One texel of a chosen mip and layer per pixel: the cell's origin in the target is the mip's
// texel (0, 0). Built once per view kind (IMAGE_KIND 1 1-D, 2 2-D, 3 3-D, 4 cube, 5 2-D array);
// the layer is the 3-D slice or the cube face.

layout(set = 0, binding = 6) uniform Cell {
  ivec4 cell;  // origin x, origin y, mip, layer
} u;

#if IMAGE_KIND == 1
layout(set = 0, binding = 0) uniform sampler1D image;
#elif IMAGE_KIND == 2
layout(set = 0, binding = 0) uniform sampler2D image;
#elif IMAGE_KIND == 3
layout(set = 0, binding = 0) uniform sampler3D image;
#elif IMAGE_KIND == 4
layout(set = 0, binding = 0) uniform samplerCube image;
#else
layout(set = 0, binding = 0) uniform sampler2DArray image;
#endif

layout(location = 0) out vec4 outColor;

void main() {
  const ivec2 t = ivec2(gl_FragCoord.xy) - u.cell.xy;
  const int mip = u.cell.z, layer = u.cell.w;
#if IMAGE_KIND == 1
  outColor = texelFetch(image, t.x, mip);
#elif IMAGE_KIND == 2
  outColor = texelFetch(image, t, mip);
#elif IMAGE_KIND == 4
  // A cube has no fetch: the direction through the texel's centre, read at the mip exactly
  // (point sampling), faces in the order +x, -x, +y, -y, +z, -z.
  const vec2 c = (vec2(t) + 0.5) / float(textureSize(image, mip).x) * 2.0 - 1.0;
  const vec3 directions[6] = vec3[6](vec3(1, -c.y, -c.x), vec3(-1, -c.y, c.x), vec3(c.x, 1, c.y),
                                     vec3(c.x, -1, -c.y), vec3(c.x, -c.y, 1), vec3(-c.x, -c.y, -1));
  outColor = textureLod(image, directions[layer], float(mip));
#else
  outColor = texelFetch(image, ivec3(t, layer), mip);
#endif
}
