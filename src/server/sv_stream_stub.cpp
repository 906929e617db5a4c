/*
 * Answers the streaming calls with nothing behind them: lists can be filled up to their capacity
 * and reduced, while gathers and requests report 0.
 */
#include "server/sv_stream.h"

// Not built yet: nothing is streamed; a list keeps what was added, without repeats.
void SV_StreamAddWeapon(WeaponValue* list, int* count, int capacity, WeaponValue weapon) {
  if (*count < capacity) list[(*count)++] = weapon;
}
int SV_StreamGatherPlayerWeapons(int, const PlayerState*, WeaponValue*, int) { return 0; }
// Compacts in place and keeps the first of equal entries: 5, 7, 5 becomes 5, 7 with 2 returned.
int SV_StreamDedupeWeapons(WeaponValue* list, int count) {
  int kept = 0;
  for (int i = 0; i < count; i++) {
    bool seen = false;
    for (int j = 0; j < kept && !seen; j++) seen = list[j] == list[i];
    if (!seen) list[kept++] = list[i];
  }
  return kept;
}
int SV_StreamGetWantedWeapons(int, WeaponValue*, int) { return 0; }
int SV_StreamRequestCostumes(int, const CostumeFilter*, int) { return 0; }
int SV_StreamRequestWeapons(int, const WeaponValue*, int) { return 0; }
int SV_StreamAreWeaponsLoaded(int, const WeaponValue*, int) { return 0; }
void SV_StreamSetHint(int, int) {}
