#include "core/files/manifest_fs.h"

// Not built yet: files are read whole from the lower back-end.
DB_FileSysInterface* ManifestFS_Create(DB_FileSysInterface* lower) { return lower; }
