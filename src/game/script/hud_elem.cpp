/*
 * Zeroes a HUD element, then sets the fields whose default is not zero.
 */
#include "game/script/hud_elem.h"

#include <cstring>

void HudElem_SetDefaults(HudElem* elem) {
  std::memset(elem, 0, sizeof(*elem));
  elem->type = 1;
  elem->targetEntNum = HUDELEM_ENTITY_NONE;
  elem->hideInsideEntNum = HUDELEM_ENTITY_NONE;
  elem->color = HUDELEM_COLOR_WHITE;
}
