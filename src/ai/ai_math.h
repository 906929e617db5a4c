#pragma once

// An approximate angle of (x, y) in radians.
float Math_FastAtan2(float y, float x);
