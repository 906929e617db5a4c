#include "cgame/cg_frame_systems.h"

#include <cmath>
#include <cstring>

#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapons.h"
#include "cgame/cg_active_frame.h"
#include "cgame/entities/cg_events.h"
#include "cgame/entities/cg_scriptable.h"
#include "cgame/hud/cg_hud_sets.h"
#include "cgame/hud/cg_motion_tracker.h"
#include "cgame/predict/cg_predict.h"
#include "client/cl_cgame.h"
#include "client/cl_local.h"
#include "core/math/math_quat.h"
#include "game/g_snapshot_parts.h"
#include "render/frontend/r_cell_ents.h"
#include "render/frontend/r_scene.h"


// Not built yet: the frame's other systems do nothing.
void CG_CopyPredictedViewParms(int) {}
void CG_UpdatePlayerEntity(int) {}
void CG_UpdateWeaponFireTimers(int) {}
void CG_UpdatePlayerAnimClass(int) {}
void CG_UpdateDestructibles(int, int32_t) {}
void CG_UpdateScriptedModels(int) {}
void CG_CalcWeaponFlashPosition(int) {}
void CG_UpdateViewLimits(int) {}
// Not built yet: no player-card media are streamed.
void CG_TouchPlayerCardMedia(int) {}
