#include "game/script/gsc_notify.h"

// Not built yet: no game entities exist, so no notify has a receiver.
void Scr_PlayerCommandNotify(int clientNum, uint32_t notifyString) {
  (void)clientNum;
  (void)notifyString;
}
