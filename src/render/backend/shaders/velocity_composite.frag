#version 450
// The view's velocity: the camera's motion reconstructed from the float depth through the
// previous frame's view-projection, replaced by an object's own velocity where one was drawn.

layout(set = 0, binding = 0) uniform sampler2D floatZ;
layout(set = 0, binding = 1) uniform sampler2D objectVelocity;
layout(set = 0, binding = 2) uniform Velocity {
  mat4 uvToPrevClip;  // rows: the UV_TO_PREV_SCALED_CLIP columns and the eye offset
} velocity;

layout(location = 1) in vec2 inTexCoord;
layout(location = 0) out vec4 outColor;

void main() {
  vec4 moving = texture(objectVelocity, inTexCoord);
  if (moving.a > 0.0) {
    outColor = vec4(moving.xy, 0.0, 1.0);
    return;
  }
  float z = texture(floatZ, inTexCoord).r;
  vec4 prev = velocity.uvToPrevClip * vec4(inTexCoord * z, z, 1.0);
  vec2 prevUv = prev.xy / max(prev.w, 1e-6);
  outColor = vec4(inTexCoord - prevUv, 0.0, 1.0);
}
