#pragma once
// The general math builtins: trigonometry in degrees, rounding and number conversions, angle
// clamps, distances and line helpers, the game's random numbers, type tests, array keys, a
// piecewise-linear curve and a sort of objects by distance. Results only, no side effects.

#include <cstdint>

constexpr int GSC_SORT_BY_DISTANCE_MAX = 2048;  // members of the array SortByDistance takes

// The decimal-integer text conversion, saturated at the int range instead of overflowing.
int32_t GScr_TextToInt(const char* text);

void GScr_Sin();
void GScr_Cos();
void GScr_Tan();
void GScr_ASin();
void GScr_ACos();
void GScr_ATan();
void GScr_ATan2();
void GScr_Int();
void GScr_Float();
void GScr_Abs();
void GScr_Min();
void GScr_Max();
void GScr_Floor();
void GScr_Ceil();
void GScr_Round();
void GScr_Exp();
void GScr_Log();
void GScr_Sqrt();
void GScr_Squared();
void GScr_Pow();
void GScr_Clamp();
void GScr_AngleClamp360();
void GScr_AngleClamp180();
void GScr_Distance();
void GScr_Distance2D();
void GScr_VectorAverage();
void GScr_VectorAverageDirection();
void GScr_VectorFromLineToPoint();
void GScr_PointOnSegment();
void GScr_GetClosestLineParams();
void GScr_RandomInt();
void GScr_RandomIntRange();
void GScr_RandomFloat();
void GScr_RandomFloatRange();
void GScr_IsDefined();
void GScr_IsRemovedEntity();
void GScr_IsString();
void GScr_IsSentient();
void GScr_GetArrayKeys();
void GScr_GetFirstArrayKey();
void GScr_GetNextArrayKey();
void GScr_PiecewiseLinear();
void GScr_SortByDistance();
