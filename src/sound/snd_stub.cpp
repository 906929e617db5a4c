#include "sound/snd.h"

#include <cstdio>
#include <cstring>

// Not built yet: no sound plays and no stream file is open.
void SND_CloseStreamFiles() {}
void SND_StopSounds(int) {}
void SND_SyncStreamThread() {}

namespace {
struct SndLocalPlays {
  char alias[8][64];
  int count[8];
  int used;
} s_sndLocalPlays;
}  // namespace

void SND_PlayLocalSoundAliasByName(int, const char* alias, int) {
  if (!alias) return;
  for (int i = 0; i < s_sndLocalPlays.used; i++) {
    if (strcmp(s_sndLocalPlays.alias[i], alias) == 0) {
      s_sndLocalPlays.count[i]++;
      return;
    }
  }
  if (s_sndLocalPlays.used == 8) return;
  snprintf(s_sndLocalPlays.alias[s_sndLocalPlays.used], sizeof(s_sndLocalPlays.alias[0]), "%s", alias);
  s_sndLocalPlays.count[s_sndLocalPlays.used++] = 1;
}

int SND_GetLocalSoundPlayCountForTest(const char* alias) {
  for (int i = 0; i < s_sndLocalPlays.used; i++) {
    if (strcmp(s_sndLocalPlays.alias[i], alias) == 0) return s_sndLocalPlays.count[i];
  }
  return 0;
}
