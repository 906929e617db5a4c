#include "online/party/playlist.h"
#include "ui/menus/ui_playlist_tree.h"

namespace {
int s_population[PLAYLIST_MAX_RECORDS];
}

// Not built yet: no population service, so every count is what a test set; no second local
// player.
int UI_GetPlaylistPopulation(int playlist) {
  return playlist >= 0 && playlist < PLAYLIST_MAX_RECORDS ? s_population[playlist] : 0;
}
int UI_GetSecondLocalController() { return -1; }
void UI_SetPlaylistPopulationForTest(int playlist, int population) {
  if (playlist >= 0 && playlist < PLAYLIST_MAX_RECORDS) s_population[playlist] = population;
}
