#pragma once
// More of the client game's small answers: whether the local player is tied to a corpse or
// carries one, a view-model animation's time, the fog record a vision set stands for, the view
// turned with the entity the player is attached to, a camera point kept out of the world, and the
// scene's secondary-view byte.

#include <cstdint>

struct ClientEntity;
struct PlayerState;
struct VisionSetFog;

constexpr uint32_t CG_PS_LINKED = 0x2;                 // the player state's link flags
constexpr uint32_t CG_WEAPON_FLAG_CARRYING = 0x10000;  // the first hand carries a body
constexpr uint32_t CG_WEAPON_STATE_CARRYING = 14;
constexpr int CG_CORPSE_INDEX_NONE = 15;
constexpr float CG_CAMERA_POINT_HALF_SIZE = 4.0f;
constexpr float CG_CAMERA_POINT_LIFT = 32.0f;  // the blocked point rises by (1 - fraction) times this

// The player state is linked to a player corpse, directly or through the entity it is linked to.
// The entities are the current local client's.
bool CG_IsLinkedToCorpse(const PlayerState* ps);
// The player's own corpse is linked to a missile.
bool CG_IsCorpseOnMissile(const PlayerState* ps);
// The local player holds this corpse or agent corpse in its hands.
bool CG_IsPlayerCarryingCorpse(int localClient, const ClientEntity* cent);
// -1 while the animation has no weight in the hand's view-model tree, else its time.
float CG_GetViewModelAnimTime(int localClient, int hand, int anim);
// The record itself, or the one its override names.
const VisionSetFog* CG_ResolveFogRecord(const VisionSetFog* fog);
// The view angles turned by the angles of the entity the player is attached to.
void CG_ApplyGroundEntityRotation(int localClient, float* angles, const PlayerState* ps);
// A point on the way from start to end that a small box can reach, skipping the player; raised
// by raise when the start is inside solid space.
void CG_TraceCameraPoint(int playerNum, const float* start, const float* end, uint32_t mask, float raise, float* out);
// The scene's secondary-view byte for this frame; the next view calculation clears it.
void CG_SetSceneSubViewByte(int localClient, uint8_t value);
