/*
 * Keeps one static table of game types, filled from a list file and from one small text file per
 * listed name. Loading walks the list token by token and reads each entry's text while the list is
 * still being parsed, so the two use separate buffers and nested parse sessions. A dirty flag
 * drives the reading: zone loads only set it, and the next lookup or reload call rebuilds the
 * whole table. Results point into that table, so a later rebuild overwrites what they point to.
 */
#include "game/script/gsc_gametype.h"

#include <cstdio>
#include <cstring>

#include "core/platform/sys_console.h"
#include "core/text/parse.h"
#include "core/text/q_string.h"
#include "database/db_rawfile.h"

namespace {

struct GameTypeList {
  GameTypeEntry entries[GSCR_MAX_GAME_TYPES];
  int count;
  // Starts set, so the first lookup loads the list without any explicit call.
  bool dirty = true;
  char scratch[GSCR_GAME_TYPE_LIST_SIZE];
  // Reused for each game type's text in turn; scratch must stay untouched meanwhile, because the
  // list cursor still points into it.
  char text[GSCR_GAME_TYPE_TEXT_SIZE];
};
GameTypeList s_gameTypes;

// An error unwinding out of a parse still closes its session.
struct GameTypeParse {
  explicit GameTypeParse(const char* name) { Com_BeginParseSession(name); }
  ~GameTypeParse() { Com_EndParseSession(); }
  GameTypeParse(const GameTypeParse&) = delete;
  GameTypeParse& operator=(const GameTypeParse&) = delete;
};

// The whole text into the buffer, or null when the file is missing, empty or does not fit.
const char* ReadWhole(const char* name, char* buffer, uint32_t size) {
  const RawFile* raw = DB_FindRawFile(name);
  // The length must be smaller than the buffer, which leaves at least one byte past the text: a
  // 1024-byte buffer takes files of up to 1023 bytes.
  if (!raw || raw->len == 0 || raw->len >= size) return nullptr;
  if (!DB_InflateRawFileComplete(raw, buffer, static_cast<int>(size))) return nullptr;
  return buffer;
}

void ReadGameTypeText(GameTypeEntry* entry) {
  // The fixed parts of the path take 22 characters, so a 63-character name needs 86 bytes with the
  // terminator, within the 96 here.
  char path[GSCR_GAME_TYPE_NAME_SIZE + 32];
  std::snprintf(path, sizeof(path), "maps/mp/gametypes/%s.txt", entry->name);
  const char* text = ReadWhole(path, s_gameTypes.text, sizeof(s_gameTypes.text));
  // A missing text does not drop the game type: it is shown under its own name and counts as not
  // team based.
  if (!text) {
    I_strncpy(entry->displayName, entry->name, sizeof(entry->displayName));
    entry->teamBased = 0;
    return;
  }
  GameTypeParse session(path);
  const char* cursor = text;
  I_strncpy(entry->displayName, Com_ParseToken(&cursor), sizeof(entry->displayName));
  // The second token decides the flag. Only "team", in any case, sets it; another word or no token
  // gives 0.
  entry->teamBased = I_stricmp(Com_ParseToken(&cursor), "team") == 0 ? 1 : 0;
}

}  // namespace

void GScr_LoadGameTypeList() {
  std::memset(s_gameTypes.entries, 0, sizeof(s_gameTypes.entries));
  s_gameTypes.count = 0;
  // Cleared before the file is read, so a missing or oversized list leaves an empty table and is
  // not tried again until something marks it dirty.
  s_gameTypes.dirty = false;
  const char* list = "maps/mp/gametypes/_gametypes.txt";
  const RawFile* raw = DB_FindRawFile(list);
  if (raw && raw->len >= GSCR_GAME_TYPE_LIST_SIZE) {
    char text[160];
    std::snprintf(text, sizeof(text), "%s is %u bytes, more than the %u the game type list reads: no game types\n",
                  list, raw->len, GSCR_GAME_TYPE_LIST_SIZE - 1);
    Sys_Print(text);
  }
  const char* file = ReadWhole(list, s_gameTypes.scratch, sizeof(s_gameTypes.scratch));
  if (!file) return;
  GameTypeParse session(list);
  const char* cursor = file;
  // Names past the table's 32 entries are ignored, and an empty token ends the list earlier.
  while (s_gameTypes.count < GSCR_MAX_GAME_TYPES) {
    const char* token = Com_ParseToken(&cursor);
    if (!token[0]) break;
    GameTypeEntry* entry = &s_gameTypes.entries[s_gameTypes.count++];
    I_strncpy(entry->name, token, sizeof(entry->name));
    I_strlwr(entry->name);
    ReadGameTypeText(entry);  // its own session, stacked on this one
  }
}

// A linear search, so the first of two equal names wins. The refresh happens even for a null name.
const char* GScr_FindGameType(const char* name) {
  if (s_gameTypes.dirty) GScr_LoadGameTypeList();
  if (!name) return nullptr;
  for (int i = 0; i < s_gameTypes.count; i++) {
    if (I_stricmp(s_gameTypes.entries[i].name, name) == 0) return s_gameTypes.entries[i].displayName;
  }
  return nullptr;
}

bool GScr_GameTypeExists(const char* name) { return GScr_FindGameType(name) != nullptr; }

void GScr_MarkGameTypeListDirty() { s_gameTypes.dirty = true; }

void GScr_RefreshGameTypeList() {
  if (s_gameTypes.dirty) GScr_LoadGameTypeList();
}

int GScr_GetGameTypeCount() {
  GScr_RefreshGameTypeList();
  return s_gameTypes.count;
}

// An index outside the current count gives null, including when the refresh has just shortened the
// list.
const GameTypeEntry* GScr_GetGameType(int index) {
  GScr_RefreshGameTypeList();
  return index >= 0 && index < s_gameTypes.count ? &s_gameTypes.entries[index] : nullptr;
}

void Scr_GameTypeDataRequestReload(uint32_t loadedZoneFlags) {
  // Tests a single bit, so 0x6 marks the list and 0x4 does not. Nothing is read yet.
  if (loadedZoneFlags & 0x2) GScr_MarkGameTypeListDirty();
}

void Scr_GameTypeDataReload() { GScr_RefreshGameTypeList(); }
