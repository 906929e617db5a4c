#pragma once
// The back-end that assembles files from the chunk files their manifests list.

class DB_FileSysInterface;

// Not built yet: a back-end on top of the lower one.
DB_FileSysInterface* ManifestFS_Create(DB_FileSysInterface* lower);
