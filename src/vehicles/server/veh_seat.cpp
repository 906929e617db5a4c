// The vehicle's one seat: who sits in it, getting in and out, the use rules, the driver's view
// toggle and the driver's stick in the vehicle's frame. Server thread only.
#include "vehicles/veh_seat.h"

#include <cstdint>

#include "core/platform/com_error.h"
#include "core/config/dvar.h"
#include "core/math/math_angles.h"
#include "game/g_client.h"
#include "game/g_entity.h"
#include "game/g_init.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "game/g_taglink.h"
#include "game/g_turret.h"
#include "game/g_utils.h"
#include "game/g_weapon_fire.h"
#include "game/script/gsc_player_link.h"
#include "vehicles/veh_control.h"
#include "vehicles/veh_damage.h"
#include "vehicles/veh_frame.h"
#include "vehicles/veh_record.h"

namespace {

// Three adjacent bits; LeaveTurret acts when any one of them is set.
constexpr uint32_t VEH_PLAYER_ON_TURRET = 0x3800;
constexpr uint32_t VEH_STATUS_NO_VEHICLE_USE = 0x1000;
constexpr uint32_t VEH_IDLE_CLIP_BIT = 0x10000;
constexpr uint32_t VEH_BUTTON_VIEW_TOGGLE = 4;
constexpr int VEH_SETTING_VIEW_MODE = 0;  // 0xD51B0E7B
// These two values force the view. Any other value of the setting leaves the choice to the
// driver's button, handled in VEH_UpdateViewToggle.
constexpr int VEH_VIEW_FIRST_PERSON = 0;
constexpr int VEH_VIEW_THIRD_PERSON = 1;

// Whether script's contacts with players push them, per vehicle slot.
struct VehSeatGlobals {
  // Indexed by VEH_SlotOf, so a value belongs to the slot. Static storage makes each slot read 0
  // until VEH_SetPlayerContact writes it.
  uint32_t playerContact[VEH_MAX_VEHICLES];
};
VehSeatGlobals s_vehSeat;

// VEH_LinkPlayer sets this flag and VEH_AttachPlayer does not, so code that must also catch an
// attached rider has to look at the owner handle. An entity without a client gives false.
bool InVehicle(const GameEntity* player) {
  return player->client && (static_cast<uint32_t>(player->client->ps.eFlags) & EF_IN_VEHICLE);
}

// The vehicle's owner handle is the seat itself: empty means free, for linked and attached riders
// alike.
GameEntity* Occupant(GameEntity* vehicle) { return EntHandle_GetEnt(&vehicle->owner); }

// Stops the turret from aiming at the player who is getting in; a target with another entity
// number is kept. The three fields go together: VEH_UpdateTurretAim stops on turretTargetActive
// and reads the handle only while turretTargetEnt names a target.
void ClearTurretTarget(Vehicle* v, const GameEntity* player) {
  if (v->turretTargetEnt != player->s.number) return;
  v->turretTargetActive = 0;
  v->turretTargetEnt = VEH_TARGET_NONE;
  EntHandle_SetEnt(&v->turretTargetHandle, nullptr);
}

// Ownership is stored in both directions, and the two handles must agree: the seat checks read the
// vehicle's, while getting out compares the player's with the vehicle.
void SetOwners(GameEntity* vehicle, GameEntity* player) {
  vehicle->s.eFlags |= VEH_IN_VEHICLE_FLAG;
  EntHandle_SetEnt(&vehicle->owner, player);
  EntHandle_SetEnt(&player->owner, vehicle);
}

// Leaves VEH_IN_VEHICLE_FLAG alone; both paths of VEH_UnlinkPlayer clear it themselves before
// calling this.
void ClearOwners(GameEntity* vehicle, GameEntity* player) {
  EntHandle_SetEnt(&vehicle->owner, nullptr);
  EntHandle_SetEnt(&player->owner, nullptr);
}

// Needs a client. It must run before VEH_LinkPlayer writes usedEntityNum, because until then that
// field still names the turret the player is on.
void LeaveTurret(GameEntity* player) {
  PlayerState* ps = &player->client->ps;
  if (!(static_cast<uint32_t>(ps->eFlags) & VEH_PLAYER_ON_TURRET)) return;
  const int n = ps->usedEntityNum;
  // The number is used as an index into the entity array, so anything negative or from
  // ENTITYNUM_WORLD up is dropped first.
  if (n < 0 || n >= ENTITYNUM_WORLD) return;
  GameEntity* turret = &G_GetEntities()[n];
  if (turret->inUse && turret->turret) G_TurretDetachUser(turret);
}

}  // namespace

