/*
 * Turns table rows into registered variables, one call per row, choosing the register function by
 * the row's type. A hash that is already known is first compared with the row, and a mismatch
 * stops the program before anything is registered over it. Default values and flags take no part
 * in that comparison.
 */
#include "render/backend/r_dvar_table.h"

#include "core/config/dvar.h"
#include "core/platform/com_error.h"

static bool R_DvarDefMatches(const Dvar* dvar, const RDvarDef& d) {
  if (dvar->type != d.type) return false;
  switch (d.type) {
    case DVAR_TYPE_INT:
      return dvar->domain.integer.min == static_cast<int>(d.min) && dvar->domain.integer.max == static_cast<int>(d.max);
    case DVAR_TYPE_FLOAT:
    case DVAR_TYPE_VEC2:
    case DVAR_TYPE_VEC3:
    case DVAR_TYPE_VEC4:
      // The row's doubles are narrowed as they are at registration; 15.99 as a double would not
      // equal its float form.
      return dvar->domain.value.min == static_cast<float>(d.min) && dvar->domain.value.max == static_cast<float>(d.max);
    case DVAR_TYPE_VEC3_COLOR:
      // Colour vectors are registered with a maximum only, so there is no minimum to compare.
      return dvar->domain.value.max == static_cast<float>(d.max);
    case DVAR_TYPE_ENUM: {
      int count = 0;
      while (d.enumValues[count]) count++;
      // Only the number of strings is compared, not their text. The row's list must end in a null
      // pointer.
      return dvar->domain.enumeration.stringCount == count;
    }
    default:
      return true;
  }
}

Dvar* R_RegisterDvarDef(const RDvarDef& d) {
  const Dvar* existing = Dvar_FindByHash(d.hash);
  // A variable created by a set before any registration takes whatever type it is given.
  if (existing && !(existing->flags & DVAR_EXTERNAL) && !R_DvarDefMatches(existing, d)) {
    Com_Error(ERR_FATAL, "Renderer setting %s registered again with another type or domain",
              Dvar_HashToText(existing));
  }
  const double* v = d.value;
  // These floats serve the float and vector types. The int case casts from the doubles instead, as
  // a float cannot hold every 32-bit integer exactly.
  const float x = static_cast<float>(v[0]), y = static_cast<float>(v[1]);
  const float z = static_cast<float>(v[2]), w = static_cast<float>(v[3]);
  const float min = static_cast<float>(d.min), max = static_cast<float>(d.max);
  switch (d.type) {
    case DVAR_TYPE_BOOL:
      return Dvar_RegisterBool(d.hash, "", v[0] != 0, d.flags);
    case DVAR_TYPE_INT:
      return Dvar_RegisterInt(d.hash, "", static_cast<int>(v[0]), static_cast<int>(d.min), static_cast<int>(d.max),
                              d.flags);
    case DVAR_TYPE_FLOAT:
      return Dvar_RegisterFloat(d.hash, "", x, min, max, d.flags);
    case DVAR_TYPE_ENUM:
      return Dvar_RegisterEnum(d.hash, "", d.enumValues, static_cast<int>(v[0]), d.flags);
    case DVAR_TYPE_VEC2:
      return Dvar_RegisterVec2(d.hash, "", x, y, min, max, d.flags);
    case DVAR_TYPE_VEC3:
      return Dvar_RegisterVec3(d.hash, "", x, y, z, min, max, d.flags);
    case DVAR_TYPE_VEC4:
      return Dvar_RegisterVec4(d.hash, "", x, y, z, w, min, max, d.flags);
    case DVAR_TYPE_VEC3_COLOR:
      return Dvar_RegisterVec3Color(d.hash, "", x, y, z, max, d.flags);
    case DVAR_TYPE_COLOR:
      return Dvar_RegisterColor(d.hash, "", x, y, z, w, d.flags);
    default:
      // Types without a case of their own end up here and use text, not value.
      return Dvar_RegisterString(d.hash, "", d.text, d.flags);
  }
}

void R_RegisterDvarTable(const RDvarDef* defs, int count) {
  for (int i = 0; i < count; i++) R_RegisterDvarDef(defs[i]);
}
