#pragma once
// The client entities of each frame: every entity of the newest snapshot brought to the frame's
// time (children after their parents, the entities the local player uses last), its events
// replayed, and the helpers of the view code that hang on the same pass: deferred children,
// the flicker fade of models, the killcam entity, the third-person flag and remote control.

#include <cstdint>

struct ClientEntity;
struct ClientGameGlobals;
struct DObj;
struct PlayerState;
struct XModel;

constexpr int CG_DEFERRED_SKIP_LIMIT = 100;
constexpr int CG_MAX_THROTTLED_ENTITIES = 64;
constexpr int CG_FLICKER_STEPS = 31;
constexpr uint32_t CG_FLICKER_VANISHING = 0x1000;
constexpr uint32_t CG_FLICKER_RUNNING = 0x2000;
constexpr int CG_EVENT_REPLAY_LIMIT = 4;

// The singly linked list of children waiting for their parents.
struct CgDeferredList {
  ClientEntity* head;
  ClientEntity* tail;
  int count;
};

// The per-frame pass: fills the turrets the player uses (at most 5) and the entities its turret
// or vehicle carries (at most 4).
void CG_ProcessSnapshotEntities(int localClient, int* usedTurrets, int* usedTurretCount, int* riders,
                                int* riderCount);
void CG_UpdateEntity(int localClient, int entityNum);
void CG_UpdateEffectEntity(int localClient, int entityNum);
void CG_CalcEntityLerpPositions(int localClient, ClientEntity* cent);
// The pose the renderer reads takes the entity's place of this frame, the last one its previous.
void CG_CopyPose(ClientEntity* cent);
void CG_InterpolateEntity(ClientGameGlobals* cgs, ClientEntity* cent);
void CG_LerpLinkedEntity(int localClient, ClientEntity* cent, const DObj* dobj, float fraction, float* outPos,
                         float* outAngles);
void CG_GetLinkedEntityTransform(int localClient, ClientEntity* cent, int32_t time, float fraction, float* outPos,
                                 float* outAngles);
void CG_UpdateLinkedEntityFromTag(int localClient, int entityNum);
void CG_UpdatePhysicsEntity(int localClient, ClientEntity* cent);
void CG_SetEffectEntityPosition(ClientEntity* cent);
void CG_ReplayEntityEvents(int localClient, ClientEntity* cent, int flags);
// The events of the next snapshot's entities: each event entity fires once, the others replay
// their event ring (the used turret and what it carries are left to their own update).
void CG_ReplaySnapshotEvents(int localClient);
void CG_AdjustPositionForMover(int localClient, const float* in, int moverNum, int32_t fromTime, int32_t toTime,
                               float* out, float* outAngleDelta, float* outPosDelta, const ClientGameGlobals* cgs,
                               PlayerState* ps);
void CG_AdjustPlayerForMover(int localClient, const float* in, int moverNum, int32_t fromTime, int32_t toTime,
                             float* out, float* outAngleDelta, float* outPosDelta, const ClientGameGlobals* cgs,
                             PlayerState* ps);

// Observes each event the pass hands to the event handler; null stops observing.
using CgEntityEventObserver = void (*)(int entityNum, int event, uint32_t parm);
void CG_SetEntityEventObserver(CgEntityEventObserver observer);

// Small position queries.
void CG_GetEntityEyePosition(int localClient, const ClientEntity* cent, float* out);
void CG_GetEntityTagOrEyePosition(int localClient, const ClientEntity* cent, uint32_t tag, float* out);
void CG_GetEntityModelPoint(const ClientEntity* cent, const XModel* model, const float* point, float* out);
// False when nothing is followed.
bool CG_GetFollowedEntityPosition(int localClient, float* out);
void CG_QueueThrottledEntity(int localClient, ClientEntity* cent);
// The stowed-model update's share: the entities queued this frame; the list empties.
int CG_TakeThrottledEntities(int localClient, int* out);

// Deferred children and the entities the local player uses.
void CG_FlushDeferredEntities(int localClient, CgDeferredList* list, int* listA, int* countA, int* listB,
                              int* countB, int pass);
void CG_UpdateDeferredEntity(int localClient, int entityNum, int32_t time, int* listA, int* countA, int* listB,
                             int* countB, int pass);
// True when the entity's parent is valid, not the local player and not processed in this pass.
bool CG_WaitsForParent(int localClient, const ClientEntity* cent, int pass);

// The flicker fade of a vanishing or appearing model (and its extra models unless mainOnly).
void CG_UpdateEntityFlicker(DObj* dobj, DObj* const* extra, int extraCount, bool mainOnly, ClientEntity* cent,
                            int32_t entityFlags, uint32_t* fadeState);
// The flicker pattern's value at a step (0..30).
float CG_FlickerValue(int step);

void CG_UpdateKillcamEntityPose(int localClient);
void CG_UpdateThirdPersonFlag(int localClient);
bool CG_IsThirdPersonFlagSet(int localClient);
void CG_UpdateRemoteControlFocus(int localClient, ClientGameGlobals* cgs);
void CG_UpdateAimAssistPlayerVelocity(int localClient, const PlayerState* ps, ClientGameGlobals* cgs);
