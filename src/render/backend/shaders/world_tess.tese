#version 450
// The tessellated world technique's domain program: a point of a sub-triangle placed in its
// parent world triangle by the mapping's two vectors, then bent onto the surface the corners'
// normals describe (Phong tessellation, three quarters of the way): the corners stay, each edge
// depends on its two ends alone, and an uncut triangle is drawn as it stands. Then what
// world.vert gives the pixel program, from the same per-primitive constants (domain constant
// slot 0).

layout(triangles, equal_spacing, cw) in;

layout(set = 0, binding = 17) uniform PerPrimitive {
  mat4 worldViewProjection;
  mat4 shadowLookup[3];
  vec4 eyeOffset;
} u;

layout(location = 0) in vec4 inColor[];
layout(location = 1) in vec3 inNormal[];
layout(location = 2) in vec2 inTexCoord[];
layout(location = 3) in vec2 inLightmapCoord[];
layout(location = 4) in vec3 inPosition[];
layout(location = 5) patch in vec4 subU;
layout(location = 6) patch in vec4 subV;

layout(location = 0) out vec4 outColor;
layout(location = 1) out vec3 outNormal;
layout(location = 2) out vec2 outTexCoord;
layout(location = 3) out vec4 outSunShadow;
layout(location = 4) out vec4 outSpotShadow[2];
layout(location = 6) out vec3 outRelative;
layout(location = 7) out vec2 outLightmapCoord;

const float kPhongShape = 0.75;

vec3 OntoCornerPlane(vec3 q, int i) {
  const vec3 n = normalize(inNormal[i]);
  return q - dot(q - inPosition[i], n) * n;
}

void main() {
  // The sub-triangle's own weights: corner K0 by x, K2 by z.
  const vec3 s = gl_TessCoord;
  const float w2 = subU.x * s.z + subU.y * s.x + subU.z;
  const float w0 = subV.x * s.z + subV.y * s.x + subV.z;
  const vec3 w = vec3(w0, 1.0 - w0 - w2, w2);
  const vec3 flat_ = w.x * inPosition[0] + w.y * inPosition[1] + w.z * inPosition[2];
  const vec3 curved = w.x * OntoCornerPlane(flat_, 0) + w.y * OntoCornerPlane(flat_, 1) + w.z * OntoCornerPlane(flat_, 2);
  const vec3 position = mix(flat_, curved, kPhongShape);
  vec4 clip = u.worldViewProjection * vec4(position, 1.0);
  clip.y = -clip.y;
  gl_Position = clip;
  outColor = w.x * inColor[0] + w.y * inColor[1] + w.z * inColor[2];
  outNormal = normalize(w.x * inNormal[0] + w.y * inNormal[1] + w.z * inNormal[2]);
  outTexCoord = w.x * inTexCoord[0] + w.y * inTexCoord[1] + w.z * inTexCoord[2];
  outLightmapCoord = w.x * inLightmapCoord[0] + w.y * inLightmapCoord[1] + w.z * inLightmapCoord[2];
  const vec4 relative = vec4(position - u.eyeOffset.xyz, 1.0);
  outSunShadow = u.shadowLookup[0] * relative;
  for (int i = 0; i < 2; i++) outSpotShadow[i] = u.shadowLookup[1 + i] * relative;
  outRelative = relative.xyz;
}
