#pragma once
// Horde-mode loot and progress as the server's updates reach a local player.

// Not built yet: applies update code '1'..'6' for the controller; codes '2' and '3' carry a
// number, the others 0.
void Horde_ApplyServerUpdate(int controller, char code, int value);

// Tests: the updates the stand-in was given and the last of them.
struct HordeUpdatesForTest {
  int count = 0;
  int controller = -1;
  char code = 0;
  int value = 0;
};
HordeUpdatesForTest* Horde_GetUpdatesForTest();
