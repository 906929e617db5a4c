#pragma once
// Every valid client entity added to the frame's scene by its type: players and agents, script
// movers and planes, turrets, primary lights, sound blends, effect entities, and the model
// instance each entity shows.

#include <cstdint>

struct ClientEntity;
struct DObj;
struct EffectDef;
struct XModel;

constexpr uint32_t CG_HIDDEN_MODEL_BIT = 0x20;  // the instance flag of a model the flicker hid
constexpr float CG_RELINK_POSITION = 131072.0f;
constexpr int CG_HIGHLIGHT_LIST_SIZE = 96;

void CG_AddClientEntity(int localClient, ClientEntity* cent);
void CG_AddPlayerEntity(int localClient, ClientEntity* cent);
// The entity's looping sound, played on at its place (a brush model's at its bounds' centre).
void CG_AddEntityLoopSound(int localClient, ClientEntity* cent);
void CG_AddGeneralEntity(int localClient, ClientEntity* cent);
// The entity's model instance into the scene, lit at its bounds' centre; nothing while hidden.
void CG_AddEntityModelToScene(int localClient, ClientEntity* cent);
// A weapon lying in the world, unless hidden or already being picked up.
void CG_AddItemEntity(int localClient, ClientEntity* cent);
void CG_AddModelEntity(int localClient, ClientEntity* cent);
void CG_UpdatePrimaryLightEntity(int localClient, ClientEntity* cent);
void CG_UpdateSoundBlendEntity(int localClient, ClientEntity* cent);
void CG_AddTurretEntity(int localClient, ClientEntity* cent);
void CG_UpdateTurretState(int localClient, DObj* dobj, ClientEntity* cent);
// The entity's model instance, made from its model when needed; null without a model.
DObj* CG_GetEntityModel(int localClient, ClientEntity* cent);
// The instance showing the model (a new one when the model or type changed); null for no model.
DObj* CG_SetEntityModel(int localClient, int entityNum, int entityType, XModel* model, int* created);
bool CG_ScriptMoverAnimPending(int localClient, const ClientEntity* cent);
void CG_PlayEntityEffect(int localClient, int32_t startTime, ClientEntity* cent, uint32_t effectFlags, int handleSlot);
// An effect entity's effect on a character's bone follows the bone when the character's body was
// built again since the current snapshot: the bone its tag string names is looked up afresh.
void CG_UpdateEffectBone(int localClient, ClientEntity* cent);
void CG_StopTagEffect(int localClient, const EffectDef* effect, int entityNum, uint32_t boneName);
void CG_ClearThermalBeacon(int localClient, int clientNum);
// The frame's highlighted entities: a full list takes no more; emptied as each entity pass begins.
void CG_AddToHighlightList(int localClient, int entityNum);
const int* CG_GetHighlightList(int localClient, int* count);
void CG_ClearHighlightList(int localClient);
void CG_SetLastLinkedPosition(int localClient, int entityNum, const float* position);
