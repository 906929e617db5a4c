#include "cgame/cg_active_frame.h"

#include "cgame/cg_events.h"
#include "cgame/cg_media.h"
#include "client/cl_cgame.h"
#include "client/cl_local.h"
#include "database/db_stream.h"

// Not built yet: nothing is drawn; the user commands select the weapon the newest snapshot
// holds, so that the server keeps it raised (the client game's weapon selection is not built),
// the event entities of a new snapshot are handled, and the HUD materials are used for texture
// streaming (there is no virtual lobby yet), whose frame ends with the client game's.
int CG_RunActiveFrame(int localClientNum, int32_t, int, int, int, int, int) {
  const PlayerState& ps = g_clSnap[localClientNum].snap.ps;
  CL_SetWeapons(localClientNum, ps.weapon, ps.offHandWeapon, 0);
  CG_CheckSnapshotEvents(localClientNum);
  CG_TouchHudMaterials();
  DB_StreamEndFrame(false);
  return 0;
}