GameEntity* VEH_GetOccupant(Vehicle* vehicle) { return vehicle->ent ? Occupant(vehicle->ent) : nullptr; }

// Searches the client slots and returns the first player in use whose link view names this
// vehicle. The vehicle keeps no pointer back to its remote controller, so each call pays for the
// scan.
GameEntity* VEH_GetRemoteController(Vehicle* vehicle) {
  if (!vehicle->ent) return nullptr;
  const int number = vehicle->ent->s.number;
  GameEntity* ents = G_GetEntities();
  for (int i = 0; i < MAX_GAME_CLIENTS; i++) {
    GameEntity* p = &ents[i];
    // The flag is tested before the link view is read: an entity number left there counts for
    // nothing without it.
    if (!p->inUse || !p->client || !(p->client->ps.moveFlags & G_PMF_REMOTE_CONTROL)) continue;
    if (G_GetPlayerLinkView(p)->remoteControlEntity == number) return p;
  }
  return nullptr;
}

// A remote controller takes precedence over whoever sits in the seat when a vehicle has both.
GameEntity* VEH_GetDriver(Vehicle* vehicle) {
  if (GameEntity* remote = VEH_GetRemoteController(vehicle)) return remote;
  return VEH_GetOccupant(vehicle);
}

// A failed check raises a drop error instead of returning false, which is why both callers ignore
// the result. Callers that expect an ordinary refusal, such as VEH_Use, must test the seat and the
// player's owner beforehand.
bool VEH_LinkCommonChecks(GameEntity* vehicle, GameEntity* player) {
  if (InVehicle(player)) Com_Error(ERR_DROP, "\x1fVEH_LinkCommonChecks: Player is already using a vehicle\n");
  if (EntHandle_GetEnt(&player->owner)) Com_Error(ERR_DROP, "\x1fVEH_LinkCommonChecks: Player already has an owner\n");
  if (Occupant(vehicle)) Com_Error(ERR_DROP, "\x1fVEH_LinkCommonChecks: Vehicle already has an owner\n");
  if (vehicle->vehicle->tagPlayer == -1) {
    Com_Error(ERR_DROP, "\x1fVEH_LinkCommonChecks: Trying to use vehicle without a bone [tag_player]\n");
  }
  // Comes after the checks, so a player who is refused keeps his turret.
  if (player->client) LeaveTurret(player);
  return true;
}

// Seats a player on tag_player: place him, link him, then record the ride in the owner handles,
// the player state and the link view. The player must have a client. VEH_UnlinkPlayer undoes this,
// so state added here usually needs a matching reset there.
void VEH_LinkPlayer(GameEntity* vehicle, GameEntity* player) {
  Vehicle* v = vehicle->vehicle;
  VEH_LinkCommonChecks(vehicle, player);
  Mat43 seat, ref;
  const bool hasSeat = G_GetEntityTagTransform(vehicle, scr_const.tag_player, seat);
  // The barrel gives the direction saved as the view angles; without that tag the seat's axes
  // stand in.
  if (!G_GetEntityTagTransform(vehicle, scr_const.tag_barrel, ref)) {
    for (int i = 0; i < 4; i++)
      for (int j = 0; j < 3; j++) ref[i][j] = seat[i][j];
  }
  float refAngles[3];
  Math_AxisToAngles(ref, refAngles);
  // Roll is dropped so that the saved view stays level.
  refAngles[2] = 0.0f;
  const uint32_t type = VEH_GetDef(v)->type;
  // For these three types the view is zeroed and the player is not teleported first; for the
  // others he is moved to the seat's origin, row 3 of the transform, before the link.
  if (type == VEH_TYPE_BOAT || type == VEH_TYPE_GROUND_6 || type == VEH_TYPE_STATIC_7) {
    const float zero[3] = {};
    SetClientViewAngle(player, zero);
  } else if (hasSeat) {
    G_TeleportPlayer(player, seat[3], true);
  }
  const float zero[3] = {};
  // Both offsets are zero, so the player sits exactly on the tag.
  if (!hasSeat || !G_EntityLinkToWithOffset(player, vehicle, scr_const.tag_player, zero, zero)) {
    Com_Error(ERR_DROP, "\x1fVEH_LinkPlayer: Cannot link to vehicle bone [tag_player]\n");
  }
  ClearTurretTarget(v, player);
  // A mode that was already set, for instance through VEH_SetControlMode, survives the mount.
  // Likewise VEH_UnlinkPlayer resets only VEH_DRIVE_PLAYER.
  if (v->driveState == VEH_DRIVE_NONE) v->driveState = VEH_DRIVE_PLAYER;
  SetOwners(vehicle, player);
  player->client->ps.eFlags |= static_cast<int32_t>(EF_IN_VEHICLE);
  // The client's camera and view find the ridden vehicle by the player state's used entity.
  player->client->ps.usedEntityNum = static_cast<int16_t>(vehicle->s.number);
  PlayerLinkView* view = G_GetPlayerLinkView(player);
  view->vehicleEntity = vehicle->s.number;
  if (type == VEH_TYPE_PHYSICS_DRIVE) {
    view->followTag = 1;
    view->optionA = 0;
  } else {
    view->optionA = 1;
  }
  PlayerViewClamp& c = view->clamp;
  // start must copy current before current is overwritten. With an old range of -60 to 60, start
  // becomes -60 to 60 while current and target become -180 to 180, a full turn on both axes.
  for (int i = 0; i < 2; i++) {
    c.target[i][0] = -180.0f;
    c.target[i][1] = 180.0f;
    c.start[i][0] = c.current[i][0];
    c.start[i][1] = c.current[i][1];
    c.current[i][0] = -180.0f;
    c.current[i][1] = 180.0f;
  }
  for (int i = 0; i < 3; i++) view->savedViewAngles[i] = refAngles[i];
  // The pushed player is the one argument of the notify below, so the push has to come first.
  Scr_PushEntity(player);
  Scr_NotifyEntity(vehicle, scr_const.vehicle_mount, 1);
}

