#pragma once
// The back-end that fetches files from an HTTP file server.

class DB_FileSysInterface;

// Not built yet: a back-end reading from the named server.
DB_FileSysInterface* HttpNetFS_Create(const char* serverName);
