#pragma once
// The drawing code's setters of the time, system-time and script-parameter code constants.

struct GfxCodeState;

// Time in seconds: (sin 2 pi f, cos 2 pi f, f, t mod 43200) with f the fraction of t.
void R_SetGameTimeConstant(GfxCodeState* state, float seconds);
// x: the system time in ms modulo 10800000, in seconds.
void R_SetSystemTimeConstant(GfxCodeState* state);
// Not built yet: (v, v, v, w) with w 0 (no script parameters are switched on).
void R_SetScriptParmsConstant(GfxCodeState* state, float value);
