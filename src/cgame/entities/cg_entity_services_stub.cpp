#include "cgame/entities/cg_entity_services.h"

// Not built yet: the level has no sound entities.
void CG_UpdateSoundEntities(int) {}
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
// Not built yet: the follow view is not preferred.
bool CG_PrefersFollowView(int) { return false; }
// Not built yet: no player controls anything remotely.
bool CG_IsRemoteControlling(const PlayerState*) { return false; }
