// Stands in for the playlist file's game types: none unless a test names them.
#include <string>

#include "online/party/playlist.h"

namespace {
constexpr int PLAYLIST_GAMETYPES = 256;
// Holds its own copies of both names, so the getters' pointers do not depend on the buffers a test
// passed in.
struct GameTypeStandIn {
  std::string name, abbreviation;
  uint8_t variant = 0;
};
struct PlaylistGameTypesStandIn {
  GameTypeStandIn types[PLAYLIST_GAMETYPES];
  PlaylistGameTypeSlot slots[PLAYLIST_MAX_RECORDS][PLAYLIST_MAX_GAMETYPE_SLOTS] = {};
  int slotCounts[PLAYLIST_MAX_RECORDS] = {};
};
PlaylistGameTypesStandIn s_gameTypes;

bool IsType(int g) { return g >= 0 && g < PLAYLIST_GAMETYPES; }
bool IsPlaylist(int p) { return p >= 0 && p < PLAYLIST_MAX_RECORDS; }
}  // namespace

// Only slots below the stored count are visible: after a list of 2 replaces one of 5, slot 3 gives
// null although its old entry is still in the array.
const PlaylistGameTypeSlot* Playlist_GetEntryGameType(int playlist, int slot) {
  if (!IsPlaylist(playlist) || slot < 0 || slot >= s_gameTypes.slotCounts[playlist]) return nullptr;
  return &s_gameTypes.slots[playlist][slot];
}
int Playlist_GetGameTypeSlotCount(int playlist) { return IsPlaylist(playlist) ? s_gameTypes.slotCounts[playlist] : 0; }
// The pointer refers to the stored string and holds until that type is set again or cleared; an
// index outside 0 to 255 gives an empty string, not null.
const char* Playlist_GetGameTypeName(int g) { return IsType(g) ? s_gameTypes.types[g].name.c_str() : ""; }
const char* Playlist_GetGameTypeAbbreviation(int g) {
  return IsType(g) ? s_gameTypes.types[g].abbreviation.c_str() : "";
}
uint8_t Playlist_GetGameTypeVariantFlag(int g) { return IsType(g) ? s_gameTypes.types[g].variant : 0; }

void Playlist_SetGameTypeForTest(int g, const char* name, const char* abbreviation, uint8_t variant) {
  if (!IsType(g)) return;
  s_gameTypes.types[g] = {name, abbreviation, variant};
}
// A count of zero or less ignores the playlist argument and resets the slot counts of all
// playlists and all game types.
void Playlist_SetGameTypeSlotsForTest(int playlist, const PlaylistGameTypeSlot* slots, int count) {
  if (count <= 0) {
    for (int& n : s_gameTypes.slotCounts) n = 0;
    for (GameTypeStandIn& t : s_gameTypes.types) t = {};
    return;
  }
  if (!IsPlaylist(playlist)) return;
  if (count > PLAYLIST_MAX_GAMETYPE_SLOTS) count = PLAYLIST_MAX_GAMETYPE_SLOTS;
  for (int i = 0; i < count; i++) s_gameTypes.slots[playlist][i] = slots[i];
  s_gameTypes.slotCounts[playlist] = count;
}
