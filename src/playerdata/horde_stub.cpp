#include "playerdata/horde.h"

static HordeUpdatesForTest s_horde;

// Not built yet: the update is only noted.
void Horde_ApplyServerUpdate(int controller, char code, int value) {
  s_horde.count++;
  s_horde.controller = controller;
  s_horde.code = code;
  s_horde.value = value;
}

HordeUpdatesForTest* Horde_GetUpdatesForTest() { return &s_horde; }
