#pragma once
// Aim assist: the gamepad's slowdown and lock-on and the melee turn and charge of every player,
// over a target set built each frame from the visible candidates the sight traces found.

#include <algorithm>
#include <cstdint>

#include "bgame/bg_state.h"
#include "cgame/entities/cg_trace.h"
#include "collision/cm_trace.h"

struct ClientEntity;
struct ClientGameGlobals;
struct MemFile;

constexpr int AIM_ASSIST_MAX_TARGETS = 64;
constexpr int AIM_ASSIST_MAX_CANDIDATES = 64;
constexpr int AIM_ASSIST_MAX_SIGHT_TRACES = 64;
constexpr int AIM_ASSIST_GRAPH_COUNT = 4;
constexpr int16_t AIM_ASSIST_NO_ENTITY = 2047;
constexpr uint32_t AIM_ASSIST_CHARACTER_RADIUS_HASH = 0x5D66ED0A;  // aim_characterRadius

struct AimTarget {
  int16_t entityNum;
  float box[4];  // min x, min y, max x, max y in normalised device coordinates
  float aimPoint[3];
  float velocity[3];
  float distSq;
  float screenDistSq;
  uint32_t character;
};

struct AimAssistMeleeTurn {
  uint32_t state;  // 0 idle, 1 turning
  int16_t target;
  float currentPitch, targetPitch, currentYaw, targetYaw;
  uint8_t acquired;
};

struct AimAssistTargetSet {
  float eye[3];
  float viewAngles[3];
  float slowdownBox[2];
  float meleeBox[2];
  float lockonBox[2];
  AimAssistMeleeTurn melee;
  AimTarget targets[AIM_ASSIST_MAX_TARGETS];
  int32_t count;
};

struct AimAssistPlayerSnapshot {
  WeaponValue weapon;
  uint32_t handState;
  uint32_t weaponFlags;
  uint8_t thirdPerson;
  uint8_t extendedMelee;
  float velocity[3];
  uint32_t entityFlags;
  uint32_t linkFlags;
  float adsFraction;
  float frameTime;
  int32_t moverEntity;
  float moverAngularVelocity[3];
  uint8_t canFire;
};

struct AimAssistInput {
  float frameTime;
  float unscaledFrameTime;
  float pitch;
  float pitchAxis;
  float pitchRateCap;
  float yaw;
  float yawAxis;
  float yawRateCap;
  float forwardAxis;
  float strafeAxis;
  uint32_t buttons;
  int32_t localClient;
  uint16_t meleeChargeEnt;
  uint8_t meleeChargeDist;
};

struct AimAssistOutput {
  float pitch;
  float yaw;
  uint16_t meleeChargeEnt;
  uint8_t meleeChargeDist;
};

struct AimAssistCandidate {
  int16_t entityNum;
  float distSq;
  Bounds bounds;  // in the entity's own frame, relative to its position
  float velocity[3];
};

// One queued sight trace and what it was queued for.
struct AimAssistSightTrace {
  CgTraceHandle handle;
  TraceResult result;
  float start[3];
  float end[3];
  ClientEntity* cent;
};

struct AimAssistState {
  AimAssistPlayerSnapshot player;
  float viewMatrix[4][4];  // rows: clip x, y, z, w
  uint8_t initialised;
  float viewOrigin[3];
  float viewAxis[3][3];
  float turnRateScale;
  float meleeBoxScale;
  float adsFraction;
  float pitchRate;
  float yawRate;
  float screenWidth, screenHeight;
  float storedPositions[AIM_ASSIST_MAX_CANDIDATES][3];
  uint8_t storedFlags[AIM_ASSIST_MAX_CANDIDATES];
  uint8_t overrideActive;
  float overrideFactors[4];  // hip pitch, hip yaw, aimed pitch, aimed yaw
  AimAssistTargetSet set;
  int32_t lockonTarget;
  // The candidates the next target set projects.
  AimAssistCandidate candidates[AIM_ASSIST_MAX_CANDIDATES];
  int32_t candidateCount;
};

// This frame's sight traces of a local client; the workers write into the records.
struct AimAssistSightTraceList {
  AimAssistSightTrace traces[AIM_ASSIST_MAX_SIGHT_TRACES];
  int32_t count;
};

AimAssistState* AimAssist_GetState(int localClient);
AimAssistSightTraceList* AimAssist_GetSightTraces(int localClient);

