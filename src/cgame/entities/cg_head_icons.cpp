/*
 * Walks the entities of the next snapshot and adds up to two sprites over each player or agent. A
 * packed word in the entity state, weighed against the viewer's team, decides on the script's
 * icon. The killcam state decides on a second one over the local player's own body. Both go
 * through one sprite builder, which places the sprite and hands it to the effects list. Nothing is
 * kept between calls, so the icons have to be added again for each frame.
 */
#include "cgame/entities/cg_head_icons.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "bgame/bg_entity_types.h"
#include "cgame/cg_client_info.h"
#include "cgame/cg_configstrings.h"
#include "cgame/cg_dvars.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_helpers.h"
#include "cgame/cg_media.h"
#include "cgame/entities/cg_entities.h"
#include "cgame/hud/cg_owner_draw.h"
#include "cgame/hud/cg_team_colors.h"
#include "cgame/killcam/cg_killcam.h"
#include "client/cl_cgame.h"
#include "core/config/dvar.h"
#include "fx/fx_sight.h"
#include "script/scr_stringlist.h"

namespace {

// The head-icon word of a player's entity state: the icon number and the only team that sees it.
constexpr int kHeadIconWord = 9;
constexpr uint32_t kHeadIconMask = 0xF;
constexpr uint32_t kHeadIconTeamMask = 0x30;
constexpr int kHeadIconTeamShift = 4;
// Either bit is enough, as the test is for a nonzero result.
constexpr uint32_t kStatusEyesView = 0xC000;
constexpr float kAboveHead = 21.0f;
constexpr float kAboveOrigin = 82.0f;
constexpr float kSizeBase = 10.0f;
constexpr float kScaledSize = 0.0043f;
constexpr float kKillcamIconRaise = 16.0f;

// A player's state names its client in clientNum; for other types, such as agents, the entity
// number serves as the client number.
int ClientOf(const EntityState& es) { return es.eType == ET_PLAYER ? es.clientNum : es.number; }

}  // namespace

void CG_AddHeadIconSprite(int localClient, const ClientEntity* cent, const Material* material, float size,
                          float height, bool scaled) {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  if (!cgs || !cent || !material) return;
  const PlayerState& ps = cgs->localPredictedState;
  const int number = cent->currentState.number;
  // The player whose eyes are the view gets no sprite over his own head unless the third person
  // flag is set. This also holds back the killcam icon, which comes through here too.
  if ((ps.statusFlags & kStatusEyesView) && number == ps.clientNum && !CG_IsThirdPersonFlagSet(localClient)) return;
  FxSprite sprite{};
  sprite.material = const_cast<Material*>(material);
  float head[3];
  // The bone gives a point at the head, so a small lift is enough. Without it the sprite starts
  // from the entity's origin and needs the larger lift of 82.
  if (CG_GetBoneWorldPosition(localClient, number, SL_FindString("j_head"), head)) {
    memcpy(sprite.position, head, sizeof(head));
    sprite.position[2] += height + kAboveHead;
  } else {
    memcpy(sprite.position, cent->lerpOrigin, sizeof(sprite.position));
    sprite.position[2] += height + kAboveOrigin;
  }
  for (float& c : sprite.color) c = 1.0f;
  // With size 5 the sum is 15: unscaled, the sprite is 15 units, and scaled it is 15 * 0.0043 =
  // 0.0645 per unit of view distance.
  sprite.size = (size + kSizeBase) * (scaled ? kScaledSize : 1.0f);
  sprite.minScreenSize = Dvar_GetFloat(g_cgDvars.headIconFade);
  sprite.flags = scaled ? FX_SPRITE_LIFT | FX_SPRITE_SIZE_PER_DISTANCE : 0;
  FX_AddSprite(&sprite);
}

void CG_AddPlayerHeadIcon(int localClient, const ClientEntity* cent) {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  if (!cgs || !cent) return;
  const EntityState& es = cent->currentState;
  const int client = ClientOf(es);
  const CgClientInfo* info = CG_GetClientInfo(localClient, client);
  const CgClientInfo* own = CG_GetClientInfo(localClient, cgs->clientNum);
  // The viewer's own info is needed as well, because the team test below compares against it.
  if (!info || !info->valid || !own || !own->valid) return;
  float raise = 0.0f;
  const uint32_t word = es.typeData[kHeadIconWord];
  const int icon = static_cast<int>(word & kHeadIconMask);
  // A word of 0x25 is icon 5 for team 2. Team 0 shows the icon to everyone, and a spectator sees
  // the icons of both teams.
  const uint32_t team = (word & kHeadIconTeamMask) >> kHeadIconTeamShift;
  // The head-icon configstrings hold 15 names from 3930; a larger number names none.
  if (icon != 0 && icon < CG_ICON_COUNT && (team == 0 || own->team == CG_TEAM_SPECTATOR || team == own->team)) {
    const char* name = CL_ConfigstringText(CG_CS_HEAD_ICONS + icon);
    if (name && name[0]) {
      const float offset = Dvar_GetFloat(g_cgDvars.headIconOffset);
      CG_AddHeadIconSprite(localClient, cent, CG_RegisterHudMaterial(name), offset, 0.0f,
                           Dvar_GetBool(g_cgDvars.headIconDebug));
      // Lifts the killcam icon clear of the one just added: an offset of 10.5 gives 10 + 16 = 26.
      // Without a script icon the raise stays 0.
      raise = std::floor(offset) + kKillcamIconRaise;
    }
  }
  const KillcamState* killcam = CG_GetKillcamState(localClient);
  const CgMedia* media = CG_GetMedia();
  if (killcam && killcam->active && client == cgs->clientNum && media) {
    CG_AddHeadIconSprite(localClient, cent, media->killcamHeadIcon, Dvar_GetFloat(g_cgDvars.headIconScale), raise,
                         true);
  }
}

void CG_AddHeadIcons(int localClient) {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  const ClientGameSnapshot* snap = cgs ? cgs->nextSnapshot : nullptr;
  if (!snap) return;
  // A negative count becomes zero, and a count that is too large cannot carry the index past the
  // limit.
  const int count = std::clamp(snap->numEntities, 0, CG_MAX_SNAPSHOT_ENTITIES);
  for (int i = 0; i < count; i++) {
    const ClientEntity* cent = CG_GetClientEntity(localClient, snap->entities[i].number);
    if (!cent) continue;
    const int type = cent->currentState.eType;
    if (type == ET_PLAYER || type == ET_AGENT) CG_AddPlayerHeadIcon(localClient, cent);
  }
}
