#version 450
// The world technique's pixel program: the vertex colour under the surface's lightmap (pixel
// slot 1), whose texels hold the world's baked light: rgb the ambient and the omni and spot
// lights over 4, a what the texel misses of the sun (1 less its Lambert share where the sun is
// seen; an opaque black or white lightmap lets no sun in). The frame's sun (light slot 0: its
// colour at register 18) lights by that share where the sun's shadow map does not hide it; the frame's two shadowed spot lights (light slots 1 and 2, registers 21-32) take away
// their baked light where their strips of the spot-shadow atlas hide it.
//
// The sun's map holds the partitions as squares one below the other, and for each texel the
// depth of the caster nearest the sun (1 nearest, 0 farthest and where nothing was drawn). A
// point is looked up in the first partition's square (shadow lookup 0), and from there in each
// later one by that partition's scale and offsets (registers 19-20: u and v offsets, a flag, the
// scale); the first square that holds it decides, and it lies in shadow when a caster stands
// nearer the sun than the point by more than the bias. Outside every partition the sun is taken
// as unhidden.
//
// A spot's strip holds the light's perspective depth (1 at its near plane, 0 at its far one and
// where nothing was drawn); its depth transform turns a depth back into the distance along the
// light's axis, and a point lies in shadow when a caster stands nearer the light by more than
// the bias. The shadow takes away the spot-factors' w share of the light (the shadow's fade;
// 0 for a light without one).

layout(set = 0, binding = 0) uniform sampler2D sunShadowMap;
layout(set = 0, binding = 1) uniform sampler2D lightmap;
layout(set = 0, binding = 2) uniform sampler2D spotShadowMap2;
layout(set = 0, binding = 3) uniform sampler2D spotShadowMap1;

struct SpotLight {
  vec4 position;    // origin less the eye, 1 / radius
  vec4 diffuse;     // colour
  vec4 direction;   // back towards the light
  vec4 factors;     // 1 / (cos inner - cos outer), -cos outer / (cos inner - cos outer), exponent, fade
  vec4 zTransform;  // distance = 1 / (depth x + y)
  vec4 strip;       // the filter's texel steps, the strip's top and height in v
};

layout(set = 0, binding = 6) uniform PerPrimitive {
  mat4 worldViewProjection;
  mat4 shadowLookup[3];
  vec4 eyeOffset;
  vec4 sunDirection;
  vec4 sunColor;
  vec4 sunPartition[2];
  SpotLight spots[2];
} u;

layout(location = 0) in vec4 inColor;
layout(location = 1) in vec3 inNormal;
layout(location = 2) in vec2 inTexCoord;
layout(location = 3) in vec4 inSunShadow;
layout(location = 4) in vec4 inSpotShadow[2];
layout(location = 6) in vec3 inRelative;
layout(location = 7) in vec2 inLightmapCoord;

layout(location = 0) out vec4 outColor;

// Of the sun map's depth range (the world's extent along the sun): a few units.
const float kShadowBias = 0.004;
// Of a spot's distance: a few units, more far off, where a texel covers more.
const float kSpotBiasUnits = 3.0;
const float kSpotBiasShare = 0.01;
// The spot lights' share of the light beside the sun's, as the lightmaps are baked; and the
// light a lightmap texel's 1.0 stands for.
const float kSpotLight = 4.0;
const float kLightmapScale = 4.0;

float SunVisibility() {
  ivec2 size = textureSize(sunShadowMap, 0);
  float square = float(size.x) / float(max(size.y, 1));
  // The square is chosen before the map is read: pixels drawn side by side that fall in
  // different squares then read the map once, not once per square.
  int chosen = -1;
  vec2 at2 = vec2(0.0);
  for (int p = 0; p < 3; p++) {
    vec2 uv = inSunShadow.xy;
    if (p > 0) uv = uv * u.sunPartition[p - 1].w + u.sunPartition[p - 1].xy;
    bool inside = !(uv.x <= 0.0 || uv.x >= 1.0 || uv.y <= square * float(p) || uv.y >= square * float(p + 1));
    if (chosen < 0 && inside) {
      chosen = p;
      at2 = uv;
    }
  }
  if (chosen < 0) return 1.0;
  // The texel under the point and its neighbours right, down and diagonal soften the edge.
  ivec2 at = clamp(ivec2(at2 * vec2(size) - 0.5), ivec2(0), size - 2);
  float depth = inSunShadow.z + kShadowBias;
  float lit = 0.0;
  lit += texelFetch(sunShadowMap, at, 0).r > depth ? 0.0 : 1.0;
  lit += texelFetch(sunShadowMap, at + ivec2(1, 0), 0).r > depth ? 0.0 : 1.0;
  lit += texelFetch(sunShadowMap, at + ivec2(0, 1), 0).r > depth ? 0.0 : 1.0;
  lit += texelFetch(sunShadowMap, at + ivec2(1, 1), 0).r > depth ? 0.0 : 1.0;
  return lit * 0.25;
}

