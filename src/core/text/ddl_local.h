#pragma once
// Shared by the DDL runtime's own files: the installed callback table and its prints.

#include "core/text/ddl_buffer.h"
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

inline const char* DDL_DefName(const DDLDef* ddlDef) {
  return ddlDef && ddlDef->name ? ddlDef->name : "";
}

// The member's element size in bits (0 for a malformed array size).
inline int DDL_ElementBits(const DDLMemberDef* member) {
  return member->arraySize > 0 ? member->bitSize / member->arraySize : 0;
}

// Members visited beyond what the data's bits account for (members of no bits).
constexpr int64_t DDL_VISIT_SLACK = 65536;

// The most members a conversion or a dump of the context's data visits. Each member of a sound
// definition holds bits of its own on one of at most DDL_MAX_NESTING + 1 levels, so a walk
// that needs more is over a damaged definition (a struct that contains itself through two
// members would need 2^33 visits) and stops.
int64_t DDL_VisitBudget(const DDLContext* context);
