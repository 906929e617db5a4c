#pragma once
// Marks and unloading: the reference walk from one registered asset through everything it
// references (mark 1, ready; mark 2, reached), the clean-up of default assets nothing uses,
// unloading a zone's assets (restoring overridden copies or making defaults) and the model
// residency bits.

#include <cstdint>

#include "database/db_assettypes.h"
#include "database/db_link.h"

struct XAssetEntry;

// The walk's state, one for the process; the registry's writer side guards it.
constexpr int DB_MARK_MAX_DEPTH = 256;

struct DB_MarkState {
  XAssetEntry* currentEntry;
  uint8_t currentMark;   // XASSET_FLAG_IN_USE or XASSET_FLAG_REFERENCED
  int32_t databaseIdle;  // defaults (zone 0) may take the mark
  int32_t flag64Mode;    // a zone change of transient zones only
  // Assets being walked, innermost last: a reference back to one of them ends there.
  XAssetHeader walking[DB_MARK_MAX_DEPTH];
  int walkingCount;
  // Records and references nested; a walk deeper than DB_MARK_MAX_DEPTH fails.
  int nesting;
};

extern DB_MarkState g_markState;

// The walk of the current entry: 1 on success, 0 on failure. The caller has set the state and
// holds the registry's writer side.
int DB_MarkXAsset();
int DB_MarkXAssetHeader(const XAsset* asset);
// The walk of one reference of a type: its tests before and after its own record.
int DB_MarkXAssetRef(uint32_t type, XAssetHeader header);
// user 4 on the string (one reference only when it did not hold it).
void DB_MarkScriptString(const uint32_t* field);

// The registry's test-and-mark of one referenced asset: phase (set) 0 asks whether it needs a
// walk (non-zero: no), phase 1 marks it after everything below it passed (0: the walk fails).
int DB_MarkXAssetEntry(uint32_t type, XAssetHeader header, int set);
// The same on an entry already found (null: not registered); the walk finds each reference's
// entry once for both phases.
int DB_TestAndMarkEntry(XAssetEntry* entry, int set);
// The walk's name for it.
inline int DB_TestAndMarkXAsset(uint32_t type, XAssetHeader header, int phase) {
  return DB_MarkXAssetEntry(type, header, phase);
}

// The mark family, one per type with records, as the walk calls them.
using DBMarkXAssetFn = int (*)(XAssetHeader header, int set);
#define DB_DECLARE_MARK_XASSET(name, id) int DB_MarkXAsset_##name(XAssetHeader header, int set);
DB_FOR_EACH_RECORD_TYPE(DB_DECLARE_MARK_XASSET)
#undef DB_DECLARE_MARK_XASSET
// Null for the types without records.
DBMarkXAssetFn DB_GetMarkXAssetFn(uint32_t type);

// Walks the root with the mark bit; markDefaults lets defaults take it. Writer side held.
int DB_MarkXAssetTree(XAssetEntry* root, uint8_t markBit, bool markDefaults);
// Mark 2 over every asset of a loaded zone (not transient ones). Writer side held.
void DB_MarkLoadedXAssets();
// Mark 2 over the transient defaults of one bucket.
void DB_MarkTransientDefaults(uint32_t bucket);

// Writer side held.
void DB_FreeUnusedDefaults();
void DB_FreeUnusedDefaultsInBucket(uint32_t bucket, bool clearTransient);
// Flags 1 and 4 off everywhere (waits for the database thread; takes the writer side).
void DB_ClearInUseMarks();
// Flags 1 and 4 off the entries of the loaded zones whose flags share a bit with the mask,
// so that those assets do not stay behind as defaults once their zones go. Takes the writer
// side; the caller has the database thread idle.
void DB_ClearZoneInUseMarks(uint32_t zoneFlags);
// Every entry and header back to its pool, every bucket empty; no hooks. Writer side held.
void DB_FreeAllXAssetEntries();
// Removes the listed zones' assets. Writer side held.
void DB_UnloadZoneAssets(const uint16_t* zones, int count, bool makeDefaults);
// A zone whose read was refused: its assets go as an unload would take them (their users keep
// defaults), then the defaults nothing uses go too. Takes the writer side.
void DB_DiscardZoneAssets(uint16_t zoneIndex);
// One entry at the link (a bucket head or a nextHash field); returns the link to go on from.
uint32_t* DB_UnloadXAssetEntry(uint32_t* link, const uint16_t* zones, int count, bool makeDefaults);

// Model residency: a working and a published bit per "xmodel" pool element.
void DB_ResetXModelResidency();
void DB_UpdateXModelResidency(const XAssetEntry* entry);
void DB_PublishXModelResidency();
bool DB_IsXModelResident(XAssetHeader model);
// The usable bit: cleared for a model of a transient zone that is not wanted when it registers.
bool DB_IsXModelUsable(XAssetHeader model);
void DB_SetXModelUsable(XAssetHeader model, bool usable);
