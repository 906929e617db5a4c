// The light a world face gains from one dynamic light, for the additive light passes. The light
// is in light slot 0 (registers 17-20 after the world program's matrices and eye offset): its
// position less the eye and 1 / radius, its colour, the direction back towards it and, for a
// spot, its cone factors. It falls off from full at the light to nothing at its radius, by the
// face's turn towards it, and for a spot by the cone between its outer and inner angles.

layout(set = 0, binding = 6) uniform PerPrimitive {
  mat4 worldViewProjection;
  mat4 shadowLookup[3];
  vec4 eyeOffset;
  vec4 lightPosition;
  vec4 lightDiffuse;
  vec4 lightDirection;
  vec4 lightSpotFactors;  // 1 / (cos inner - cos outer), -cos outer / (cos inner - cos outer), exponent
} u;

layout(location = 0) in vec4 inColor;
layout(location = 1) in vec3 inNormal;
layout(location = 6) in vec3 inRelative;

layout(location = 0) out vec4 outColor;

vec3 LightAdded(bool spot) {
  const vec3 toLight = u.lightPosition.xyz - inRelative;
  const float distance = length(toLight);
  if (distance <= 0.001) return vec3(0.0);
  const vec3 l = toLight / distance;
  const float falloff = clamp(1.0 - distance * u.lightPosition.w, 0.0, 1.0);
  const float facing = max(dot(normalize(inNormal), l), 0.0);
  float cone = 1.0;
  if (spot) {
    cone = clamp(dot(l, u.lightDirection.xyz) * u.lightSpotFactors.x + u.lightSpotFactors.y, 0.0, 1.0);
    cone = pow(cone, max(u.lightSpotFactors.z, 1.0));
  }
  return inColor.rgb * u.lightDiffuse.rgb * (falloff * facing * cone);
}
