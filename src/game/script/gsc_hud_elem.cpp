/*
 * Keeps the level's script HUD elements in one fixed array and copies those a client may see into
 * the two element lists of its player state. A slot is free while its type is HE_TYPE_FREE:
 * allocation takes the first such slot, and release tells the script object before giving the slot
 * back. The frame pass selects by team and client, sends archived and current elements to separate
 * lists and changes only the copies, so the array stays as scripts left it. Each list is packed
 * from its start, which the clearing code relies on.
 */
#include "game/script/gsc_hud_elem.h"

#include <algorithm>
#include <cstring>

#include "game/g_client.h"
#include "game/g_init.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "game/g_spectator.h"
#include "game/g_utils.h"
#include "script/scr_class.h"
#include "script/scr_thread.h"
#include "script/scr_vm.h"
#include "server/sv_game.h"

namespace {

struct HudElemGlobals {
  GameHudElem elems[HUDELEM_MAX];
  float extendedParams[HUDELEM_MAX][HUDELEM_EXTENDED_PARAM_COUNT];
  uint32_t levelPulseCounter;
};
// Static storage starts zeroed, and as HE_TYPE_FREE is 0 that means every slot is free.
HudElemGlobals s_hud;

// Empties slots from `from` while they are in use: the lists end at their first free slot.
void HudElem_ClearSlots(HudElem* list, int from, int capacity) {
  // If five slots were filled last frame and three now, a start at 3 clears slots 3 and 4 and
  // stops at the free slot 5.
  for (int i = from; i < capacity && list[i].type != HE_TYPE_FREE; i++) std::memset(&list[i], 0, sizeof(list[i]));
}

// Step 1: spectators with free look see what team 2 sees, unless they stay following players.
int HudElem_ViewerTeam(const GameClient* client, int clientNum) {
  const int team = G_GetSessionTeam(client);
  if (team == TEAM_SPECTATOR && G_FreeLookAllowed(client) && !G_GetClientUserinfoFlag(clientNum)) return TEAM_ALLIES;
  return team;
}

bool HudElem_VisibleTo(const GameHudElem& hud, int team, int clientNum) {
  // Team and client must both fit: an element of team 2 for client 5 shows to client 5 alone, and
  // only while that client views as team 2.
  if (hud.team != TEAM_FREE && hud.team != TEAM_SPECTATOR && hud.team != static_cast<uint32_t>(team)) return false;
  return hud.clientNum == HUDELEM_ALL_CLIENTS || hud.clientNum == clientNum;
}

// Step 4: an element that a volume hides goes transparent for a player standing inside it.
void HudElem_HideInside(HudElem* copy, const GameEntity* player, const PlayerState* ps) {
  const int n = copy->hideInsideEntNum;
  if (n < 0 || n >= MAX_GENTITIES) return;
  const GameEntity* volume = &G_GetEntities()[n];
  if (!volume->inUse) return;
  SvTouchQuery query;
  for (int i = 0; i < 3; i++) query.origin[i] = ps->origin[i] + player->box.centre[i];
  query.radius = std::max(player->box.half[0], player->box.half[1]);
  // The half-height is never below the radius: half sizes 15, 15, 10 give a radius of 15 and a
  // half-height of 15, not 10.
  query.halfHeight = std::max(query.radius, player->box.half[2]);
  if (!SV_BoundsTouchEntity(&query, volume)) return;
  uint8_t bytes[4];
  std::memcpy(bytes, &copy->color, 4);
  bytes[3] = 0;
  std::memcpy(&copy->color, bytes, 4);
  std::memcpy(bytes, &copy->fromColor, 4);
  bytes[3] = 0;
  std::memcpy(&copy->fromColor, bytes, 4);
  // The start colour and the fade time are cleared along with the alpha, or a running fade could
  // still show the element.
  copy->fadeTime = 0;
}

void HudElem_Destroy(GameHudElem* hud) {
  hud->elem.extendedParams = nullptr;
  Scr_FreeHudElem(hud);
}

}  // namespace

void HudElem_SetGameDefaults(GameHudElem* hud) {
  // These three identify the slot and its audience, so they are saved across the memset; the
  // caller must have set them beforehand.
  const uint16_t index = hud->elem.index;
  const uint8_t clientNum = hud->clientNum;
  const uint32_t team = hud->team;
  std::memset(hud, 0, sizeof(*hud));
  HudElem_SetDefaults(&hud->elem);
  hud->elem.targetTagIndex = HUDELEM_TAG_NONE;
  hud->elem.index = index;
  hud->clientNum = clientNum;
  hud->team = team;
  hud->archived = 1;
  hud->showInKillcam = 1;
}

