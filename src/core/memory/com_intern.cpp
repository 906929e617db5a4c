/*
 * Maps a text to its id in the script string table and back, so the references counted are those
 * of the table.
 */
#include "core/memory/com_intern.h"

#include "script/scr_stringlist.h"

constexpr int COM_INTERN_STRING_TYPE = 21;

const char* Com_InternString(const char* text) {
  return SL_ConvertToString(SL_GetStringOfType(text, 0, COM_INTERN_STRING_TYPE));
}

void Com_ReleaseString(const char* text) { SL_RemoveRefToString(SL_FindString(text)); }

int Com_InternStringRefCount(const char* text) {
  const uint32_t id = SL_FindString(text);
  // Id 0 stands for a text the table lacks, so no count is asked for.
  return id ? SL_GetRefCount(id) : 0;
}
