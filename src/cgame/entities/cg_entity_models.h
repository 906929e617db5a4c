#pragma once
// What each entity number's model instance was built from, so that it is rebuilt only when that
// changes, and the corpse instances built from the models of the player who died.

#include <cstdint>

struct CgClientInfo;
struct ClientEntity;
struct PlayerState;
struct DObj;
struct XModel;

// A model whose name begins with one of these is not carried over to a corpse.
constexpr int CG_CORPSE_LEFT_OUT_PREFIX = 18;
constexpr int CG_RAGDOLL_DEF_BODY = 1;  // the humanoid ragdoll definition
// Entity flags a corpse reads.
constexpr int32_t CG_EF_CORPSE_HIDDEN = 0x20;
constexpr int32_t CG_EF_CORPSE_CROUCHED = 0x4;
constexpr int32_t CG_EF_CORPSE_PRONE = 0x8;
constexpr int32_t CG_EF_CORPSE_FADE = 0x100000;
constexpr int CG_CORPSE_FADE_MS = 3000;
constexpr uint32_t CG_CORPSE_DRAW_FLAG = 256;
// The corpse's fade, per corpse slot.
struct CgCorpseFade {
  int32_t start;
  int32_t time;  // ms, 0: no fade running
  float startAlpha;
  float endAlpha;
};
CgCorpseFade* CG_GetCorpseFade(int localClientNum, int entityNum);

// The allocator the client game's weapon and model set-up hands the animation trees it builds:
// blocks of the script memory tree of the animation-tree kind, which Com_XAnimTreeFree returns.
void* CG_AllocAnimTreeMemory(int size);

bool CG_ModelKeysMatch(int localClientNum, int entityNum, uint32_t key, uint64_t key2);
// Also forgets the corpse key.
void CG_SetModelKeys(int localClientNum, int entityNum, uint32_t key, uint64_t key2);
bool CG_AttachmentKeyMatches(int localClientNum, int entityNum, uint32_t key);
void CG_SetAttachmentKey(int localClientNum, int entityNum, uint32_t key);
bool CG_CorpseKeyMatches(int localClientNum, int entityNum, int sourceEntityNum);
void CG_SetCorpseKey(int localClientNum, int entityNum, int sourceEntityNum);

// The corpse's instance: kept when it was built from this source; else the source's models
// without a riot shield or suitcase bomb on the back, or the default model alone.
DObj* CG_CreateCorpseModel(int localClientNum, int entityNum, int sourceEntityNum, XModel* defaultModel);
void CG_FreeEntityModel(int localClientNum, int entityNum);
void CG_FreeAllEntityModels(int localClientNum);
// A client physics body for an entity on a physics trajectory; -1 in its handle when it has no
// preset or no body could be made.
void CG_CreatePhysicsObject(int localClientNum, ClientEntity* ce);

// A corpse set up and added to the scene, fading out once its entity says so.
void CG_DrawCorpse(int localClientNum, ClientEntity* ce);
// Corpses in a killcam get the killcam's ragdoll, the others the normal one.
void CG_StartRagdoll(int localClientNum, ClientEntity* ce);
void CG_UpdateRagdollOwner(int localClientNum, ClientEntity* ce);
// The entity's ragdoll, the killcam's first; 0 for none.
int32_t CG_EntityRagdollHandle(const ClientEntity* ce);
// Lets go of both of the entity's ragdolls; its next body may start one of its own.
void CG_ReleaseEntityRagdolls(ClientEntity* ce);
// The body models of a character record are resident (always, without transient zones).
bool CG_AreClientModelsReady(int localClientNum, const CgClientInfo* record);
// A corpse the player handles (hand state 14) turns to a quarter turn facing the player and its
// legs take the time of the first-person animation.
void CG_SyncCorpseToViewAnim(int localClientNum, const PlayerState* ps);
// The corpse handler of the entity pass.
void CG_AddCorpseEntity(int localClientNum, ClientEntity* ce);
// A player's body on its entity's model instance, built from its character record and rebuilt
// when what it wears or holds changed; true when the instance was rebuilt.
bool CG_SetupCharacterModel(int localClientNum, ClientEntity* ce, CgClientInfo* record);
// The snapshot transition's step for a character in the snapshot: its body set up again, and
// what holds its model instance moved to the new one when that was rebuilt.
void CG_UpdatePlayerWeaponModels(int localClientNum, ClientEntity* ce);
// Items and script movers lose a tree that is not their own script tree.
void CG_DetachScriptTree(int localClientNum, int entityNum);
void CG_DetachScriptTrees(int localClientNum);
// Every client entity's, whether the snapshot holds it or not (shutdown: the script trees go
// with the level's script strings).
void CG_DetachEntityAnimTrees(int localClientNum);
void CG_ResetScriptVariables();
