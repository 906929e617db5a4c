#pragma once
// The pose and posed-bone box of a scene animated model, computed once a frame by the first
// thread that needs it; other threads wait for that one or go on without it.

struct DObj;
struct DObjAnimMat;
struct GfxSceneDObj;

// The states of the entry's skinning word that these move through.
constexpr unsigned R_BOUNDS_NOT_COMPUTED = 0;
constexpr unsigned R_BOUNDS_COMPUTING = 1;
constexpr unsigned R_BOUNDS_DONE = 2;
constexpr unsigned R_BOUNDS_FAILED = 4;

constexpr float R_BOUNDS_EMPTY_HALF = -131072.0f;

// The instance's bone poses, or null (failed, or still computing on another thread without
// wait). Only the computing caller and waiters on a finished entry get the outputs; entityNum is
// -1 for every other caller.
const DObjAnimMat* R_UpdateSkinnedBounds(GfxSceneDObj* entry, int* entityNum, DObj** dobj, bool wait);
// The "bound ent" worker job: the record is the entry's address.
void R_BoundEntJob(const void* record);
void R_BindBoundEntJob();
// Box B merged into box A (centres and half-extents).
void R_MergeBoneBox(float* centreA, float* halfA, const float* centreB, const float* halfB);
