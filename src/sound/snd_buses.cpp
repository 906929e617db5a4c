// The DSP buses and volume-mod groups of the sound data files, and their fades.

#include "sound/snd_buses.h"

#include "sound/snd_script.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/platform/com_error.h"
#include "core/text/parse.h"
#include "core/text/q_string.h"
#include "database/db_rawfile.h"

namespace {

// Buses and groups share their index with their fades and weights. Entries from the count upwards
// hold no parsed record, and -1 in musicBus or specialGroups means that none was found.
struct SndRouting {
  SndDspBus buses[SND_MAX_DSP_BUSES];
  SndFade busFades[SND_MAX_DSP_BUSES];
  float busTimescaleWeights[SND_MAX_DSP_BUSES];
  int busCount;
  int musicBus;
  SndVolModGroup groups[SND_MAX_VOLMOD_GROUPS];
  SndFade groupFades[SND_MAX_VOLMOD_GROUPS];
  int groupCount;
  int specialGroups[SND_SPECIAL_GROUP_COUNT];
};
SndRouting s_routing = {{}, {}, {}, 0, -1, {}, {}, 0, {-1, -1, -1}};

// Both loaders read into this one buffer, so a file's text must be parsed before the next file is
// read.
char s_scratch[SND_DATA_FILE_SCRATCH];

constexpr const char* kSpecialGroupNames[SND_SPECIAL_GROUP_COUNT] = {"mp_hit_marker", "dialog", "dialog_critical"};

// An error unwinding out of the parse still closes its session.
struct CsvSession {
  explicit CsvSession(const char* name) {
    Com_BeginParseSession(name);
    Com_SetParseCsvMode(1);
  }
  ~CsvSession() { Com_EndParseSession(); }
  CsvSession(const CsvSession&) = delete;
  CsvSession& operator=(const CsvSession&) = delete;
};

// The first column of the next line that holds a record (not empty, not a '#' comment).
bool NextRecordLine(const char** cursor, char* first, int size) {
  while (*cursor && **cursor) {
    const char* token = Com_ParseToken(cursor);
    if (token[0] && token[0] != '#') {
      // Copied out because callers still need the name while they parse the other columns.
      snprintf(first, static_cast<size_t>(size), "%s", token);
      return true;
    }
    // Reached only for empty or comment lines. On a record the cursor stays behind the first
    // column, so the caller reads the rest and skips to the next line itself.
    Com_SkipRestOfLine(cursor);
  }
  return false;
}

// From the zones, or a loose file of the game folder where no zone holds it.
const char* ReadDataFile(const char* fileName, const char* error) {
  const RawFile* rawfile = DB_FindRawFile(fileName);
  // The message is used as a format string with the file name as its one argument.
  if (!rawfile) Com_Error(ERR_DROP, error, fileName);
  DB_InflateRawFile(rawfile, s_scratch, sizeof(s_scratch));
  return s_scratch;
}

// A decimal integer of the file, held within the int range.
long ReadInteger(const char* text) {
  const long value = strtol(text, nullptr, 10);
  // Matters where long is wider than int: 3000000000 becomes INT_MAX there. Text without a leading
  // number reads as 0.
  return value < INT_MIN ? INT_MIN : value > INT_MAX ? INT_MAX : value;
}

// A bus holds 1 to 174 voices: there are no more voices to give it.
uint32_t BusVoiceLimit(const char* text) {
  // A blank column means no limit of its own. Other text goes through the number reader, so 0 or a
  // negative value ends up as 1 voice and 500 as SND_MAX_VOICES.
  if (!text[0] || !strcmp(text, "unlimited")) return SND_MAX_VOICES;
  const long value = ReadInteger(text);
  return value < 1 ? 1u : value > SND_MAX_VOICES ? static_cast<uint32_t>(SND_MAX_VOICES) : static_cast<uint32_t>(value);
}

uint32_t BusPolicy(const char* text) {
  if (!I_stricmp(text, "replaceOldest")) return SND_BUS_POLICY_REPLACE_OLDEST;
  if (!I_stricmp(text, "replaceQuieter")) return SND_BUS_POLICY_REPLACE_QUIETER;
  // An unknown or blank policy is accepted as none, without an error.
  return SND_BUS_POLICY_NONE;
}

}  // namespace

