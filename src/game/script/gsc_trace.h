#pragma once
// Traces for scripts through the server's world and entities: a reached point, a yes/no answer
// or a keyed description of the hit; point touches and visibility.

#include <cstdint>

struct TraceResult;

// The keyed description: "fraction", "position", "entity", "glass", then "hitLoc", "normal"
// and "surfacetype" for a hit, or the unit direction and "none" for a miss. Left open for the
// callers that add keys of their own.
void Scr_PushTraceResultArray(const TraceResult* trace, const float* start, const float* end);

void GScr_TraceLineDetail();
void GScr_TraceLinePassed();
void GScr_TraceLineClear();
void GScr_TracePosition();
void GScr_TracePlayerBoxPosition();
void GScr_TracePlayerBoxDetail();
void GScr_TracePlayerBoxSurface();
void GScr_TraceEntityBox(uint32_t entref, uint32_t methodIndex);
void GScr_TraceEntityBoxClear(uint32_t entref, uint32_t methodIndex);
void GScr_TraceGroundPosition();
void GScr_PointTouchesEntity();
void GScr_GetVisibilityFromPoint(uint32_t entref, uint32_t methodIndex);
void GScr_GetVisibilityFromPointEx(uint32_t entref, uint32_t methodIndex);
