#include "cgame/cg_restart_archive.h"

#include "cgame/entities/cg_vehicle_effects.h"
#include "cgame/glass/cg_glass.h"
#include "cgame/hud/cg_owner_draw.h"
#include "cgame/view/cg_aim_assist.h"
#include "core/memory/mem_file.h"
#include "fx/fx_archive.h"
#include "physics/phys_step.h"
#include "render/resources/r_fog_settings.h"
#include "render/resources/r_occlusion.h"
#include "render/resources/r_sun_flare.h"
#include "vehicles/veh_client.h"

void CG_ArchiveStateForRestart(int localClient, MemFile* file) {
  const bool writing = MemFile_IsWriting(file);
  // The glass and effect bodies are written and made again while no physics step moves them.
  Phys_FlushWorkerJobs();
  CG_ArchiveHudState(localClient, file);
  AimAssist_ArchiveState(localClient, file);
  // The query slots, then the sun's state that holds the reserved one.
  R_ArchiveOcclusionQueries(file);
  R_ArchiveSunFlare(file);
  // The restore lands on effects that kept running through the restart: their bodies go first,
  // so that the saved ones are the only ones.
  if (!writing) FX_ClearStateForRestore(localClient);
  FX_ArchiveState(localClient, file);
  Glass_ArchiveState(file);
  R_ArchiveFogSettings(file);
  CG_ArchiveVehicleEffectRecords(file);
  VEH_ClientArchive(file);
}
