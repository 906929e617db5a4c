#pragma once
// The camera's thin-lens circle of confusion as a scale and bias of the depth a shader
// reconstructs, for depth of field.

// (x, y): the display's extent in pixels; sensorSize in the same unit as the distances over
// which x and y are measured. triple: the depth reconstruction (t0, t1, t2); k: the near-plane
// value of the view.
void CG_DOFCoCFromLens(float focalLength, float fNumber, float focusDistance, float minimumDistance, float k,
                       const float* triple, float x, float y, float sensorSize, float* outScale, float* outBias);
