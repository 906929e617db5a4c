#pragma once
// The client game's own copy of every bullet a shot fires: from the shooter's muzzle with the
// shared spread and seed rules, culled to the paths the local player could notice, traced,
// followed through thin surfaces, and handed to the impact code.

#include <cstdint>

struct ClientEntity;
struct ClientBulletTrace;
struct TraceResult;

constexpr uint32_t CG_DVAR_VIEWMODEL_OFFSET_FORWARD = 0x07AC182B;
constexpr uint32_t CG_DVAR_VIEWMODEL_OFFSET_RIGHT = 0x7453559A;
constexpr uint32_t CG_DVAR_VIEWMODEL_OFFSET_UP = 0xE0FA9309;
constexpr uint32_t CG_DVAR_PLAYER_WEAPON_SWITCH = 0x3A3CE60B;
constexpr uint32_t CG_DVAR_BULLET_UNUSED_SWITCH = 0x0AD00A14;
constexpr uint32_t CG_DVAR_BULLET_VIEW_CULL = 0xC7500903;
constexpr uint32_t CG_DVAR_BULLET_VIEW_CULL_NEAR = 0x79825430;
constexpr uint32_t CG_DVAR_BULLET_VIEW_CULL_ANGLE = 0x6047BAA1;
constexpr uint32_t CG_DVAR_HUD_DISTANCE_SCALE_A = 0xBDA8F837;
constexpr uint32_t CG_DVAR_HUD_DISTANCE_SCALE_B = 0x512187C8;
constexpr uint32_t CG_DVAR_HUD_DISTANCE_SCALE_C = 0xE5B15B36;
constexpr uint32_t CG_DVAR_PLAYER_FADE_DELAY = 0xCA0EA5C4;
constexpr uint32_t CG_DVAR_PLAYER_FADE_TIME = 0x5A72971F;

constexpr float CG_BULLET_RANGE = 8192.0f;
constexpr int CG_BULLET_MAX_PENETRATIONS = 5;
constexpr float CG_BULLET_EXIT_NEAR_SQ = 900.0f;  // an exit nearer than 30 units draws nothing
constexpr int CG_LEFT_HAND_SEED_OFFSET = 10;
constexpr uint32_t CG_BULLET_TRACE_CONTENTS = 0x0280E831;
constexpr int CG_BEAM_MAX_PENETRATIONS = 8;
constexpr int32_t CG_BEAM_LINGER_MS = 100;  // a beam lasts this long after its last fire event

// One pellet while it is traced.
struct CgBullet {
  uint32_t perks[4];
  int skipEntity;
  int ownerEntity;
  float damageFraction;
  int kind;  // 3 heavy (armour-piercing), 2 the second bullet kind, 1 otherwise
  float start[3];
  float end[3];
  float dir[3];
  float visualStart[3];
};

void CG_RegisterBulletDvars();
// The first seed of a shot: the predicted command time for own shots, the millisecond clock
// otherwise, +10 for the left hand, scrambled once.
uint32_t CG_BulletShotSeed(int localClientNum, bool own, bool leftHand);
void CG_FireBullets(int localClientNum, ClientEntity* cent, int victim, uint32_t weapon, bool alternate,
                    int selector, const char* flashBone, bool localTurretUser, bool alwaysSimulate, bool leftHand);
// false when the shooter cannot fire a visible shot this frame.
bool CG_CalcMuzzle(int localClientNum, const ClientEntity* cent, uint32_t weapon, bool alternate,
                   const char* flashBone, bool localTurretUser, bool own, bool leftHand, float* outStart,
                   float (*outAxis)[3], float* outSpread, float* outVisualStart, bool* outMuzzleUsed,
                   bool* outSecond);
void CG_BulletEndPoint(uint32_t* seed, float minSpread, float maxSpread, const float* start, float* outEnd,
                       float* outDir, float fromAngle, float toAngle, const float* forward, const float* right,
                       const float* up, float range);
bool CG_IsBulletInView(int localClientNum, const CgBullet* bullet);
void CG_SimulateBullet(int localClientNum, CgBullet* bullet, uint32_t weapon, bool alternate, int selector,
                       int shooterNum, int victim, const float* visualStart, bool muzzleUsed, bool own);
// A beam shot: the shooter's attachment record takes the shot and keeps it for 100 ms past the
// latest, and the attachment refresh traces it each frame (CG_TraceBeamShot).
void CG_QueueBeamShot(int localClientNum, ClientEntity* cent, const char* bone, uint32_t weapon, bool alternate,
                      int selector, bool own, bool alwaysSimulate, bool leftHand);
// One frame of a beam: from the muzzle 8192 units along the spread of the advanced seed, its
// impacts drawn for own shots or paths in view, through up to 8 thin surfaces. Hands back the
// first stretch and its length over 8192; false when the shooter has no muzzle.
bool CG_TraceBeamShot(int localClientNum, const ClientEntity* cent, const char* bone, uint32_t weapon,
                      bool alternate, int selector, bool own, bool leftHand, uint32_t* seed, float* outStart,
                      float* outEnd, float* outFraction);
// A beam's hit: nothing on players and agents (the server shows those), the surface impact on
// anything else, the no-hit path when nothing was hit.
void CG_BeamImpact(int localClientNum, const ClientEntity* cent, uint32_t weapon, bool alternate, int selector,
                   const CgBullet* bullet, const ClientBulletTrace* hit);
// The hit when the server named the victim: on the segment beside the victim's position,
// facing the shot, with the victim's surface.
void CG_BuildVictimHit(int localClientNum, const CgBullet* bullet, const ClientEntity* victim,
                       ClientBulletTrace* out);
// Picks the impact event of a hit and hands it on; hits on players and agents are the server's
// to show, except explosive and shield hits and hits on the local player's own box.
void CG_BulletImpact(int localClientNum, int shooterNum, int victim, uint32_t weapon, bool alternate, int selector,
                     const CgBullet* bullet, const ClientBulletTrace* hit, bool own);
// The physics part of an entity's model that a shot from start through end meets, the segment
// carried on past the end by the model's radius: the fraction along that longer segment, the
// normal, the part and its bone (boneIndex in the instance, modelIndex the model holding it).
// false (fraction 1) for the world, models without parts, or a miss.
bool CG_TraceBulletModel(int localClientNum, uint32_t weapon, int entityNum, const float* start, const float* end,
                         TraceResult* out);
