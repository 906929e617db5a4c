// An additive light pass's pixel program: the light a face gains from one dynamic light, its
// colour under the light's colour, falling off from full at the light to nothing at its radius,
// by the face's turn towards the light, and for a spot by the cone between its outer and inner
// angles. The light is light slot 0's constants: its position less the eye and 1 / radius, its
// colour, the direction back towards it and, for a spot, its cone factors (1 / (cos inner - cos
// outer), -cos outer / (cos inner - cos outer), exponent). The including program defines where
// they lie: LIGHT_BINDING, the constant slot's binding, LIGHT_BEFORE, the registers before them,
// and RELATIVE_LOCATION, the input of the point less the eye; LIGHT_SPOT for a spot.

layout(set = 0, binding = LIGHT_BINDING) uniform LightConstants {
  LIGHT_BEFORE
  vec4 lightPosition;
  vec4 lightDiffuse;
  vec4 lightDirection;
  vec4 lightSpotFactors;
} u;

layout(location = 0) in vec4 inColor;
layout(location = 1) in vec3 inNormal;
layout(location = RELATIVE_LOCATION) in vec3 inRelative;

layout(location = 0) out vec4 outColor;

void main() {
  const vec3 toLight = u.lightPosition.xyz - inRelative;
  const float distance = length(toLight);
  vec3 added = vec3(0.0);
  if (distance > 0.001) {
    const vec3 l = toLight / distance;
    const float falloff = clamp(1.0 - distance * u.lightPosition.w, 0.0, 1.0);
    const float facing = max(dot(normalize(inNormal), l), 0.0);
    float cone = 1.0;
#ifdef LIGHT_SPOT
    cone = clamp(dot(l, u.lightDirection.xyz) * u.lightSpotFactors.x + u.lightSpotFactors.y, 0.0, 1.0);
    cone = pow(cone, max(u.lightSpotFactors.z, 1.0));
#endif
    added = inColor.rgb * u.lightDiffuse.rgb * (falloff * facing * cone);
  }
  outColor = vec4(added, 0.0);
}
