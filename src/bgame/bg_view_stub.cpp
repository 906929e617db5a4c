#include "bgame/bg_view.h"

#include <cmath>

#include "bgame/bg_pmove_local.h"

// Not built yet: the angles of the command, wrapped to [-180, 180).
void PM_UpdateViewAngles(PlayerMoveState*, PlayerState* ps, float, const UserCmd* cmd, uint8_t) {
  if (ps->pm_type == PM_TYPE_FROZEN) return;
  for (int i = 0; i < 3; ++i) {
    ps->viewAngles[i] =
        BG_WrapAngle(static_cast<float>(cmd->angles[i]) * (360.0f / 65536.0f) + ps->deltaAngles[i]);
  }
}
