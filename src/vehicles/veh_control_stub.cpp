/*
 * Keeps a drive mode, an idle flag and a contact value per entity number in one static table,
 * which the setters write and the getters read back.
 */
#include "vehicles/veh_control.h"

#include "game/g_records.h"

// Not built yet: no seat is checked or freed; modes and flags are only remembered.
namespace {
struct VehControlStub {
  uint8_t mode[MAX_GENTITIES];
  uint8_t idle[MAX_GENTITIES];
  uint32_t contact[MAX_GENTITIES];
};
// Static storage starts zeroed, so before any set call an entity reads mode 0, not idle and
// contact 0. Entries are keyed by entity number and keep their value until overwritten.
VehControlStub s_vehControl;
}  // namespace

bool VEH_LinkCommonChecks(GameEntity*, GameEntity*) { return true; }
void VEH_UnlinkPlayer(GameEntity*, GameEntity*) {}
// The mode is kept in one byte, so only 0..255 reads back unchanged: 256 would return as 0.
void VEH_SetControlMode(GameEntity* v, int mode) { s_vehControl.mode[v->s.number % MAX_GENTITIES] = static_cast<uint8_t>(mode); }
int VEH_GetControlMode(const GameEntity* v) { return s_vehControl.mode[v->s.number % MAX_GENTITIES]; }
void VEH_SetIdle(GameEntity* v, bool idle) { s_vehControl.idle[v->s.number % MAX_GENTITIES] = idle ? 1 : 0; }
bool VEH_IsIdle(const GameEntity* v) { return s_vehControl.idle[v->s.number % MAX_GENTITIES] != 0; }
void VEH_SetPlayerContact(GameEntity* v, uint32_t c) { s_vehControl.contact[v->s.number % MAX_GENTITIES] = c; }
uint32_t VEH_GetPlayerContact(const GameEntity* v) { return s_vehControl.contact[v->s.number % MAX_GENTITIES]; }
