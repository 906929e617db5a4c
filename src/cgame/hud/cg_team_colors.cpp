/*
 * Sorts another player into a side as the local viewer sees him, then turns that side into a
 * colour setting or a name-background material. The sorting rests on teams read from the snapshot,
 * the caster flag kept per local client, the followed client, own agents and party membership.
 * Colours are looked up by building a setting's name and hashing it, so they rely on the
 * registration of the default table. Backgrounds go through three steps that share one cache:
 * indices are stored, an update resolves them to materials, and a getter picks one by side.
 */
#include "cgame/hud/cg_team_colors.h"

#include <cstdio>

#include "bgame/bg_entity_types.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_globals.h"
#include "cgame/entities/cg_event_services.h"
#include "cgame/hud/cg_hud_state.h"
#include "client/cl_local.h"
#include "core/config/dvar.h"
#include "render/resources/r_material.h"

namespace {

// Inclusive bound: owners 0 to 17 are accepted.
constexpr int CG_MAX_OWNER_CLIENT = 17;
constexpr uint32_t CG_ENTITY_VALID = 0x1;

// Name-background cache of a client slot.
struct CgNameBackground {
  // The two indices are what was asked for; the resolved pair records which index each material
  // pointer was loaded for. The cache starts zeroed, so a null pointer, not the index, marks a
  // slot never resolved.
  uint8_t friendlyIndex;
  uint8_t enemyIndex;
  uint8_t resolvedFriendly;
  uint8_t resolvedEnemy;
  const Material* friendly;
  const Material* enemy;
};

struct CgTeamColorGlobals {
  bool casterView[CG_MAX_LOCAL_CLIENTS];
  CgNameBackground backgrounds[MAX_CHARACTERS];
};
CgTeamColorGlobals s_teamColors;

struct CgColorDefault {
  const char* name;
  float rgba[4];
};
// The names must match what the colour getters build from prefix and suffix. There is no
// cg_ColorBlind_Spectator entry, so a caller using cg_ColorBlind for the sides has to pass a
// different prefix for spectators.
constexpr CgColorDefault kColorDefaults[] = {
    {"cg_TeamColor_Allies", {0.44f, 0.81f, 1.0f, 1.0f}},   {"cg_TeamColor_Axis", {0.72f, 0.2f, 0.2f, 1.0f}},
    {"cg_TeamColor_Free", {0.72f, 0.2f, 0.2f, 1.0f}},      {"cg_TeamColor_Spectator", {0.25f, 0.25f, 0.25f, 1.0f}},
    {"cg_TeamColor_MyTeam", {0.44f, 0.81f, 1.0f, 1.0f}},   {"cg_TeamColor_EnemyTeam", {0.72f, 0.2f, 0.2f, 1.0f}},
    {"cg_TeamColor_MyParty", {1.0f, 0.89f, 0.44f, 1.0f}},  {"cg_ColorBlind_MyTeam", {0.44f, 0.81f, 1.0f, 1.0f}},
    {"cg_ColorBlind_EnemyTeam", {1.0f, 0.02f, 0.01f, 1.0f}}, {"cg_ColorBlind_MyParty", {1.0f, 0.89f, 0.44f, 1.0f}},
};

enum CgSide { CG_SIDE_SPECTATOR, CG_SIDE_FRIENDLY, CG_SIDE_ENEMY, CG_SIDE_PARTY };

}  // namespace

void CG_RegisterTeamColorDvars() {
  for (const CgColorDefault& c : kColorDefaults) {
    Dvar_RegisterColor(Dvar_HashName(c.name), c.name, c.rgba[0], c.rgba[1], c.rgba[2], c.rgba[3], 0);
  }
}

bool CG_IsCasterView(int localClientNum) {
  return localClientNum >= 0 && localClientNum < CG_MAX_LOCAL_CLIENTS && s_teamColors.casterView[localClientNum];
}

void CG_SetCasterView(int localClientNum, bool on) {
  if (localClientNum >= 0 && localClientNum < CG_MAX_LOCAL_CLIENTS) s_teamColors.casterView[localClientNum] = on;
}

