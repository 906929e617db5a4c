#pragma once
// The renderer's own programs of the screen-space passes' code materials, by material name.

struct GfxCodeProgram;

// Null for a name that is not one of these passes' materials.
const GfxCodeProgram* R_PostProgramOfName(const char* name);