GameHudElem* HudElem_Alloc(int clientNum, int team) {
  for (int i = 0; i < HUDELEM_MAX; i++) {
    GameHudElem* hud = &s_hud.elems[i];
    if (hud->elem.type != HE_TYPE_FREE) continue;
    // Index, client and team go in first because HudElem_SetGameDefaults reads them back from the
    // slot.
    hud->elem.index = static_cast<uint16_t>(i);
    hud->clientNum = static_cast<uint8_t>(clientNum);
    hud->team = static_cast<uint32_t>(team);
    HudElem_SetGameDefaults(hud);
    if (team == TEAM_SPECTATOR) hud->elem.flags |= HE_FLAG_ALL_TEAMS;
    return hud;
  }
  return nullptr;
}

GameHudElem* HudElem_Get(int index) { return index >= 0 && index < HUDELEM_MAX ? &s_hud.elems[index] : nullptr; }

float* HudElem_ExtendedParams(const GameHudElem* hud) { return s_hud.extendedParams[hud->elem.index]; }

uint32_t* HudElem_LevelPulseCounter() { return &s_hud.levelPulseCounter; }

void HudElem_RunFrame(GameClient* client, int clientNum, int which) {
  PlayerState* ps = &client->ps;
  const GameEntity* player = &G_GetEntities()[clientNum];
  const int team = HudElem_ViewerTeam(client, clientNum);
  const bool archivedList = (which & HUDELEM_LIST_ARCHIVED) != 0;
  const bool currentList = (which & HUDELEM_LIST_CURRENT) != 0;
  const bool killcam = client->spectatekillcam != 0;
  int archived = 0, current = 0;
  for (int i = 0; i < HUDELEM_MAX; i++) {
    const GameHudElem& hud = s_hud.elems[i];
    if (hud.elem.type == HE_TYPE_FREE || !HudElem_VisibleTo(hud, team, clientNum)) continue;
    if (hud.archived) {
      // A full list skips the element but does not end the loop, since later ones may belong to
      // the other list. Elements with lower indices win the places.
      if (!archivedList || archived == PS_ARCHIVED_HUD_ELEMS) continue;
      HudElem* copy = &ps->archivedHudElems[archived++];
      *copy = hud.elem;
      HudElem_HideInside(copy, player, ps);
    } else {
      if (!currentList || current == PS_HUD_ELEMS) continue;
      HudElem* copy = &ps->hudElems[current++];
      *copy = hud.elem;
      copy->hiddenInKillcam = killcam && !hud.showInKillcam;
      // A copy already hidden in the killcam needs no touch test against its volume.
      if (!copy->hiddenInKillcam) HudElem_HideInside(copy, player, ps);
    }
  }
  if (archivedList) HudElem_ClearSlots(ps->archivedHudElems, archived, PS_ARCHIVED_HUD_ELEMS);
  if (currentList) HudElem_ClearSlots(ps->hudElems, current, PS_HUD_ELEMS);
}

void HudElem_ClearClientCopies(PlayerState* ps, int which) {
  if (which & HUDELEM_LIST_ARCHIVED) HudElem_ClearSlots(ps->archivedHudElems, 0, PS_ARCHIVED_HUD_ELEMS);
  if (which & HUDELEM_LIST_CURRENT) HudElem_ClearSlots(ps->hudElems, 0, PS_HUD_ELEMS);
}

void HudElem_FreeClientElems(GameEntity* ent) {
  for (GameHudElem& hud : s_hud.elems) {
    // Elements for all players carry HUDELEM_ALL_CLIENTS instead of a client's number and stay.
    if (hud.elem.type != HE_TYPE_FREE && hud.clientNum == ent->s.number) HudElem_Destroy(&hud);
  }
}

void HudElem_FreeAll() {
  for (GameHudElem& hud : s_hud.elems) {
    if (hud.elem.type != HE_TYPE_FREE) HudElem_Destroy(&hud);
  }
  // Cleared after the loop, which needs the types and indices to tell each script object; this
  // also resets the extended parameters and the pulse counter.
  std::memset(&s_hud, 0, sizeof(s_hud));
}

// No field of the table holds a canonical string: nothing to release.
void HudElem_ClearStrings(GameHudElem*) {}

void Scr_FreeHudElem(GameHudElem* hud) {
  const uint32_t index = hud->elem.index;
  Scr_NotifyEntityNum(index, CLASS_NUM_HUDELEM, scr_const.death, 0);
  HudElem_ClearStrings(hud);
  // The slot turns free only after the notify, so nothing that runs during it can be handed the
  // same slot.
  hud->elem.type = HE_TYPE_FREE;
  Scr_FreeEntityNum(index, CLASS_NUM_HUDELEM);
}

void Scr_PushHudElem(const GameHudElem* hud) { Scr_AddEntityNum(hud->elem.index, CLASS_NUM_HUDELEM); }
