#pragma once
// Turret spin sounds (up to four steps up, a loop, up to four steps down, each started as the
// step before ends), the rumble that follows the spin and the sounds of turning.

#include <cstdint>

#include "bgame/bg_turret_spin.h"

struct ClientEntity;

int CG_CountTurretSpinSteps(const BGTurretSpinDef* def);
void CG_UpdateTurretSpinSounds(int localClient, ClientEntity* cent);
// A spin sound's length, delivered by its completion notification.
void CG_TurretSpinSoundLength(ClientEntity* cent, int32_t lengthMs);
void CG_UpdateTurretRumble(int localClient, ClientEntity* cent);
void CG_UpdateTurretTurnSounds(int localClient, ClientEntity* cent, float oldTurnX, float newTurnX, float oldTurnY,
                               float newTurnY);
void CG_ClearTurretSoundState(ClientEntity* cent);
void CG_ResetTurretSounds(int localClient, int entityNum);
void CG_UpdateLocalTurret(int localClient);

struct PlayerState;
// Not built yet: the client game's update of a script mover linked to the local player's turret.
void CG_UpdateTurretLinkedEntity(int localClient, const PlayerState* ps, ClientEntity* turret, ClientEntity* linked);
