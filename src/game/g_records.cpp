#include "game/g_records.h"

#include "game/g_corpse.h"
#include "game/g_death.h"
#include "game/g_entity.h"
#include "game/g_item.h"
#include "game/g_missile.h"
#include "game/g_player_anim.h"
#include "game/g_scriptable.h"
#include "game/g_scriptmover.h"
#include "game/g_trigger.h"
#include "game/g_turret.h"
#include "vehicles/veh_damage.h"
#include "vehicles/veh_frame.h"
#include "vehicles/veh_seat.h"

// Only the means of death are set here; each entity kind's own code puts its functions in its row.
const EntityCallbackSet g_entityHandlers[ENTITY_HANDLER_COUNT] = {
    {},  // 0 no handlers
    {nullptr, nullptr, nullptr, Touch_Multi, nullptr, nullptr, nullptr, nullptr, 0, 0},  // 1 trigger (touch)
    {nullptr, nullptr, nullptr, nullptr, Use_TriggerHurt, nullptr, nullptr, nullptr, 0, 0},  // 2 hurt trigger off
    {nullptr, nullptr, nullptr, Touch_TriggerHurt, Use_TriggerHurt, nullptr, nullptr, nullptr, 0, 0},  // 3 hurt on
    {nullptr, nullptr, nullptr, nullptr, Use_TriggerDamage, Pain_TriggerDamage, Die_TriggerDamage, nullptr, 0,
     0},  // 4 damage trigger
    {nullptr, G_ScriptMoverReached, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0},  // 5 script movers
    {nullptr, G_ScriptMoverReached, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0},  // 6
    {G_MissileThink, nullptr, nullptr, G_TouchWeaponItem, nullptr, nullptr, nullptr, nullptr, MOD_GRENADE,
     MOD_GRENADE_SPLASH},  // 7 grenade: taken up like an item
    {G_LingeringEffectThink, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0},  // 8 lingering
    {G_MissileThink, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, MOD_PROJECTILE,
     MOD_PROJECTILE_SPLASH},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, G_PlayerDie, G_PlayerController, 0, 0},  // 10 living player
    {},  // 11 player not in play
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, G_PlayerDie, G_PlayerController, 0, 0},  // 12 dead player
    {G_CorpseBecomeNonSolid, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0},  // 13 clone
    {G_TurretFirstThink, nullptr, nullptr, nullptr, G_TurretUse, nullptr, nullptr, G_TurretBoneController, 0,
     0},  // 14 turret being set up
    {G_TurretThink, nullptr, nullptr, nullptr, G_TurretUse, nullptr, nullptr, G_TurretBoneController, 0, 0},  // 15 turret
    {G_WeaponItemThink, nullptr, nullptr, G_TouchWeaponItem, nullptr, nullptr, nullptr, nullptr, 0, 0},  // 16 dropped
    {G_PlaceWeaponItemOnGround, nullptr, nullptr, G_TouchWeaponItem, nullptr, nullptr, nullptr, nullptr, 0,
     0},                                                                                     // 17 placed by the map
    {nullptr, nullptr, nullptr, G_TouchWeaponItem, nullptr, nullptr, nullptr, nullptr, 0, 0},  // 18 weapon item
    {nullptr, G_ScriptMoverReached, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0},  // 19 primary light
    {G_ReleaseEntity, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0},  // 20 released at its think time
    {VEH_Think, nullptr, nullptr, VEH_Touch, VEH_Use, VEH_Pain, VEH_Die, VEH_BoneController, 0, 0},  // 21 vehicle
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, G_AgentDieHandler, nullptr, 0, 0},  // 22 living agent
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, G_AgentDieHandler, nullptr, 0, 0},  // 23 dead agent
    {G_ScriptableThink, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0},  // 24 destructible
};
