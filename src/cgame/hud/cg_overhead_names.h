#pragma once
// Names over the heads of players and agents: teammates (when allowed) and enemies close to the
// crosshair, visible and within a reach that grows with zoom; each fades in and out, shrinks with
// distance and takes its side colour. Scripted models standing for a client show its name in
// angle brackets.

#include <cstdint>

struct ClientEntity;
struct Dvar;
struct Material;
struct TraceResult;

constexpr int CG_NAME_CLIENTS = 42;
constexpr int CG_NAME_TEXT_SIZE = 32;
constexpr int CG_NAME_CLAN_SIZE = 11;
constexpr float CG_NAME_NEAR = 64.0f;
constexpr float CG_NAME_FAR = 512.0f;
constexpr float CG_NAME_FAR_SCALE = 0.7f;
constexpr float CG_NAME_FOV_DEFAULT = 65.0f;
// What hides a player from the view: the overhead names' sight contents.
constexpr uint32_t CG_NAME_SIGHT_MASK = 0x2805001;

// State-byte bits of a name record.
constexpr uint8_t CG_NAME_SEEN = 0x1;
constexpr uint8_t CG_NAME_TRACE_PENDING = 0x2;
constexpr uint8_t CG_NAME_TRACE_WANTS_CLEAR = 0x4;
constexpr uint8_t CG_NAME_TRACE_CLEAR = 0x8;
constexpr uint8_t CG_NAME_TRACE_BLOCKED = 0x10;
constexpr uint8_t CG_NAME_HIDDEN = 0x20 | 0x40;
// Second-byte bits.
constexpr uint8_t CG_NAME_DRAWN_BEFORE = 0x1;
constexpr uint8_t CG_NAME_CANDIDATE_HIDDEN = 0x2;

struct CgNameRecord {
  int32_t lastSeen;
  int32_t firstSeen;
  uint8_t state;
  uint8_t second;
};

struct CgNameCandidates {
  int clients[CG_NAME_CLIENTS];
  int count;
};

// The switches of the names: all of them, teammates' (which also keeps a teammate's name on
// screen at its edge) and the crosshair target's.
struct CgOverheadNameDvars {
  const Dvar* enabled;
  const Dvar* ofTeammates;
  const Dvar* ofCrosshairTarget;
};
void CG_RegisterOverheadNameDvars();

void CG_CollectOverheadNameCandidates(int localClientNum);
void CG_ResolveNameVisibilityTrace(int localClientNum, int clientNum, const TraceResult* trace);
void CG_DrawOverheadNamePass(int localClientNum);
void CG_DrawScriptedModelNames(int localClientNum);
void CG_DrawOverheadNames(int localClientNum, const ClientEntity* entity, float alpha, int clientNum,
                          bool scriptedModel);
// The name's fade from when it was first and last seen (slower for friends, set by the blind
// settings while flash-blinded), then its drawing at that alpha.
void CG_DrawOverheadNameFaded(int localClientNum, int clientNum, int team, bool visible);
// Its seen record brought up to this frame and the alpha it gives.
float CG_OverheadNameFadeAlpha(int localClientNum, int clientNum, int team, bool visible);

// What a name shows of its client's score row: the rank icon, rank and prestige, and the tags it
// carries (the row's first extra score). False without a row.
struct CgNameScore {
  const Material* rankIcon;
  int rank;
  int prestige;
  int carriedTags;
};
bool CG_GetOverheadNameScore(int localClientNum, int clientNum, CgNameScore* out);

CgNameRecord* CG_GetNameRecord(int localClientNum, int clientNum);
const CgNameCandidates* CG_GetNameCandidates(int localClientNum);
// The name's size factor at a distance from the view.
float CG_OverheadNameScale(float distance);
// How far enemies are listed, and the cosine of the cone they must lie in, at a field of view.
void CG_OverheadNameReach(float fov, float* maxDistance, float* coneCosine);
// The name text of a client ("?" when it has none; "<name>" for a scripted model).
void CG_OverheadNameText(int localClientNum, int clientNum, bool scriptedModel, char* name, int nameSize,
                         char* clan, int clanSize);
// Stand-ins of the view's visibility tests (cg_overhead_names_stub.cpp).
// The view sees the player's head or root: nothing in the way but the player, no smoke between.
bool CG_CanSeePlayer(int localClientNum, const ClientEntity* entity, uint32_t mask);
// The view sees the point this far above the entity: in front, nothing else in the way, no smoke.
bool CG_IsOverheadTargetVisible(int localClientNum, const ClientEntity* entity, float height);
// A point trace from start to end hits nothing but the target, and no smoke lies before the hit.
bool CG_SightTraceClear(int localClientNum, int target, int skip, const float* start, const float* end, uint32_t mask);
