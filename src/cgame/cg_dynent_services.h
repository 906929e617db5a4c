#pragma once
// What the dynamic entities ask of the renderer, the scriptables, the hinge simulator and the
// model traces.

#include <cstdint>

struct DynEntityHinge;
struct PhysPreset;
struct TraceResult;
struct XModel;

// Not built yet: the renderer's per-list visibility and its links of the entities' bounds.
void R_ClearDynEntVisibility();
void R_LinkDynEnt(int list, uint16_t index, const float* centre, const float* halfExtents);
void R_UnlinkDynEnt(int list, uint16_t index);

// Not built yet: hinge swings (64 at most; null when none is free).
struct HingeSwing;

// Not built yet: a line from start to end against the model's geometry in its own frame;
// false without a hit, else the fraction and the normal.
bool XModel_TraceLine(const XModel* model, const float* start, const float* end, float* fraction, float* normal);
