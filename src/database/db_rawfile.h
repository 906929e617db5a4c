#pragma once
// Raw-file assets: small text files carried in the zones, read by name.

#include <cstdint>

// The raw-file header as the zones store it; compressedLen 0 means the text is stored as is.
struct RawFile {
  const char* name;
  uint32_t compressedLen;
  uint32_t len;
  const char* buffer;
};

// Not built yet: the raw file of that name, or null when only a default exists (until zones load, the loose file in the game folder "main" of the current folder, else of the staged game beside the executable, stands in; the record lasts until the next lookup).
const RawFile* DB_FindRawFile(const char* name);
// Not built yet: the buffer size its text needs (length + 1).
int DB_GetRawFileBufferSize(const RawFile* rawfile);
// Not built yet: the text into the buffer with a terminating zero; a buffer too small is a level-1 error.
void DB_InflateRawFile(const RawFile* rawfile, char* buffer, int size);
