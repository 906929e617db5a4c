#version 450
// The world tessellation's header pass: per run record {factor offset O in words, triangle
// count T, budget S} (floats), both draw-argument sets of the run's header: 3 S T indices from
// word O + 80 + 2 S T, one instance. The records sit in constant slot 3 (the device has four
// compute constant slots; the single-run slot is free until the triangle pass).

layout(local_size_x = 64) in;

layout(std430, set = 0, binding = 0) buffer Factors { uint factors[]; };
layout(std140, set = 0, binding = 17) uniform Headers {
  vec4 records[64];
  uint count;
} h;

void main() {
  const uint i = gl_GlobalInvocationID.x;
  if (i >= h.count || i >= 64u) return;
  const uint O = uint(h.records[i].x), T = uint(h.records[i].y), S = uint(h.records[i].z);
  const uint args[5] = uint[5](3u * S * T, 1u, O + 80u + 2u * S * T, 0u, 0u);
  for (uint w = 0u; w < 5u; w++) {
    factors[O + w] = args[w];
    factors[O + 40u + w] = args[w];
  }
}
