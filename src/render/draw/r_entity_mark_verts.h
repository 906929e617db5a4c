#pragma once
// The marks of the frame's visible entities: each scene entity that can carry marks is handed
// to the mark system's producer for its kind.

#include <cstdint>

struct DynMarkVertsJob;
struct FxView;
struct MarkSystem;

void R_GenerateEntityMarkVerts(MarkSystem* markSystem, const FxView* view, const DynMarkVertsJob* job,
                               uint32_t* indexCount, uint32_t slot);
