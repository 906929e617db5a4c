#pragma once
// Record tables that the headers of more than one group hold: the collision map, weapon, menu
// and leaderboard headers reach these through their own tables.

#include "database/load/db_records.h"

// Collision geometry and its neighbours (also the collision map's).
extern const DBRecordDef g_colGeometryRecord;
extern const DBRecordDef g_mapEntsVolumeSetRecord;
extern const DBRecordDef g_physShapeARecord;
extern const DBRecordDef g_physShapeBRecord;
extern const DBRecordDef g_colDynEntDefRecord;
extern const DBRecordDef g_colNamedEntryRecord;

// Weapons.
extern const DBRecordDef g_weaponCamoMaterialsRecord;
extern const DBRecordDef g_weaponAnimOverrideRecord;
extern const DBRecordDef g_weaponFxOverrideRecord;
extern const DBRecordDef g_weaponNoteTrackMapRecord;

// Virtual leaderboards.
extern const DBRecordDef g_virtualLeaderboardColumnRecord;

// Menus: an 8-byte operand-list reference, a chain of statements, handler entries, values,
// script-block references (shared) and list triples with their 8-byte shared reference.
extern const DBRecordDef g_menuOperandListRefRecord;
extern const DBRecordDef g_menuStatementNodeRecord;
extern const DBRecordDef g_menuHandlerEntryRecord;
extern const DBRecordDef g_menuValueRecord;
extern const DBRecordDef g_menuScriptBlockRefRecord;
extern const DBRecordDef g_menuListTripleRecord;
extern const DBRecordDef g_menuListTripleRefRecord;

// Run-time slot arrays (the graphics world's and the renderer-state record's).
extern const DBRecordDef g_gfxRuntimeSlotRecord;