void SND_ClearBusesAndGroups() {
  memset(&s_routing, 0, sizeof(s_routing));
  // Zero is a valid index, so after the memset the lookups have to be set back to -1 by hand. The
  // fades are left zeroed until the reset functions run.
  s_routing.musicBus = -1;
  for (int& group : s_routing.specialGroups) group = -1;
}

void SND_ParseDspBuses(const char* text, const char* fileName) {
  // A parse replaces the earlier table instead of adding to it.
  s_routing.busCount = 0;
  s_routing.musicBus = -1;
  CsvSession session(fileName);
  const char* cursor = text;
  char name[PARSE_TOKEN_SIZE];
  // The first record line holds the column titles and is dropped; comments above it don't count as
  // that line. The group file has no such line.
  bool header = true;
  while (NextRecordLine(&cursor, name, sizeof(name))) {
    if (header) {
      header = false;
      Com_SkipRestOfLine(&cursor);
      continue;
    }
    // Must come before the copy below, which trusts the name to fit.
    if (static_cast<int>(strlen(name)) > SND_DSP_BUS_NAME_CHARS) {
      Com_Error(ERR_DROP, "ERORR: DSP group name too long (max chars %d): %s in file [%s].\n", SND_DSP_BUS_NAME_CHARS,
                name, fileName);
    }
    if (s_routing.busCount >= SND_MAX_DSP_BUSES) {
      Com_Error(ERR_DROP, "ERROR: DSP groups definition file exceeded max number of DSP groups (%d).\n",
                SND_MAX_DSP_BUSES);
    }
    SndDspBus* bus = &s_routing.buses[s_routing.busCount];
    memset(bus, 0, sizeof(*bus));
    memcpy(bus->name, name, strlen(name) + 1);
    bus->maxVoices = BusVoiceLimit(Com_ParseTokenOnLine(&cursor));
    bus->policy = BusPolicy(Com_ParseTokenOnLine(&cursor));
    // If several rows carry this name, the last becomes the music bus, while a search by name
    // finds the first.
    if (!I_stricmp(name, "music")) s_routing.musicBus = s_routing.busCount;
    // Counted only once the record is complete, so an error in the middle of a line leaves no
    // half-filled bus in the table.
    s_routing.busCount++;
    Com_SkipRestOfLine(&cursor);
  }
}

void SND_ParseVolModGroups(const char* text, const char* fileName) {
  s_routing.groupCount = 0;
  {
    // The inner block closes the parse session before the fades are reset.
    CsvSession session(fileName);
    const char* cursor = text;
    char name[PARSE_TOKEN_SIZE];
    while (NextRecordLine(&cursor, name, sizeof(name))) {
      if (static_cast<int>(strlen(name)) > SND_VOLMOD_GROUP_NAME_CHARS) {
        Com_Error(ERR_DROP, "vol mod group name too long (max chars %d): %s in file [%s].\n",
                  SND_VOLMOD_GROUP_NAME_CHARS, name, fileName);
      }
      if (s_routing.groupCount >= SND_MAX_VOLMOD_GROUPS) {
        Com_Error(ERR_DROP, "Too many volmod groups defined (max %d) in file [%s].\n", SND_MAX_VOLMOD_GROUPS, fileName);
      }
      SndVolModGroup* group = &s_routing.groups[s_routing.groupCount];
      memset(group, 0, sizeof(*group));
      memcpy(group->name, name, strlen(name) + 1);
      const char* level = Com_ParseTokenOnLine(&cursor);
      // Only the level is required. A row "dialog,0.8" gets level 0.8, volume 1 and value3 0.
      if (!level[0]) Com_Error(ERR_DROP, "A blank volume mod value was given in file [%s].\n", fileName);
      group->level = static_cast<float>(atof(level));
      const char* volume = Com_ParseTokenOnLine(&cursor);
      group->volume = volume[0] ? static_cast<float>(atof(volume)) : 1.0f;
      const char* value3 = Com_ParseTokenOnLine(&cursor);
      group->value3 = value3[0] ? static_cast<int32_t>(ReadInteger(value3)) : 0;
      s_routing.groupCount++;
      Com_SkipRestOfLine(&cursor);
    }
  }
  // Runs after the whole file is read, because the special groups are searched by name and the
  // fades start from the parsed levels.
  SND_ResetGroupFades();
}

