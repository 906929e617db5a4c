/*
 * Keeps the effects settings in one table and turns each row into a registered setting.
 * FX_RegisterDvars walks the table once and stores the returned handles in a second array, so a
 * row and its handle share an index. Lookups search the table by hash and return the handle at
 * that index, which is null until registration has run. Readers that only want a switch go through
 * FX_DvarEnabled, which treats a null handle as on.
 */
#include "fx/fx_dvars.h"

#include <cfloat>
#include <climits>

#include "core/config/dvar.h"

namespace {

enum FxDvarKind : uint8_t { FXD_BOOL, FXD_INT, FXD_FLOAT, FXD_ENUM, FXD_STRING, FXD_VEC2 };

// Which fields count depends on the kind: only a two-part vector reads value[1], booleans ignore
// the bounds, and the enum and string rows use neither value nor bounds.
struct FxDvarDef {
  uint32_t hash;
  FxDvarKind kind;
  float value[2];
  float min;
  float max;
  uint32_t flags;
};

const char* const s_sortNames[] = {"cost", "name", "age", "active elem count", nullptr};

constexpr float FMAX = FLT_MAX;
// INT_MAX, 2147483647, rounds up to 2147483648 as a float, which no longer fits an int. It
// therefore serves as a marker that registration compares against, not as a number to cast back.
constexpr float IMAX = static_cast<float>(INT_MAX);

// The rows must number FX_DVAR_COUNT: extra ones do not compile, while missing ones would be
// zero-filled and register as a boolean with hash 0.
const FxDvarDef s_fxDvarDefs[FX_DVAR_COUNT] = {
    {0x14b45233, FXD_BOOL, {1}, 0, 0, 4},
    {0xfccfd54a, FXD_BOOL, {1}, 0, 0, 4},
    {0xf10ec713, FXD_BOOL, {1}, 0, 0, 4},
    {0xd106324e, FXD_BOOL, {1}, 0, 0, 68},
    {0x104b1466, FXD_BOOL, {1}, 0, 0, 0},
    {0x666f6645, FXD_BOOL, {1}, 0, 0, 0},
    {0xed0bab83, FXD_INT, {1}, 0, 2, 0},
    {0x3e1fde5e, FXD_BOOL, {0}, 0, 0, 0},
    {0x1e31396e, FXD_BOOL, {1}, 0, 0, 1},
    {0x1536d404, FXD_BOOL, {1}, 0, 0, 1},
    {0x851270a4, FXD_BOOL, {1}, 0, 0, 1},
    {0xe267343f, FXD_BOOL, {1}, 0, 0, 1},
    {0x0f446496, FXD_INT, {5}, 0, 1000, 1},
    {0xcd938011, FXD_BOOL, {0}, 0, 0, 4},
    {0x27d99da6, FXD_FLOAT, {0}, 0, 1000, 4},
    {0x6b836fa9, FXD_BOOL, {0}, 0, 0, 4},
    {0x7f4453df, FXD_FLOAT, {80}, 0, 1000, 4},
    {0x3384222b, FXD_ENUM, {0}, 0, 0, 4},
    {0xd661c138, FXD_INT, {0}, 0, 1000, 4},
    {0xee4c06e1, FXD_STRING, {0}, 0, 0, 4},
    {0xe0a570c9, FXD_BOOL, {0}, 0, 0, 4},
    {0xfe34a6d9, FXD_INT, {0}, 0, 1, 4},
    {0x20bb7483, FXD_INT, {0}, 0, 1, 4},
    {0x76725e78, FXD_BOOL, {1}, 0, 0, 4},
    {0xb2fc1763, FXD_BOOL, {1}, 0, 0, 4},
    {0x134f90e6, FXD_BOOL, {1}, 0, 0, 4},
    {0xd482807d, FXD_BOOL, {0}, 0, 0, 4},
    {0x4b6ca889, FXD_INT, {0}, 0, 256, 68},
    {0x39697cbb, FXD_FLOAT, {100}, 0, FMAX, 4},
    {0xc088d53e, FXD_BOOL, {1}, 0, 0, 64},
    {0xb7007b77, FXD_FLOAT, {0}, 0, 500, 0},
    {0x28a0729c, FXD_BOOL, {0}, 0, 0, 0},
    {0x56d346d1, FXD_BOOL, {1}, 0, 0, 4},
    {0x86c1a893, FXD_VEC2, {5, 10}, 0, 90, 4},
    {0x38649a27, FXD_VEC2, {1.5f, 3}, 0, 100, 4},
    {0x02c90643, FXD_VEC2, {0.2f, 0.9f}, 0, 30, 4},
    {0xa36fb19d, FXD_FLOAT, {0.25f}, 0, 1, 4},
    {0x3092774e, FXD_FLOAT, {50}, 0, 10000, 4},
    {0xe1de5466, FXD_INT, {100}, 1, IMAX, 4},
    {0x88026183, FXD_INT, {6}, 1, IMAX, 4},
    {0xdc2c690c, FXD_FLOAT, {300}, 1, FMAX, 4},
    {0x129cc201, FXD_FLOAT, {150}, 0, 10000, 4},
    {0xa6af4bf2, FXD_FLOAT, {0.2f}, 0, 1, 4},
    {0xf688cb77, FXD_INT, {100}, 1, IMAX, 4},
    {0xb83ec770, FXD_FLOAT, {0.15f}, 0, 1, 4},
    {0xf8d822a4, FXD_FLOAT, {512}, 0, FMAX, 4},
    {0x3b3a0f3d, FXD_FLOAT, {48}, FLT_MIN, FMAX, 4},
    {0xb5277d76, FXD_FLOAT, {1}, 0, FMAX, 4},
    {0x756f2d40, FXD_FLOAT, {800}, -FMAX, FMAX, 4},
    {0x331ebba3, FXD_VEC2, {200, 400}, 0, 10000, 4},
    {0xfac92f74, FXD_VEC2, {5, 35}, 0, 180, 4},
};

Dvar* s_fxDvars[FX_DVAR_COUNT];

Dvar* FX_RegisterDvarDef(const FxDvarDef& d) {
  switch (d.kind) {
    case FXD_BOOL: return Dvar_RegisterBool(d.hash, "", d.value[0] != 0, d.flags);
    case FXD_INT:
      // INT_MAX does not survive a float: the largest bound is taken from the int directly.
      return Dvar_RegisterInt(d.hash, "", static_cast<int>(d.value[0]), static_cast<int>(d.min),
                              d.max == IMAX ? INT_MAX : static_cast<int>(d.max), d.flags);
    case FXD_FLOAT: return Dvar_RegisterFloat(d.hash, "", d.value[0], d.min, d.max, d.flags);
    case FXD_ENUM: return Dvar_RegisterEnum(d.hash, "", s_sortNames, 0, d.flags);
    case FXD_STRING: return Dvar_RegisterString(d.hash, "", "", d.flags);
    case FXD_VEC2: return Dvar_RegisterVec2(d.hash, "", d.value[0], d.value[1], d.min, d.max, d.flags);
  }
  return nullptr;
}

}  // namespace

void FX_RegisterDvars() {
  for (int i = 0; i < FX_DVAR_COUNT; ++i) s_fxDvars[i] = FX_RegisterDvarDef(s_fxDvarDefs[i]);
}

Dvar* FX_GetDvar(uint32_t hash) {
  for (int i = 0; i < FX_DVAR_COUNT; ++i)
    if (s_fxDvarDefs[i].hash == hash) return s_fxDvars[i];
  return nullptr;
}

// A hash outside the table also gives true, so a wrong constant reads as a switch that is on. The
// hash must belong to a boolean row, since the value is read with Dvar_GetBool.
bool FX_DvarEnabled(uint32_t hash) {
  const Dvar* d = FX_GetDvar(hash);
  return !d || Dvar_GetBool(d);
}
