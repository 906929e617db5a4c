#pragma once
// The game type list that menus and servers offer: the names of "_gametypes.txt", each with the
// display name and team flag of its own text file. Read on first use after being marked dirty.

#include <cstdint>

constexpr int GSCR_MAX_GAME_TYPES = 32;
constexpr int GSCR_GAME_TYPE_NAME_SIZE = 64;
constexpr uint32_t GSCR_GAME_TYPE_LIST_SIZE = 0x18000;
constexpr int GSCR_GAME_TYPE_TEXT_SIZE = 1024;

struct GameTypeEntry {
  char name[GSCR_GAME_TYPE_NAME_SIZE];  // lower-cased
  char displayName[GSCR_GAME_TYPE_NAME_SIZE];
  uint32_t teamBased;
};

void GScr_LoadGameTypeList();
// The entry's display name, or null; names compare ignoring ASCII case.
const char* GScr_FindGameType(const char* name);
bool GScr_GameTypeExists(const char* name);
void GScr_MarkGameTypeListDirty();
void GScr_RefreshGameTypeList();
int GScr_GetGameTypeCount();
const GameTypeEntry* GScr_GetGameType(int index);

// The asset database's hooks: zones whose loaded flags hold 0x2 changed the list's files; the
// map load reloads the list once its zones are in.
void Scr_GameTypeDataRequestReload(uint32_t loadedZoneFlags);
void Scr_GameTypeDataReload();
