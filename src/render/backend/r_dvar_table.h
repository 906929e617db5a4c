#pragma once
// A renderer setting as a table row: every renderer module registers its own group this way,
// by name hash and with an empty description.

#include <cstdint>

struct Dvar;

struct RDvarDef {
  uint32_t hash;
  uint8_t type;
  double value[4];  // bool, int, float or the enum's index in [0]; vectors and colours whole
  double min, max;  // int, float and vector domains
  const char* const* enumValues;
  const char* text;
  uint32_t flags;
};

// Registers one row. A hash that already names a renderer setting of another type or domain
// is a fatal error: one hash, one definition.
Dvar* R_RegisterDvarDef(const RDvarDef& def);
void R_RegisterDvarTable(const RDvarDef* defs, int count);

template <int N>
inline void R_RegisterDvarTable(const RDvarDef (&defs)[N]) {
  R_RegisterDvarTable(defs, N);
}
