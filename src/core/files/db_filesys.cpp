/*
 * Chooses the back-end in layers: local disk by default, HTTP instead when a server name is set,
 * then the manifest one wrapped around whichever was chosen.
 */
#include "core/files/db_filesys.h"

#include "core/config/dvar.h"
#include "core/files/diskfs.h"
#include "core/files/http_net_fs.h"
#include "core/files/manifest_fs.h"

// Null until DB_InitFileSys has run.
DB_FileSysInterface* DB_ActiveFileSys;

void DB_InitFileSys() {
  DB_ActiveFileSys = DiskFS_Get();
  const Dvar* server = Dvar_RegisterString(DB_DVAR_HTTP_FS_SERVER, "", "", 0);
  const Dvar* manifest = Dvar_RegisterBool(DB_DVAR_MANIFEST_FS, "", false, 0);
  const char* serverName = Dvar_GetString(server);
  if (serverName[0]) DB_ActiveFileSys = HttpNetFS_Create(serverName);
  if (Dvar_GetBool(manifest)) DB_ActiveFileSys = ManifestFS_Create(DB_ActiveFileSys);
}
