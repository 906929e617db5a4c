/*
 * Registers models by name, with Hunk_Alloc as both allocators.
 */
#include "render/backend/r_model.h"

#include "anim/xmodel.h"
#include "core/memory/hunk.h"

XModel* R_RegisterModel(const char* name) { return XModel_Register(name, Hunk_Alloc, Hunk_Alloc); }