// Takes the seat without linking, moving or turning the player, and without EF_IN_VEHICLE or a
// change of driveState. VEH_FLAG_UNLINKED_RIDER records this, so that VEH_UnlinkPlayer knows there
// is no link to undo.
void VEH_AttachPlayer(GameEntity* vehicle, GameEntity* player) {
  Vehicle* v = vehicle->vehicle;
  VEH_LinkCommonChecks(vehicle, player);
  vehicle->s.typeData[VEH_ES_FLAGS] |= VEH_FLAG_UNLINKED_RIDER;
  ClearTurretTarget(v, player);
  SetOwners(vehicle, player);
}

// Lets a rider out by one of two paths: an attached one only loses the flags and handles, a linked
// one is also unlinked, moved to an exit point and has his player state reset. Only the linked
// path notifies scripts.
void VEH_UnlinkPlayer(GameEntity* vehicle, GameEntity* player) {
  Vehicle* v = vehicle->vehicle;
  uint32_t& flags = vehicle->s.typeData[VEH_ES_FLAGS];
  // Only the attached player is let go: another one would clear the handles and leave the
  // attached player owned by the vehicle; the checks below refuse it. The vehicle is no longer
  // shown occupied.
  if ((flags & VEH_FLAG_UNLINKED_RIDER) && EntHandle_GetEnt(&player->owner) == vehicle) {
    flags &= ~VEH_FLAG_UNLINKED_RIDER;
    if (v->driveState == VEH_DRIVE_PLAYER) v->driveState = VEH_DRIVE_NONE;
    vehicle->s.eFlags &= ~VEH_IN_VEHICLE_FLAG;
    ClearOwners(vehicle, player);
    return;
  }
  GameEntity* owner = EntHandle_GetEnt(&player->owner);
  if (!owner) Com_Error(ERR_DROP, "\x1fVEH_UnlinkPlayer: Player doesn't have an owner\n");
  if (owner != vehicle) Com_Error(ERR_DROP, "\x1fVEH_UnlinkPlayer: Vehicle is not player's owner\n");
  if (!InVehicle(player)) Com_Error(ERR_DROP, "\x1fVEH_UnlinkPlayer: Player is not using a vehicle\n");
  // The link is broken before the teleport, so the player being moved is no longer tied to the
  // tag.
  G_EntityUnlink(player);
  float exit[3];
  Mat43 detach;
  if (G_GetEntityTagTransform(vehicle, scr_const.tag_detach, detach)) {
    for (int i = 0; i < 3; i++) exit[i] = detach[3][i];
  } else {
    // Without tag_detach the exit is the top of the vehicle's box: origin z 100, box centre 40 and
    // half height 40 give 180.
    for (int i = 0; i < 3; i++) exit[i] = vehicle->currentOrigin[i];
    exit[2] += v->boxCenter[2] + v->boxHalfSize[2];
  }
  if (v->driveState == VEH_DRIVE_PLAYER) v->driveState = VEH_DRIVE_NONE;
  PlayerState* ps = &player->client->ps;
  // Copied before the teleport, so the player gets out facing the way he looked, with roll
  // removed.
  const float view[3] = {ps->viewAngles[0], ps->viewAngles[1], 0.0f};
  G_TeleportPlayer(player, exit, true);
  SetClientViewAngle(player, view);
  // Only pitch is levelled; the vehicle keeps its yaw and roll.
  vehicle->currentAngles[0] = 0.0f;
  vehicle->s.eFlags &= ~VEH_IN_VEHICLE_FLAG;
  ClearOwners(vehicle, player);
  ps->eFlags &= ~static_cast<int32_t>(EF_IN_VEHICLE);
  PlayerLinkView* link = G_GetPlayerLinkView(player);
  link->fraction = 0.0f;
  link->vehicleEntity = ENTITYNUM_NONE;
  ps->usedEntityNum = ENTITYNUM_NONE;
  Scr_PushEntity(player);
  Scr_NotifyEntity(vehicle, scr_const.vehicle_dismount, 1);
}

