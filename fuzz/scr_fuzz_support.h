#pragma once
// What the script fuzz targets share: the engine's pieces they start, and script files in zones
// of their own as the database holds them (the engine's first zone with the default script
// file that an unloaded file falls back on, and zones that the targets fill with their files).

#include <cstdint>
#include <cstring>

#include "core/memory/hunk.h"
#include "core/memory/scratch.h"
#include "core/memory/vmem.h"
#include "core/platform/sys_thread.h"
#include "database/db_assettypes.h"
#include "database/db_link.h"
#include "database/db_local.h"
#include "database/db_thread.h"
#include "script/scr_class.h"
#include "script/scr_compile.h"
#include "script/scr_memory.h"

// A loaded zone record of that index and name, the current zone until the caller resets it.
inline void Fuzz_BeginZone(uint16_t index, const char* name) {
  ZoneRecord* zone = DB_GetZoneRecord(index);
  *zone = ZoneRecord{};
  strcpy(zone->name, name);
  g_dbLoad.loadedList[g_dbLoad.loadedCount++] = index;
  g_dbLoad.currentZone = index;
}

// The record as the zone now holds it.
inline ScriptFileAsset* Fuzz_AddScriptFile(ScriptFileAsset* record) {
  XAssetHeader header = record;
  DB_AddXAsset(ASSET_TYPE_SCRIPTFILE, &header);
  return static_cast<ScriptFileAsset*>(header);
}

inline void Fuzz_RegisterDefaultScriptFile(uint16_t index) {
  Fuzz_BeginZone(index, "code_pre_gfx_mp");
  DB_GetZoneRecord(index)->flags = 0x1;
  alignas(16) static ScriptFileAsset defaults;
  defaults = {g_defaultAssetNames[ASSET_TYPE_SCRIPTFILE], 0, 0, 0, nullptr, nullptr};
  Fuzz_AddScriptFile(&defaults);
  g_dbLoad.currentZone = 0;
}

// The memory, the database thread and the script VM with its classes, as at program start.
inline void Fuzz_StartScriptHost(uint16_t defaultsZone) {
  Sys_InitMainThread();
  VMem_Init();
  Hunk_Init();
  Scratch_Init();
  DB_InitThread();
  Fuzz_RegisterDefaultScriptFile(defaultsZone);
  Scr_InitMemory();
  Scr_SetClassesActive(true);
}
