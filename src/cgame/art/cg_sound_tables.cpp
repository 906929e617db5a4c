/*
 * Loads a defaults sound table and then the map's own into one shared set of reverb, filter,
 * occlusion and zone records. A table is a list of sections opened by a key word in the first
 * column. The first pass reads the records that zones refer to and keeps their names in the
 * caller's buffer; the second reads the zones and turns those names into indices. Both tables
 * append to the same arrays, so both loads need the same name buffer. Finally the map's zone is
 * picked by name, with "default" as the fallback.
 */
#include "cgame/art/cg_sound_tables.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/text/q_string.h"
#include "database/db_registry.h"
#include "database/db_stringtable.h"
#include "script/scr_stringlist.h"
#include "sound/snd_cgame_services.h"
#include "sound/env/snd_ambience.h"
#include "sound/env/snd_filters.h"
#include "sound/snd_alias.h"
#include "sound/snd_buses.h"
#include "sound/snd_helpers.h"
#include "sound/snd_mixes.h"
#include "sound/snd_reverb_levels.h"
#include "sound/snd_slots.h"
#include "sound/snd_voice_control.h"

namespace {

struct CgSoundTableGlobals {
  CgSoundTables tables;
};

CgSoundTableGlobals s_cgSound;

// Words that end a section. Some have no reader in CG_ParseSoundTable, yet they still have to be
// listed, or the section before them would read on into their rows.
const char* const kSectionWords[] = {
    "filter_names",  "zone_names",        "reverb_names", "occlusion_names",  "whizby_name",
    "mix_names",     "timescale_names",   "dynamic_ambience_names", "dynamic_component", "adsr_name",
    "adsr_zone_player", "adsr_zone_npc", "END_OF_FILE",
};

const char* Cell(const StringTable* table, int row, int column) {
  return StringTable_GetColumnValueForRow(table, row, column);
}

// The buffer is one array of fixed-size names: reverbs start at 0, filters and occlusions at their
// own base index. A name's place within its part equals its record's index.
char* NameSlot(char* nameBuffer, int index) { return nameBuffer + index * CG_SOUND_NAME_SIZE; }

void KeepName(char* nameBuffer, int index, const char* text) {
  I_strncpy(NameSlot(nameBuffer, index), text, CG_SOUND_NAME_SIZE);
}

// The first of `count` names from `first` that equals the text exactly, or -1.
int FindName(const char* nameBuffer, int first, uint32_t count, const char* text) {
  for (uint32_t i = 0; i < count; i++) {
    if (!strcmp(nameBuffer + (first + static_cast<int>(i)) * CG_SOUND_NAME_SIZE, text)) return static_cast<int>(i);
  }
  return -1;
}

// A chain is the run of consecutive records of the first one so named.
void FindChain(const char* nameBuffer, int first, uint32_t count, const char* text, uint16_t* begin, uint16_t* end) {
  const int at = FindName(nameBuffer, first, count, text);
  // Nothing is written when the name is missing, so the caller's preset range stands.
  if (at < 0) return;
  int stop = at + 1;
  // The range is half-open: for records a, b, b, c the name b gives begin 1 and end 3.
  while (static_cast<uint32_t>(stop) < count && !strcmp(nameBuffer + (first + stop) * CG_SOUND_NAME_SIZE, text)) {
    stop++;
  }
  *begin = static_cast<uint16_t>(at);
  *end = static_cast<uint16_t>(stop);
}

// A section's data rows, up to the next section word (or the end), the row it stopped on
// answered: rows with an empty first cell are passed over, a full table or a row the reader
// refuses (false) ends the section.
template <typename ReadRow>
int ReadSection(const StringTable* table, int r, const uint32_t* count, ReadRow readRow) {
  const int rows = StringTable_GetRowCount(table);
  for (; r < rows; r++) {
    const char* name = Cell(table, r, 0);
    if (CG_IsSoundTableSection(name)) break;
    if (!name[0]) continue;
    // Checked before readRow, so the readers can write at index count without a test of their own.
    if (*count == CG_MAX_SOUND_TABLE_RECORDS) break;
    if (!readRow(r, name)) break;
  }
  return r;
}

int ReadFilterSection(const StringTable* table, int r, char* names) {
  CgSoundTables& t = s_cgSound.tables;
  return ReadSection(table, r, &t.filterCount, [&](int row, const char* name) {
    // The name goes in before the row is known to be good. If the bus is missing or unknown the
    // count stays, the next row overwrites the name, and searches bounded by the count do not
    // reach it.
    KeepName(names, CG_SOUND_FILTER_NAMES + static_cast<int>(t.filterCount), name);
    const char* busName = Cell(table, row, 1);
    const int bus = busName[0] ? SND_FindDspBus(busName) : -1;
    if (bus < 0) return true;
    SndFilterParams read;
    SND_ReadFilterRow(table, row, &read);
    CgSoundFilter& f = t.filters[t.filterCount++];
    f.bus = static_cast<uint32_t>(bus);
    f.type = read.type;
    f.gain = read.gain;
    f.frequency = read.frequency;
    f.q = read.q;
    return true;
  });
}

int ReadOcclusionSection(const StringTable* table, int r, char* names) {
  CgSoundTables& t = s_cgSound.tables;
  return ReadSection(table, r, &t.occlusionCount, [&](int row, const char* name) {
    KeepName(names, CG_SOUND_OCCLUSION_NAMES + static_cast<int>(t.occlusionCount), name);
    const char* busName = Cell(table, row, 1);
    // Unlike in the filter section, an empty bus cell ends this section; an unknown bus only skips
    // the row.
    if (!busName[0]) return false;
    const int bus = SND_FindDspBus(busName);
    if (bus < 0) return true;
    CgSoundOcclusion& o = t.occlusions[t.occlusionCount++];
    o.bus = static_cast<uint32_t>(bus);
    o.frequency = SND_CellFloat(table, row, 2);
    o.type = static_cast<uint32_t>(SND_FilterTypeFromName(Cell(table, row, 3)));
    o.gain = SND_CellFloat(table, row, 4);
    o.q = SND_CellFloat(table, row, 5);
    return true;
  });
}

int ReadReverbSection(const StringTable* table, int r, char* names) {
  CgSoundTables& t = s_cgSound.tables;
  return ReadSection(table, r, &t.reverbCount, [&](int row, const char* name) {
    KeepName(names, static_cast<int>(t.reverbCount), name);
    CgReverbRecord& v = t.reverbs[t.reverbCount++];
    I_strncpy(v.preset, Cell(table, row, 1), sizeof(v.preset));
    v.dryLevel = SND_CellFloat(table, row, 2);
    v.wetLevel = SND_CellFloat(table, row, 3);
    // The table gives seconds: 1.5 becomes 1500.
    v.fadeMs = static_cast<int32_t>(SND_CellFloat(table, row, 4) * 1000.0f);
    return true;
  });
}

// Needs the reverb, filter and occlusion names to be in the buffer already. Their counts run on
// across tables, so a map's zone can also refer to records from the defaults table.
int ReadZoneSection(const StringTable* table, int r, const char* names) {
  CgSoundTables& t = s_cgSound.tables;
  return ReadSection(table, r, &t.zoneCount, [&](int row, const char* name) {
    SoundZone& z = t.zones[t.zoneCount];
    // The slot may hold values from an earlier load; clearing it keeps optional cells left empty
    // from inheriting them.
    z = SoundZone{};
    I_strncpy(z.name, name, sizeof(z.name));
    z.reverbIndex = z.occlusionFirst = z.occlusionEnd = z.filterFirst = z.filterEnd = CG_SOUND_RECORD_NONE;
    if (const char* reverb = Cell(table, row, 5); reverb[0]) {
      int at = FindName(names, 0, t.reverbCount, reverb);
      // An unknown reverb name falls back to "default", but an empty cell means no reverb at all.
      if (at < 0) at = FindName(names, 0, t.reverbCount, "default");
      if (at >= 0) z.reverbIndex = static_cast<uint16_t>(at);
    }
    if (const char* filter = Cell(table, row, 6); filter[0]) {
      FindChain(names, CG_SOUND_FILTER_NAMES, t.filterCount, filter, &z.filterFirst, &z.filterEnd);
    }
    const char* occlusion = Cell(table, row, 7);
    // Here the fallback works the other way round from the reverb: an empty cell takes the
    // "default" chain, while an unknown name leaves the range at none.
    FindChain(names, CG_SOUND_OCCLUSION_NAMES, t.occlusionCount, occlusion[0] ? occlusion : "default",
              &z.occlusionFirst, &z.occlusionEnd);
    // This string id and the volume group's below are held by the zone until CG_ClearSoundTables
    // gives them back.
    if (const char* context = Cell(table, row, 4); context[0]) z.soundContext = SL_GetString(context, 0);
    if (const char* ambient = Cell(table, row, 2); ambient[0]) z.ambientAlias = SND_FindAliasList(ambient);
    if (const char* group = Cell(table, row, 3); group[0]) z.volumeModGroup = SL_GetString(group, 0);
    t.zoneCount++;
    return true;
  });
}

// Steps over the mix rows without storing anything, so that their names are not taken for section
// words.
int PassMixSection(const StringTable* table, int r) {
  const int rows = StringTable_GetRowCount(table);
  while (r < rows && !CG_IsSoundTableSection(Cell(table, r, 0))) r++;
  return r;
}

int FindZone(const char* name) {
  const CgSoundTables& t = s_cgSound.tables;
  for (uint32_t i = 0; i < t.zoneCount; i++) {
    if (!strcmp(t.zones[i].name, name)) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

const CgSoundTables* CG_GetSoundTables() { return &s_cgSound.tables; }

CgSoundTables* CG_GetMutableSoundTables() { return &s_cgSound.tables; }

// Gives back the zones' string references, which has to happen while zoneCount still tells how
// many there are. The other records need no release; resetting the counts is enough to forget
// them.
void CG_ClearSoundTables() {
  CgSoundTables& t = s_cgSound.tables;
  for (uint32_t i = 0; i < t.zoneCount; i++) {
    if (t.zones[i].soundContext) SL_RemoveRefToString(t.zones[i].soundContext);
    if (t.zones[i].volumeModGroup) SL_RemoveRefToString(t.zones[i].volumeModGroup);
    t.zones[i].soundContext = t.zones[i].volumeModGroup = 0;
  }
  t.reverbCount = t.filterCount = t.occlusionCount = t.zoneCount = t.mixCount = 0;
  t.mapSoundZoneIndex = CG_SOUND_ZONE_NONE;
}

void SND_ShutdownSoundTables(int localClient) {
  // The tables are shared by all local clients, so only the first one's shutdown clears them.
  if (localClient == 0) CG_ClearSoundTables();
}

bool CG_IsSoundTableSection(const char* cell) {
  for (const char* word : kSectionWords) {
    if (!strcmp(cell, word)) return true;
  }
  return false;
}

// Two passes make the order of sections in the table irrelevant: a zone may stand above the
// filters it names. Records are appended to what is already loaded, so a fresh start needs
// CG_ClearSoundTables first.
void CG_ParseSoundTable(const StringTable* table, char* nameBuffer) {
  CgSoundTables& t = s_cgSound.tables;
  const int rows = StringTable_GetRowCount(table);
  // Every row moves the pass on, also one whose first cell is empty outside any section.
  for (int r = 0; r < rows;) {
    const char* cell = Cell(table, r, 0);
    // Stepping past the key word first hands the readers their first data row and guarantees
    // progress even when a section is empty.
    r++;
    if (!cell[0]) continue;
    if (t.zoneCount == CG_MAX_SOUND_TABLE_RECORDS) break;
    if (!I_stricmp(cell, "filter_names")) {
      r = ReadFilterSection(table, r, nameBuffer);
    } else if (!I_stricmp(cell, "reverb_names")) {
      r = ReadReverbSection(table, r, nameBuffer);
    } else if (!I_stricmp(cell, "occlusion_names")) {
      r = ReadOcclusionSection(table, r, nameBuffer);
    } else if (!I_stricmp(cell, "mix_names")) {
      r = PassMixSection(table, r);
    } else if (!I_stricmp(cell, "dynamic_ambience_names")) {
      const int next = SND_LoadMapAmbience(table, r);
      // Only a later row is accepted, so the pass cannot go backwards and loop.
      if (next > r) r = next;
    }
  }
  for (int r = 0; r < rows;) {
    const char* cell = Cell(table, r, 0);
    r++;
    if (!cell[0]) continue;
    if (t.zoneCount == CG_MAX_SOUND_TABLE_RECORDS) break;
    if (!I_stricmp(cell, "zone_names")) r = ReadZoneSection(table, r, nameBuffer);
  }
}

// Returns whether a zone was found for the map, not merely whether the table was read. An absent
// or empty table leaves the current zone choice untouched.
bool CG_LoadSoundTable(const char* mapName, const char* tableName, char* nameBuffer) {
  const StringTable* table = nullptr;
  // A missing table reads as the empty default table.
  if (DB_XAssetExists(ASSET_TYPE_STRINGTABLE, tableName)) StringTable_GetAsset(tableName, &table);
  if (!table || StringTable_GetRowCount(table) <= 0) return false;
  CG_ParseSoundTable(table, nameBuffer);
  // Searches the zones of both tables from the start, so on equal names the one loaded first wins.
  // "default" is tried only when no zone bears the map's name.
  int zone = FindZone(mapName);
  if (zone < 0) zone = FindZone("default");
  CgSoundTables& t = s_cgSound.tables;
  t.mapSoundZoneIndex = zone < 0 ? CG_SOUND_ZONE_NONE : static_cast<uint32_t>(zone);
  return zone >= 0;
}

// The defaults go first, so their records take the lower indices. The map's table then chooses the
// zone anew; without such a table the choice made from the defaults stays.
void CG_LoadSoundTables(const char* mapName, char* nameBuffer) {
  CG_ClearSoundTables();
  CG_LoadSoundTable(mapName, CG_SOUND_DEFAULTS_TABLE, nameBuffer);
  char name[CG_SOUND_NAME_SIZE];
  snprintf(name, sizeof(name), "soundtables/%s.csv", mapName);
  CG_LoadSoundTable(mapName, name, nameBuffer);
}