float SpotDistance(vec4 zTransform, float depth) { return 1.0 / max(depth * zTransform.x + zTransform.y, 1e-6); }

// Whether spot s's strip hides the point from its light (0 hidden, 1 seen); outside the strip
// the light's cone does not reach, so nothing hides it.
float SpotVisibility(int s, sampler2D map) {
  vec4 at4 = inSpotShadow[s];
  if (at4.w <= 0.0) return 1.0;
  vec3 at = at4.xyz / at4.w;
  float top = u.spots[s].strip.z, height = u.spots[s].strip.w;
  if (at.x <= 0.0 || at.x >= 1.0 || at.y <= top || at.y >= top + height) return 1.0;
  ivec2 size = textureSize(map, 0);
  ivec2 lo = ivec2(0, int(top * float(size.y)));
  ivec2 hi = ivec2(size.x - 2, int((top + height) * float(size.y)) - 2);
  ivec2 texel = clamp(ivec2(at.xy * vec2(size) - 0.5), lo, hi);
  float distance = SpotDistance(u.spots[s].zTransform, at.z);
  float reach = distance - (kSpotBiasUnits + kSpotBiasShare * distance);
  float lit = 0.0;
  lit += SpotDistance(u.spots[s].zTransform, texelFetch(map, texel, 0).r) < reach ? 0.0 : 1.0;
  lit += SpotDistance(u.spots[s].zTransform, texelFetch(map, texel + ivec2(1, 0), 0).r) < reach ? 0.0 : 1.0;
  lit += SpotDistance(u.spots[s].zTransform, texelFetch(map, texel + ivec2(0, 1), 0).r) < reach ? 0.0 : 1.0;
  lit += SpotDistance(u.spots[s].zTransform, texelFetch(map, texel + ivec2(1, 1), 0).r) < reach ? 0.0 : 1.0;
  return lit * 0.25;
}

// What spot s's shadow takes away of its baked light at the point.
vec3 SpotShadowLoss(int s, sampler2D map, vec3 n) {
  SpotLight light = u.spots[s];
  vec3 toLight = light.position.xyz - inRelative;
  float distance = length(toLight);
  if (distance <= 0.0) return vec3(0.0);
  vec3 l = toLight / distance;
  float cone = clamp(dot(l, light.direction.xyz) * light.factors.x + light.factors.y, 0.0, 1.0);
  cone = pow(cone, max(light.factors.z, 1.0));
  float falloff = clamp(1.0 - distance * light.position.w, 0.0, 1.0);
  float facing = max(dot(n, l), 0.0);
  if (cone * falloff * facing <= 0.0) return vec3(0.0);
  float hidden = clamp(light.factors.w, 0.0, 1.0) * (1.0 - SpotVisibility(s, map));
  return light.diffuse.rgb * (kSpotLight * cone * falloff * facing * hidden);
}

void main() {
  vec3 n = normalize(inNormal);
  vec4 baked = texture(lightmap, inLightmapCoord);
  vec3 light = baked.rgb * kLightmapScale;
  light = max(light - SpotShadowLoss(0, spotShadowMap1, n) - SpotShadowLoss(1, spotShadowMap2, n), vec3(0.0));
  vec3 sun = u.sunColor.rgb * (0.5 * (1.0 - baked.a) * SunVisibility());
  outColor = vec4(inColor.rgb * (light + sun), 1.0);
}
