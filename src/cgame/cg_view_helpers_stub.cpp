#include "cgame/cg_view_helpers.h"

#include "cgame/cg_globals.h"
#include "core/math/math_angles.h"

namespace {
constexpr float kStandingViewHeight = 60.0f;
constexpr int kPlayerEntities = 42;
}  // namespace

// Not built yet: a player's eye at its standing height above its origin.
void CG_GetEntityViewPosition(int localClientNum, int entityNum, float* outPosition) {
  const ClientEntity* cent = CG_GetClientEntity(localClientNum, entityNum);
  for (int i = 0; i < 3; i++) outPosition[i] = cent ? cent->lerpOrigin[i] : 0.0f;
  if (cent && entityNum < kPlayerEntities) outPosition[2] += kStandingViewHeight;
}
