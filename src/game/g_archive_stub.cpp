#include <zlib.h>

#include <cstring>

#include "core/memory/mem_file.h"
#include "game/g_archive.h"

namespace {

void G_PutWord(uint8_t* header, int offset, uint32_t value) {
  for (int i = 0; i < 4; i++) header[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

void G_PutText(uint8_t* header, int offset, int size, const char* text) {
  strncpy(reinterpret_cast<char*>(header + offset), text ? text : "", static_cast<size_t>(size) - 1);
}

}  // namespace

// Not built yet: no game state is archived; the file holds only its opening segment.
void G_SaveGameStateArchive(MemFile*) {}

// Not built yet: the fields the server knows; the map, build and game-type texts stay empty.
void G_FillArchiveHeader(const char* text3, const char* text2, const char* text1, uint32_t mapChecksum,
                         uint32_t callerWord, uint32_t migrationCount, uint8_t* header, const MemFile* file) {
  memset(header, 0, G_ARCHIVE_HEADER_SIZE);
  const uint32_t used = static_cast<uint32_t>(file->size);
  G_PutWord(header, 0, G_ARCHIVE_VERSION);
  G_PutWord(header, 4, mapChecksum);
  G_PutWord(header, 8, static_cast<uint32_t>(adler32(adler32(0, nullptr, 0), file->buffer, used)));
  G_PutWord(header, 12, migrationCount);
  G_PutText(header, 572, 64, text1);
  G_PutText(header, 636, 256, text2);
  G_PutText(header, 892, 64, text3);
  G_PutWord(header, 956, callerWord);
  G_PutWord(header, 996, used);
}

void G_SaveCoopModeState(int) {}
