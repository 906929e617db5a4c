#pragma once
// What each entity number's model instance was built from, so that it is rebuilt only when that
// changes, and the corpse instances built from the models of the player who died.

#include <cstdint>

struct ClientEntity;
struct DObj;
struct XModel;

// A model whose name begins with one of these is not carried over to a corpse.
constexpr int CG_CORPSE_LEFT_OUT_PREFIX = 18;
constexpr uint32_t CG_TR_PHYSICS_IMPULSE = 9;  // type 10 starts with velocities instead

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