const ClientState* CG_GetSnapshotClient(int localClientNum, int clientNum) {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClientNum);
  // Before there is a current snapshot the next one serves. The record returned points into that
  // snapshot, so it should not be kept once the snapshot changes.
  const ClientGameSnapshot* snap = cgs ? (cgs->currentSnapshot ? cgs->currentSnapshot : cgs->nextSnapshot) : nullptr;
  if (!snap) return nullptr;
  for (int i = 0; i < snap->numClients; i++) {
    if (snap->clients[i].clientNum == clientNum) return &snap->clients[i];
  }
  return nullptr;
}

int CG_GetClientTeam(int localClientNum, int clientNum) {
  const ClientState* cs = CG_GetSnapshotClient(localClientNum, clientNum);
  // A client not in the snapshot reads as team 0. The side tests refuse to match team 0 with
  // itself, so two unknown clients do not become teammates.
  return cs ? static_cast<int>(cs->csMember06) : CG_TEAM_FREE;
}

bool CG_IsOwnAgent(int localClientNum, int entityNum) {
  const ClientEntity* cent = CG_GetClientEntity(localClientNum, entityNum);
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClientNum);
  // The entity must be valid and an agent before otherEntityNum is read as its owner. With a local
  // clientNum of 5, only an agent whose otherEntityNum is 5 passes.
  if (!cent || !cgs || !(cent->flags & CG_ENTITY_VALID) || cent->currentState.eType != ET_AGENT) return false;
  const int owner = cent->currentState.otherEntityNum;
  return owner >= 0 && owner <= CG_MAX_OWNER_CLIENT && owner == cgs->clientNum;
}

// The client's side as the viewer sees it; agentsFriendly says whether an own agent counts as
// friendly while the viewer follows someone.
static CgSide CG_ClassifySide(int localClientNum, int clientNum, bool agentsFriendly) {
  const int team = CG_GetClientTeam(localClientNum, clientNum);
  if (team == CG_TEAM_SPECTATOR) return CG_SIDE_SPECTATOR;
  // Casters have no side of their own, so the split is absolute: team 2 is friendly, and teams 1
  // and 0 are both enemy.
  const auto casterSide = [team] { return team == CG_TEAM_ALLIES ? CG_SIDE_FRIENDLY : CG_SIDE_ENEMY; };
  if (CG_IsCasterView(localClientNum)) return casterSide();
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClientNum);
  // Without globals self is -1, which matches no real client number.
  const int self = cgs ? cgs->clientNum : -1;
  const int localTeam = CG_GetClientTeam(localClientNum, self);
  const int followed = CG_GetFollowedClient(localClientNum);
  // A spectating viewer borrows the side of the client he follows. During an active kill cam
  // entity this is skipped and the viewer's own team decides below.
  if (localTeam == CG_TEAM_SPECTATOR && followed >= 0 && !CG_IsKillCamEntityActive(localClientNum)) {
    const int followedTeam = CG_GetClientTeam(localClientNum, followed);
    if (followedTeam == CG_TEAM_SPECTATOR) return casterSide();
    if (followedTeam != CG_TEAM_FREE && followedTeam == team) return CG_SIDE_FRIENDLY;
    if (agentsFriendly && CG_IsOwnAgent(localClientNum, clientNum)) return CG_SIDE_FRIENDLY;
    return CG_SIDE_ENEMY;
  }
  // Party is asked only of clients already found friendly, so a party member on the other team
  // stays an enemy. The viewer himself is left out and gets the team colour, and the
  // CG_MAX_CLIENTS test keeps agent entity numbers away from the party lookup.
  if (clientNum == self || (localTeam != CG_TEAM_FREE && localTeam == team) || CG_IsOwnAgent(localClientNum, clientNum)) {
    if (clientNum != self && clientNum < CG_MAX_CLIENTS && CG_IsClientInMyParty(localClientNum, clientNum)) {
      return CG_SIDE_PARTY;
    }
    return CG_SIDE_FRIENDLY;
  }
  return CG_SIDE_ENEMY;
}

