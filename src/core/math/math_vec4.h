#pragma once
// Four-float vectors compared whole.

// Exact comparison (a NaN never equals).
inline bool Vec4Equal(const float* a, const float* b) {
  return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3];
}
