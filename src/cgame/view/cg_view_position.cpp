/*
 * Gives the point an entity sees from: its interpolated origin raised by a stance height, or the
 * finished view origin when it is the player being followed.
 */
#include "bgame/bg_pmove.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_globals.h"
#include "cgame/view/cg_view_helpers.h"

namespace {
constexpr int kPlayerEntities = 42;
constexpr uint32_t kStatusFollowing = 0x4000;
constexpr uint32_t kStatusFollowingOther = 0x8000;
}  // namespace

void CG_GetEntityViewPosition(int localClientNum, int entityNum, float* outPosition) {
  // Following that player, the first local client sees from where its own view is.
  const PlayerState& ps = cgameGlob[0].localPredictedState;
  // Returns before any stance height is added, because this is already a view origin and not a
  // body's origin.
  if ((ps.statusFlags & (kStatusFollowing | kStatusFollowingOther)) && ps.clientNum == entityNum) {
    const float* view = CG_GetActiveFrameState(0)->scene.viewOrigin;
    for (int i = 0; i < 3; i++) outPosition[i] = view[i];
    return;
  }
  const ClientEntity* cent = CG_GetClientEntity(localClientNum, entityNum);
  for (int i = 0; i < 3; i++) outPosition[i] = cent ? cent->lerpOrigin[i] : 0.0f;
  // A missing entity yields (0, 0, 0); numbers from 42 up keep their bare origin.
  if (!cent || entityNum < 0 || entityNum >= kPlayerEntities) return;
  const int32_t flags = cent->currentState.eFlags;
  // Prone wins when both stance flags are set.
  outPosition[2] += static_cast<float>((flags & EF_PRONE)       ? PM_VIEWHEIGHT_PRONE
                                       : (flags & EF_CROUCHING) ? PM_VIEWHEIGHT_CROUCH
                                                                : PM_VIEWHEIGHT_STAND);
}