static void CG_ColorByName(const char* name, float* color) { Dvar_GetColorByHash(Dvar_HashName(name), color); }

void CG_GetSideColor(int localClientNum, int clientNum, const char* spectatorPrefix, const char* sidePrefix,
                     float* color) {
  // snprintf cuts a longer name to 31 characters, and a cut name would hash to a different
  // setting, so prefixes must stay short.
  char name[CG_COLOR_NAME_SIZE];
  switch (CG_ClassifySide(localClientNum, clientNum, true)) {
    case CG_SIDE_SPECTATOR: snprintf(name, sizeof(name), "%s_Spectator", spectatorPrefix); break;
    case CG_SIDE_ENEMY: snprintf(name, sizeof(name), "%s_EnemyTeam", sidePrefix); break;
    case CG_SIDE_PARTY: snprintf(name, sizeof(name), "%s_MyParty", sidePrefix); break;
    case CG_SIDE_FRIENDLY: snprintf(name, sizeof(name), "%s_MyTeam", sidePrefix); break;
  }
  CG_ColorByName(name, color);
}

void CG_GetTeamColor(int team, const char* prefix, float* color) {
  // Indexed by team number, so the order must follow the CG_TEAM constants: team 2 with prefix
  // cg_TeamColor gives cg_TeamColor_Allies.
  static const char* const kSuffixes[] = {"%s_Free", "%s_Axis", "%s_Allies", "%s_Spectator"};
  if (team < 0 || team > CG_TEAM_SPECTATOR) return;
  char name[CG_COLOR_NAME_SIZE];
  snprintf(name, sizeof(name), kSuffixes[team], prefix);
  CG_ColorByName(name, color);
}

void CG_SetNameBackgroundIndices(int clientNum, int friendlyIndex, int enemyIndex) {
  if (clientNum < 0 || clientNum >= MAX_CHARACTERS) return;
  // Only the low eight bits are kept, so 256 would become 0, the built-in background. Nothing is
  // loaded here; CG_UpdateNameBackgrounds does that.
  s_teamColors.backgrounds[clientNum].friendlyIndex = static_cast<uint8_t>(friendlyIndex);
  s_teamColors.backgrounds[clientNum].enemyIndex = static_cast<uint8_t>(enemyIndex);
}

static void CG_ResolveNameBackground(int localClientNum, uint8_t index, uint8_t* resolved, const Material** material,
                                     const char* builtIn) {
  // The material test makes the first call load even for index 0, which equals the zeroed resolved
  // index. Once a material is held, the string is read again only after the index changes.
  if (index == *resolved && *material) return;
  // Index 3 reads configstring 4290. A null or empty string falls back to the built-in name.
  const char* name = index ? CL_GetConfigstring(localClientNum, CG_CS_NAME_BACKGROUNDS + index) : builtIn;
  *material = R_RegisterMaterial(name && name[0] ? name : builtIn, 0);
  *resolved = index;
}

void CG_UpdateNameBackgrounds(int localClientNum, int clientNum) {
  if (clientNum < 0 || clientNum >= MAX_CHARACTERS) return;
  CgNameBackground& b = s_teamColors.backgrounds[clientNum];
  CG_ResolveNameBackground(localClientNum, b.friendlyIndex, &b.resolvedFriendly, &b.friendly, "player_name_bg_green");
  CG_ResolveNameBackground(localClientNum, b.enemyIndex, &b.resolvedEnemy, &b.enemy, "player_name_bg_red");
}

const Material* CG_GetNameBackground(int localClientNum, int clientNum) {
  if (clientNum < 0 || clientNum >= MAX_CHARACTERS) return nullptr;
  const CgNameBackground& b = s_teamColors.backgrounds[clientNum];
  // Spectators and party members share the friendly background. The result is null until
  // CG_UpdateNameBackgrounds has run for this client.
  return CG_ClassifySide(localClientNum, clientNum, false) == CG_SIDE_ENEMY ? b.enemy : b.friendly;
}