// The use key toggles: a seated player gets out, anyone else gets in if the seat is free. An
// attached rider has an owner but not the in-vehicle flag, so his use is ignored and does not let
// him out.
void VEH_Use(GameEntity* vehicle, GameEntity* other, GameEntity*) {
  if (!other->client || !vehicle->vehicle) return;
  if (InVehicle(other)) {
    // Only the seated player gets out of this vehicle.
    if (EntHandle_GetEnt(&other->owner) == vehicle) VEH_UnlinkPlayer(vehicle, other);
    return;
  }
  // A second use of a taken seat in the same step, or by a player already owned by something,
  // is not a script's mistake: ignore it rather than end the level.
  if (Occupant(vehicle) || EntHandle_GetEnt(&other->owner)) return;
  VEH_LinkPlayer(vehicle, other);
}

bool VEH_CanPlayerUse(GameEntity* vehicle, GameEntity* player) {
  if (!player->client || InVehicle(player)) return false;
  if (player->client->ps.statusFlags & VEH_STATUS_NO_VEHICLE_USE) return false;
  if (EntHandle_GetEnt(&player->owner) || Occupant(vehicle)) return false;
  const Vehicle* v = vehicle->vehicle;
  // The vehicle must be almost at rest (a speed of 1.0 passes, 1.1 does not), have health left and
  // carry the occupied contents.
  return v && v->speed <= 1.0f && vehicle->health >= 1 && (vehicle->contents & VEH_OCCUPIED_CONTENTS);
}

// Returns the vehicle the player is already riding, not one he could enter; null when he is not
// linked to one or its contents lack the required bits.
GameEntity* VEH_GetUsableVehicle(GameEntity* player) {
  if (!InVehicle(player)) return nullptr;
  GameEntity* vehicle = EntHandle_GetEnt(&player->owner);
  if (!vehicle || !vehicle->vehicle || !(vehicle->contents & VEH_OCCUPIED_CONTENTS)) return nullptr;
  return vehicle;
}

bool VEH_DriverIsProtected(GameEntity* player) {
  if (!InVehicle(player)) return false;
  GameEntity* vehicle = EntHandle_GetEnt(&player->owner);
  return vehicle && VEH_ProtectsRiders(vehicle);
}

// Protection depends on the drive mode as well as the definition: a seated rider has none while
// the mode is anything but VEH_DRIVE_PLAYER.
bool VEH_ProtectsRiders(const GameEntity* vehicle) {
  const Vehicle* v = vehicle->vehicle;
  return v && v->driveState == VEH_DRIVE_PLAYER && VEH_GetDef(v)->protectDriver;
}

void VEH_StartRemoteControl(GameEntity* vehicle, GameEntity*) {
  VEH_SetControlMode(vehicle, VEH_DRIVE_PLAYER);
  VEH_SetIdle(vehicle, false);
}

void VEH_StopRemoteControl(GameEntity* vehicle, GameEntity*) {
  VEH_SetControlMode(vehicle, VEH_DRIVE_NONE);
  VEH_SetIdle(vehicle, true);
}

