#pragma once
// What the client entities' passes ask of the client game's other shares, the effects, the
// vehicles and the aim assist. Each is a stand-in until its share is built.

#include <cstdint>

#include "physics/kestrel/wq_handle.h"

struct ClientEntity;
struct ClientInfo;
struct DObj;
struct EntityState;
struct XAnimTree;
struct XModel;
struct PlayerState;

// The client game's per-frame pass over the level's sound entities.
void CG_UpdateSoundEntities(int localClient);

// Handlers of the entity types other shares own.
void CG_AddCorpseEntity(int localClient, ClientEntity* cent);
void CG_AddAgentCorpseEntity(int localClient, ClientEntity* cent);
void CG_UpdatePlaneRecord(int localClient, ClientEntity* cent);
// The player's fade alpha, 0..255.
uint32_t CG_GetPlayerFadeAlpha(int localClient, const ClientEntity* cent);
void CG_UpdateTurretLaser(int localClient, ClientEntity* cent);
// Character records: the client info rebuilt from the entity for the other animation path, the
// turret animation of a client and the turret weapon's yaw step per animation.
void CG_RebuildClientInfo(int localClient, ClientEntity* cent);
uint32_t CG_GetTurretAnimation(int clientNum);
float CG_TurretYawStep(const ClientEntity* turret);
// Flags of character records.
uint32_t CG_ClientFlags(const ClientInfo* ci);
// Configstring lists: scripted models.
XModel* CG_GetScriptedModel(int localClient, uint32_t index);
XAnimTree* CG_GetHelicopterAnimTree(int localClient);
// The view's settings and the player's remote control.
bool CG_PrefersFollowView(int localClient);
bool CG_IsRemoteControlling(const PlayerState* ps);
// Script movers' scripted animations and the switch that turns them on.
bool CG_ScriptMoverAnimsEnabled();
// The model's tree of the state's script animation (none: the tree is taken away).
void CG_UpdateScriptAnim(int localClient, const EntityState* es, DObj* dobj);