void SND_LoadDspBuses() {
  SND_ParseDspBuses(ReadDataFile(SND_DSP_BUS_FILE, "unable to load DSP bus file [%s].\n"), SND_DSP_BUS_FILE);
}

void SND_LoadVolModGroups() {
  SND_ParseVolModGroups(ReadDataFile(SND_VOLMOD_GROUP_FILE, "unable to load volume mod group file [%s].\n"),
                        SND_VOLMOD_GROUP_FILE);
}

// Ignores case and returns the first match, or -1 for a null or unknown name.
int SND_FindDspBus(const char* name) {
  for (int i = 0; name && i < s_routing.busCount; i++) {
    if (!I_stricmp(s_routing.buses[i].name, name)) return i;
  }
  return -1;
}

int SND_GetDspBusCount() { return s_routing.busCount; }
// Unlike the name getters, this doesn't check the index: callers must pass one from a successful
// search or below the count.
SndDspBus* SND_GetDspBus(int index) { return &s_routing.buses[index]; }

int SND_FindVolModGroup(const char* name) {
  for (int i = 0; name && i < s_routing.groupCount; i++) {
    if (!I_stricmp(s_routing.groups[i].name, name)) return i;
  }
  return -1;
}

int SND_GetVolModGroupCount() { return s_routing.groupCount; }
SndVolModGroup* SND_GetVolModGroup(int index) { return &s_routing.groups[index]; }
const char* SND_GetDspBusName(int index) {
  return index >= 0 && index < s_routing.busCount ? s_routing.buses[index].name : nullptr;
}

const char* SND_GetVolModGroupName(int index) {
  return index >= 0 && index < s_routing.groupCount ? s_routing.groups[index].name : nullptr;
}

int SND_GetMusicBus() { return s_routing.musicBus; }
int SND_GetSpecialGroup(SndSpecialGroup which) { return s_routing.specialGroups[which]; }

// Covers every place, not just the parsed buses, so it doesn't depend on the bus file having been
// read.
void SND_ResetBusFades() {
  for (int i = 0; i < SND_MAX_DSP_BUSES; i++) {
    s_routing.busFades[i] = SND_StillFade(1.0f);
    s_routing.busTimescaleWeights[i] = 1.0f;
  }
}

void SND_ResetGroupFades() {
  // A special group absent from the file becomes -1, so callers must test for that before using it
  // as an index.
  for (int i = 0; i < SND_SPECIAL_GROUP_COUNT; i++) s_routing.specialGroups[i] = SND_FindVolModGroup(kSpecialGroupNames[i]);
  // Starts each group at rest on its own level, which also ends any fade still running.
  for (int i = 0; i < s_routing.groupCount; i++) s_routing.groupFades[i] = SND_StillFade(s_routing.groups[i].level);
}

// Points into the table itself: changes made through it are seen by everyone who reads this bus,
// and a reset overwrites them.
SndFade* SND_GetBusFade(int index) { return &s_routing.busFades[index]; }
SndFade* SND_GetGroupFade(int index) { return &s_routing.groupFades[index]; }
float SND_GetBusTimescaleWeight(int index) { return s_routing.busTimescaleWeights[index]; }