// viewToggle has three states: 0 released, 1 announced, 2 flipped. On the first frame of a press
// it goes from 0 to 1 and scripts are notified; on the next the flag flips and it becomes 2, where
// it stays while the button is held, so one press gives one flip. Release returns it to 0.
void VEH_UpdateViewToggle(Vehicle* v) {
  GameEntity* ent = v->ent;
  uint32_t& flags = ent->s.typeData[VEH_ES_FLAGS];
  const int mode = Dvar_GetInt(g_vehicleSettings[VEH_SETTING_VIEW_MODE]);
  if (mode == VEH_VIEW_FIRST_PERSON) {
    flags &= ~VEH_FLAG_THIRD_PERSON;
    v->viewToggle = 0;
    return;
  }
  if (mode == VEH_VIEW_THIRD_PERSON) {
    flags |= VEH_FLAG_THIRD_PERSON;
    v->viewToggle = 0;
    return;
  }
  // Runs before the button is read, so a press that lasted a single frame still flips the view.
  if (v->viewToggle == 1) {
    flags ^= VEH_FLAG_THIRD_PERSON;
    v->viewToggle = 2;
  }
  GameEntity* driver = VEH_GetDriver(v);
  const bool held = driver && driver->client && (driver->client->cmd.buttons & VEH_BUTTON_VIEW_TOGGLE);
  if (!held) {
    v->viewToggle = 0;
    return;
  }
  if (v->viewToggle == 0) {
    v->viewToggle = 1;
    // Names the view that is coming, not the present one, since the flag flips on the next call.
    Scr_NotifyEntity(ent, (flags & VEH_FLAG_THIRD_PERSON) ? scr_const.first_person : scr_const.third_person, 0);
  }
}

// Turns the stick from the view's frame into the vehicle's by way of world space. Only yaw is
// used, so looking up or down does not weaken the push. With view yaw 90, vehicle yaw 0 and stick
// (1, 0, 0), the world vector is (0, 1, 0) and the result is (0, 1, 0): left for the vehicle.
void VEH_RemapStick(const float* viewAngles, const float* vehicleAngles, const float* stick, float* out) {
  const float view[3] = {0.0f, viewAngles[1], 0.0f};
  const float veh[3] = {0.0f, vehicleAngles[1], 0.0f};
  float f[3], r[3], u[3], vf[3], vr[3], vu[3];
  Math_AngleVectors(view, f, r, u);
  Math_AngleVectors(veh, vf, vr, vu);
  float w[3];
  // Left is minus right.
  for (int i = 0; i < 3; i++) w[i] = stick[0] * f[i] - stick[1] * r[i] + stick[2] * u[i];
  out[0] = w[0] * vf[0] + w[1] * vf[1] + w[2] * vf[2];
  out[1] = -(w[0] * vr[0] + w[1] * vr[1] + w[2] * vr[2]);
  out[2] = w[0] * vu[0] + w[1] * vu[1] + w[2] * vu[2];
}

// The mode is stored as given, without a range check; an entity without a vehicle record is
// ignored.
void VEH_SetControlMode(GameEntity* vehicle, int mode) {
  if (vehicle->vehicle) vehicle->vehicle->driveState = static_cast<uint32_t>(mode);
}
int VEH_GetControlMode(const GameEntity* vehicle) {
  return vehicle->vehicle ? static_cast<int>(vehicle->vehicle->driveState) : 0;
}
// Idle has no field of its own: it is one bit of the clipmask, so code that assigns the whole
// mask, as VEH_SpawnVehicle does, also decides the idle state.
void VEH_SetIdle(GameEntity* vehicle, bool idle) {
  if (idle) {
    vehicle->clipmask |= VEH_IDLE_CLIP_BIT;
  } else {
    vehicle->clipmask &= ~VEH_IDLE_CLIP_BIT;
  }
}
bool VEH_IsIdle(const GameEntity* vehicle) { return (vehicle->clipmask & VEH_IDLE_CLIP_BIT) != 0; }
void VEH_SetPlayerContact(GameEntity* vehicle, uint32_t contact) {
  if (vehicle->vehicle) s_vehSeat.playerContact[VEH_SlotOf(vehicle->vehicle)] = contact;
}
uint32_t VEH_GetPlayerContact(const GameEntity* vehicle) {
  return vehicle->vehicle ? s_vehSeat.playerContact[VEH_SlotOf(vehicle->vehicle)] : 0;
}
