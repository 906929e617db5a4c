#include "cgame/cg_event_services.h"
#include "cgame/cg_turret_sounds.h"

// Not built yet: the script mover linked to the local player's turret is not moved.
void CG_UpdateTurretLinkedEntity(int, const PlayerState*, ClientEntity*, ClientEntity*) {}

// Not built yet: the rumble is only reported (value: its scale).
void CG_PlayRumbleScaled(int, const char* rumble, float scale) {
  CgEventOutput out{};
  out.kind = CG_OUT_STEP;
  out.entityNum = -1;
  out.name = rumble;
  out.value = scale;
  CG_ReportEventOutput(out);
}
