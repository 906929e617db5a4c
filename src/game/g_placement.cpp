/*
 * Runs a player's placement trace with the server's module value and turns a placed entity into a
 * linked box.
 */
#include "game/g_placement.h"

#include "bgame/bg_placement.h"
#include "bgame/bg_state.h"
#include "collision/sv_world.h"
#include "game/g_records.h"

namespace {

constexpr uint32_t kPlacedContentsCleared = 1;
constexpr uint32_t kPlacedContentsAdded = 0x2040;
constexpr uint8_t kPlacedLinkFlag = 4;

}  // namespace

int G_PlayerPlacementTrace(const PlayerState* ps, float* outOrigin, float* outAngles, int* outEntity, float distance) {
  const float eye[3] = {ps->origin[0], ps->origin[1], ps->origin[2] + ps->viewHeightCurrent};
  return BG_TracePlacement(BG_PLACEMENT_SERVER, ps->clientNum, ps->origin, eye, ps->viewAngles, outOrigin, outAngles,
                           outEntity, distance);
}

void G_SetPlacedObjectBox(GameEntity* entity) {
  // Contents 0x11 become 0x2050; the other bits stay as they were.
  entity->contents = (entity->contents & ~kPlacedContentsCleared) | kPlacedContentsAdded;
  entity->svFlags |= kPlacedLinkFlag;
  entity->box = {{0, 0, 28}, {14, 14, 28}};
  // Linked last, so that the link works from the new contents, flags and box.
  SV_LinkEntity(entity);
}
