#include "cgame/cg_entity_services.h"

// Not built yet: effect entities start no effects.
void CG_UpdateEntityEffects(int, ClientEntity*) {}
// Not built yet: the level has no sound entities.
void CG_UpdateSoundEntities(int) {}
// Not built yet: FX entities add nothing to the scene.
void CG_AddFxEntity(int, ClientEntity*) {}
// Not built yet: loop FX entities add nothing to the scene.
void CG_AddLoopFxEntity(int, ClientEntity*) {}
// Not built yet: the client physics world makes no entity bodies.
int32_t CG_CreateEntityPhysicsBody(int, ClientEntity*, bool) { return 0; }
// Not built yet: no entity body has a pose.
bool CG_GetEntityPhysicsBodyPose(int, int32_t, float*, float*) { return false; }
bool CG_GetEntityBodyHandle(int, int32_t, wqBodyHandle*) { return false; }
// Not built yet: vehicles add nothing.
void VEH_AddVehicleEntity(int, ClientEntity*) {}
// Not built yet: agent corpses add nothing.
void CG_AddAgentCorpseEntity(int, ClientEntity*) {}
// Not built yet: players show fully opaque.
uint32_t CG_GetPlayerFadeAlpha(int, const ClientEntity*) { return 255; }
// Not built yet: turrets have no lasers.
void CG_UpdateTurretLaser(int, ClientEntity*) {}
// Not built yet: character records are not rebuilt from entities.
void CG_RebuildClientInfo(int, ClientEntity*) {}
// Not built yet: no client has a turret animation.
uint32_t CG_GetTurretAnimation(int) { return 0; }
// Not built yet: turrets keep the middle sector.
float CG_TurretYawStep(const ClientEntity*) { return 0.0f; }
// Not built yet: character records carry no flags.
uint32_t CG_ClientFlags(const ClientInfo*) { return 0; }
// Not built yet: no scripted models.
XModel* CG_GetScriptedModel(int, uint32_t) { return nullptr; }
// Not built yet: entity models have no physics objects or trace registrations.
void CG_ReleaseEntityModel(int, ClientEntity*) {}
// Not built yet: the follow view is not preferred.
bool CG_PrefersFollowView(int) { return false; }
// Not built yet: no player controls anything remotely.
bool CG_IsRemoteControlling(const PlayerState*) { return false; }
