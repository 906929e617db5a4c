// The ambient shadows' constant block (288 bytes) as the compute steps read it. Matrices are
// uploaded by rows, so GLSL sees each transposed: M * v is the engine's row vector v times M.
layout(std140, set = 0, binding = 14) uniform AmbientShadowConstants {
  vec4 eye;          // world position, 1
  vec4 camera;       // 1 / projection (0, 0), 1 / projection (1, 1), projection (2, 2), (3, 2)
  vec4 viewRect;     // x, y, width / 2, height / 2 of the full-size view
  mat4 worldToView;
  mat4 projection;
  mat4 viewToWorld;
  uvec4 countAndDepthScale;  // occluder count, 64 / 63, 63 / 64 (as bits), strength (bits)
  vec4 fade;                 // distance fade scale and bias
  vec4 lookup;
} c;

const float kFarDepth = 1.0e29;

uint OccluderCount() { return c.countAndDepthScale.x; }
float Strength() { return uintBitsToFloat(c.countAndDepthScale.w); }

// The view-space position (x right, y up, z forward) at view depth z of a point of the
// half-size target (pixel edges at whole numbers), and of a pixel's centre.
vec3 ViewPositionAt(vec2 q, float z) {
  const vec2 full = q * 2.0 - c.viewRect.xy;
  const vec2 ndc = vec2(full.x / c.viewRect.z - 1.0, 1.0 - full.y / c.viewRect.w);
  return vec3(ndc.x * z * c.camera.x, ndc.y * z * c.camera.y, z);
}
vec3 ViewPosition(ivec2 p, float z) { return ViewPositionAt(vec2(p) + 0.5, z); }

// The half-size view's first pixel and its size.
ivec2 HalfViewOrigin() { return ivec2(c.viewRect.xy) / 2; }
ivec2 HalfViewSize() { return ivec2(c.viewRect.zw); }
