#pragma once
// Persistent player data by DDL path: a section named by script, then one script argument per
// step (an int for a plain array, a canonical string for a member or an enum element), then a
// typed read or write at the leaf. The match-data builtins walk their own buffers the same way.

#include <cstdint>

struct DDLContext;
struct DDLDef;
struct DDLState;

// The walk from argument first; false (after the script error) on a failed step. next is the
// first argument after the path.
bool GScr_MoveToDDLPath(const DDLState* start, DDLState* out, uint32_t first, uint32_t* next);
// ddlDef null: the section's own definition.
void GScr_GetDDLValueByPath(const DDLDef* ddlDef, const DDLContext* context, const DDLState* start,
                            const char* label, int section, uint32_t first);
// The written bytes are marked changed in the stats of client maskClient (-1: no change mask).
void GScr_SetDDLValueByPath(const DDLDef* ddlDef, DDLContext* context, const DDLState* start, int maskClient,
                            const char* label, int section, uint32_t first);
void GScr_GetDDLValueFromRoot(const DDLDef* ddlDef, const DDLContext* context, const char* label, int section,
                              uint32_t first);
void GScr_SetDDLValueFromRoot(const DDLDef* ddlDef, DDLContext* context, int maskClient, const char* label,
                              int section, uint32_t first);

void GScr_GetPlayerData(uint32_t entref, uint32_t methodIndex);
void GScr_SetPlayerData(uint32_t entref, uint32_t methodIndex);
void GScr_GetCacPlayerData(uint32_t entref, uint32_t methodIndex);
void GScr_SetCacPlayerData(uint32_t entref, uint32_t methodIndex);
void GScr_GetCacPlayerDataForSection(uint32_t entref, uint32_t methodIndex);
void GScr_GetCaCPlayerDataForGroupVL();
void GScr_GetPlayerDataForGroupVL();
