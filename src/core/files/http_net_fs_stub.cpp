#include "core/files/http_net_fs.h"

#include "core/files/diskfs.h"

// Not built yet: files stay on the local disk.
DB_FileSysInterface* HttpNetFS_Create(const char*) { return DiskFS_Get(); }
