#pragma once
// The map's sound tables: reverb presets, filter chains, occlusion filters and the sound zones
// that tie them together with an ambient sound, read from the defaults table and the map's own;
// and the switching of the listener's zone settings.

#include <cstdint>

struct SndAliasList;
struct StringTable;

constexpr int CG_MAX_SOUND_TABLE_RECORDS = 256;
constexpr uint32_t CG_SOUND_ZONE_NONE = 256;
constexpr uint16_t CG_SOUND_RECORD_NONE = 256;
constexpr int CG_SOUND_NAME_SIZE = 64;
// The reader's name buffer: reverb names at 0, filter names at 256, occlusion names at 512.
constexpr int CG_SOUND_NAME_COUNT = 768;
constexpr int CG_SOUND_NAME_BUFFER_SIZE = CG_SOUND_NAME_COUNT * CG_SOUND_NAME_SIZE;
static_assert(CG_SOUND_NAME_BUFFER_SIZE == 49152);
constexpr int CG_SOUND_FILTER_NAMES = 256;
constexpr int CG_SOUND_OCCLUSION_NAMES = 512;
constexpr const char* CG_SOUND_DEFAULTS_TABLE = "soundtables/mp_defaults.csv";

struct CgReverbRecord {
  char preset[CG_SOUND_NAME_SIZE];
  float dryLevel;
  float wetLevel;
  int32_t fadeMs;
};

struct CgSoundFilter {
  uint32_t bus;
  uint32_t type;
  float gain;
  float frequency;
  float q;
};

struct CgSoundOcclusion {
  uint32_t bus;
  float frequency;
  uint32_t type;
  float gain;
  float q;
};

struct SoundZone {
  char name[CG_SOUND_NAME_SIZE];
  uint16_t reverbIndex;
  uint16_t occlusionFirst;
  uint16_t occlusionEnd;
  uint16_t filterFirst;
  uint16_t filterEnd;
  uint32_t soundContext;  // script string, 0 none
  SndAliasList* ambientAlias;
  uint32_t volumeModGroup;  // script string, 0 none
};

struct CgSoundTables {
  CgReverbRecord reverbs[CG_MAX_SOUND_TABLE_RECORDS];
  CgSoundFilter filters[CG_MAX_SOUND_TABLE_RECORDS];
  CgSoundOcclusion occlusions[CG_MAX_SOUND_TABLE_RECORDS];
  SoundZone zones[CG_MAX_SOUND_TABLE_RECORDS];
  uint32_t reverbCount;
  uint32_t filterCount;
  uint32_t occlusionCount;
  uint32_t zoneCount;
  uint32_t mixCount;
  uint32_t mapSoundZoneIndex;
};

const CgSoundTables* CG_GetSoundTables();
CgSoundTables* CG_GetMutableSoundTables();
// Empty tables and no map zone, the script strings let go.
void CG_ClearSoundTables();

bool CG_IsSoundTableSection(const char* cell);
// The defaults table, then "soundtables/<map>.csv", appended to one set of tables.
void CG_LoadSoundTables(const char* mapName, char* nameBuffer);
bool CG_LoadSoundTable(const char* mapName, const char* tableName, char* nameBuffer);
void CG_ParseSoundTable(const StringTable* table, char* nameBuffer);

// Sound-zone switching. Category bits: 1 reverb, 2 sound context, 4 occlusion chain ("mixes"),
// 8 filter chain, 16 ambient, 32 volume-mod group.
constexpr int CG_SOUND_ZONE_REVERB = 1;
constexpr int CG_SOUND_ZONE_CONTEXT = 2;
constexpr int CG_SOUND_ZONE_MIXES = 4;
constexpr int CG_SOUND_ZONE_FILTERS = 8;
constexpr int CG_SOUND_ZONE_AMBIENT = 16;
constexpr int CG_SOUND_ZONE_VOLMOD = 32;
constexpr int CG_SOUND_ZONE_ALL = 63;
// The reverb level of the zones, and the fades of a zone's parts.
constexpr int CG_SOUND_ZONE_REVERB_LEVEL = 1;
constexpr int CG_SOUND_ZONE_REVERB_FADE_MS = 1000;
constexpr int CG_SOUND_ZONE_CONTEXT_FADE_MS = 250;
constexpr int CG_SOUND_ZONE_VOLMOD_FADE_MS = 20;
constexpr int CG_SOUND_ZONE_AMBIENT_FADE_MS = 1000;
constexpr uint32_t CG_SOUND_ZONE_UNAPPLIED = 1024;

// The zone pairs last applied: the overall pair, then one per category bit 1, 2, 4, 8, 16, 32.
struct CgSoundZonePairs {
  uint32_t pairs[7][2];
};
CgSoundZonePairs* CG_GetSoundZonePairs(int localClientNum);
void CG_SetSoundZones(int localClientNum, int zoneA, int zoneB, int categories);
