#version 450
// The world technique's pixel program: the vertex colour under a sky light from above, which
// keeps the floor, the ceiling and each pair of walls apart, and the frame's sun (its direction
// towards the sun at register 17, its colour at 18: light slot 0) where the sun's shadow map
// does not hide it. The map holds the partitions as squares one below the other, and for each
// texel the depth of the caster nearest the sun (1 nearest, 0 farthest and where nothing was
// drawn); a point is looked up in the first partition whose square holds it, and lies in shadow
// when a caster stands nearer the sun than the point by more than the bias. Outside every
// partition the sun is taken as unhidden.

layout(set = 0, binding = 0) uniform sampler2D sunShadowMap;
layout(set = 0, binding = 6) uniform PerPrimitive {
  mat4 worldViewProjection;
  mat4 shadowLookup[3];
  vec4 eyeOffset;
  vec4 sunDirection;
  vec4 sunColor;
} u;

layout(location = 0) in vec4 inColor;
layout(location = 1) in vec3 inNormal;
layout(location = 2) in vec2 inTexCoord;
layout(location = 3) in vec4 inShadow[3];

layout(location = 0) out vec4 outColor;

// Of the shadow map's depth range (the world's extent along the sun): a few units.
const float kShadowBias = 0.004;

float SunVisibility() {
  ivec2 size = textureSize(sunShadowMap, 0);
  float square = float(size.x) / float(max(size.y, 1));
  for (int p = 0; p < 3; p++) {
    vec2 uv = inShadow[p].xy;
    if (uv.x <= 0.0 || uv.x >= 1.0 || uv.y <= square * float(p) || uv.y >= square * float(p + 1)) continue;
    // The texel under the point and its neighbours right, down and diagonal soften the edge.
    ivec2 at = clamp(ivec2(uv * vec2(size) - 0.5), ivec2(0), size - 2);
    float depth = inShadow[p].z + kShadowBias;
    float lit = 0.0;
    lit += texelFetch(sunShadowMap, at, 0).r > depth ? 0.0 : 1.0;
    lit += texelFetch(sunShadowMap, at + ivec2(1, 0), 0).r > depth ? 0.0 : 1.0;
    lit += texelFetch(sunShadowMap, at + ivec2(0, 1), 0).r > depth ? 0.0 : 1.0;
    lit += texelFetch(sunShadowMap, at + ivec2(1, 1), 0).r > depth ? 0.0 : 1.0;
    return lit * 0.25;
  }
  return 1.0;
}

void main() {
  const vec3 sky = normalize(vec3(0.3, 0.5, 0.81));
  vec3 n = normalize(inNormal);
  vec3 ambient = vec3(0.4 + 0.3 * abs(dot(n, sky)));
  float facing = max(dot(n, u.sunDirection.xyz), 0.0);
  vec3 sun = u.sunColor.rgb * (0.5 * facing * SunVisibility());
  outColor = vec4(inColor.rgb * (ambient + sun), 1.0);
}
