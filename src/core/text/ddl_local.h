#pragma once
// Shared by the DDL runtime's own files: the installed callback table and its prints.

#include "core/text/ddl_def.h"

const DDLCallbacks* DDL_Callbacks();

// A message is reported only when its print entry is installed.
template <typename... Args>
void DDL_PrintInfo(const char* fmt, Args... args) {
  if (DDL_Callbacks()->info) DDL_Callbacks()->info(DDL_PRINT_CHANNEL, fmt, args...);
}
template <typename... Args>
void DDL_PrintError(const char* fmt, Args... args) {
  if (DDL_Callbacks()->error) DDL_Callbacks()->error(DDL_PRINT_CHANNEL, fmt, args...);
}
template <typename... Args>
void DDL_PrintWarning(const char* fmt, Args... args) {
  if (DDL_Callbacks()->warning) DDL_Callbacks()->warning(DDL_PRINT_CHANNEL, fmt, args...);
}

// The member's element size in bits (0 for a malformed array size).
inline int DDL_ElementBits(const DDLMemberDef* member) {
  return member->arraySize > 0 ? member->bitSize / member->arraySize : 0;
}
