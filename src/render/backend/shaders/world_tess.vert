#version 450
// The tessellated world technique's vertex program: world vertices (vertex format 14, as
// world.vert reads them) handed to the hull program unprojected, in world space; the domain
// program places what the cut patches make.

layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec4 inNormal;  // unsigned 10:10:10:2, 0.5 is zero
layout(location = 2) in vec4 inColor;
layout(location = 6) in vec2 inTexCoord;
layout(location = 7) in vec2 inLightmapCoord;

layout(location = 0) out vec4 outColor;
layout(location = 1) out vec3 outNormal;
layout(location = 2) out vec2 outTexCoord;
layout(location = 3) out vec2 outLightmapCoord;
layout(location = 4) out vec3 outPosition;

void main() {
  gl_Position = vec4(inPosition, 1.0);
  outColor = inColor;
  outNormal = inNormal.xyz * 2.0 - 1.0;
  outTexCoord = inTexCoord;
  outLightmapCoord = inLightmapCoord;
  outPosition = inPosition;
}