void AimAssist_Init(int localClient);
void AimAssist_Reset(int localClient, const PlayerState* ps);
void AimAssist_UpdatePlayerSnapshot(int localClient, const PlayerState* ps, const float* velocity,
                                    const float* moverAngularVelocity);
void AimAssist_ClearStoredPositions(int localClient);
void AimAssist_StorePreviousPosition(int localClient, int entityNum);
void AimAssist_UpdateScreenTargets(int localClient, const float* eye, const float* viewOrigin, const float* viewAngles,
                                   float tanHalfX, float tanHalfY);
void AimAssist_UpdateGamepadInput(const AimAssistInput* in, AimAssistOutput* out);
void AimAssist_UpdateMouseInput(const AimAssistInput* in, AimAssistOutput* out);
void AimAssist_UpdateMeleeTurn(const AimAssistInput* in, AimAssistOutput* out, const PlayerState* ps,
                               AimAssistTargetSet* set, const AimAssistPlayerSnapshot* player);
void AimAssist_UpdateMeleeCharge(const AimAssistInput* in, AimAssistOutput* out, const PlayerState* ps,
                                 const AimAssistTargetSet* set, const AimAssistPlayerSnapshot* player);
void AimAssist_AcquireMeleeTurnTarget(AimAssistTargetSet* set, const AimAssistPlayerSnapshot* player);
void AimAssist_ApplyMeleeTurn(const AimAssistInput* in, AimAssistOutput* out, AimAssistTargetSet* set,
                              const AimTarget* target, const AimAssistPlayerSnapshot* player);
float AimAssist_GetMeleeChargeRange(const PlayerState* ps, WeaponValue weapon, bool alternate, bool extendedMelee);
const AimTarget* AimAssist_FindTargetInBox(const AimAssistTargetSet* set, float reach, float halfWidth,
                                           float halfHeight);
const AimTarget* AimAssist_FindTargetByEntity(const AimAssistTargetSet* set, int entityNum);
bool AimAssist_IsBoxInReticle(const float* boxMin, const float* boxMax, float halfWidth, float halfHeight);
// Sorted insertion into a full-size list: the binary search puts an equal item after its
// equals; a position at the limit drops the new item, a full list loses its last one.
template <typename T, typename Before>
void AimAssist_InsertSorted(T* items, int32_t* count, int limit, const T& item, Before before) {
  int lo = 0, hi = *count;
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (before(item, items[mid])) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  if (lo >= limit) return;
  if (*count == limit) *count = limit - 1;
  std::copy_backward(items + lo, items + *count, items + *count + 1);
  items[lo] = item;
  (*count)++;
}
// Inserts in order of preference; a 65th worse than all is dropped.
void AimAssist_AddScreenTarget(AimAssistTargetSet* set, const AimTarget* target);
// True when a is preferred to b.
bool AimAssist_CompareScreenTargets(const AimTarget* a, const AimTarget* b);
void AimAssist_ShiftEyeByMover(int localClient, const float* angleChange);
void AimAssist_ClearEntityTarget(int localClient, int entityNum);
void AimAssist_SetSlowdownOverride(int localClient, const float* factors);
void AimAssist_ClearSlowdownOverride(int localClient);
void AimAssist_ArchiveState(int localClient, MemFile* archive);
void AimAssist_GetTagPos(int localClient, ClientEntity* cent, const char* tag, float* out);

// The candidates.
void AimAssist_InitCandidates(int localClient);
void AimAssist_QueueSightTraces(int localClient);
void AimAssist_QueueSightTrace(int localClient, int entityNum, ClientEntity* cent);
bool AimAssist_IsValidTarget(ClientGameGlobals* cgs, ClientEntity* cent);
bool AimAssist_CheckSightTrace(int localClient, AimAssistSightTrace* trace);
void AimAssist_AddCandidate(int localClient, ClientEntity* cent, AimAssistCandidate* scratch);
void AimAssist_InsertCandidate(int localClient, const AimAssistCandidate* candidate);
void AimAssist_GetTargetBounds(int localClient, ClientEntity* cent, Bounds* out);
float AimAssist_GetTargetRadius(int localClient, ClientEntity* cent);
// The frame's last step: each queued trace checked in list order, the visible ones added.
void AimAssist_AddVisibleCandidates(int localClient);
