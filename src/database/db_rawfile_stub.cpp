/*
 * Serves raw files from loose files on disk, one at a time, without zones or zlib. It defines
 * functions that db_rawfile.cpp defines too, so a program can link only one of the two. The record
 * DB_FindRawFile returns lives in s_dbRawStub, and the next call frees its text.
 */
#include "database/db_rawfile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/platform/com_error.h"
#include "core/platform/sys_paths.h"
#include "platform/file.h"

static constexpr const char* DB_STUB_GAME_FOLDER = "main";

// Not built yet: one loose file at a time stands in for the zones' raw files.
static struct {
  RawFile rawfile;
  char name[SYS_PATH_SIZE];
  char* text;
} s_dbRawStub;

// Returns malloc'd, zero-terminated text that the caller owns, or null if the file cannot be
// opened or sized; len becomes the bytes really read.
static char* DB_StubReadLoose(const char* path, uint32_t* len) {
  PlatFile* file = Plat_FileOpen(path, "rb");
  if (!file) return nullptr;
  const int64_t size = Plat_FileLength(file);
  char* text = nullptr;
  if (size >= 0 && size <= 0x7FFFFFFE) text = static_cast<char*>(malloc(static_cast<size_t>(size) + 1));
  if (text) {
    *len = static_cast<uint32_t>(Plat_FileRead(file, text, static_cast<size_t>(size)));
    text[*len] = 0;
  }
  Plat_FileClose(file, false);
  return text;
}

const RawFile* DB_FindRawFile(const char* name) {
  free(s_dbRawStub.text);
  s_dbRawStub.text = nullptr;
  // Runs after the free, so a refused name also ends the previous record.
  if (!name || !name[0] || name[0] == '/' || strstr(name, "..") || strlen(name) >= SYS_PATH_SIZE) return nullptr;
  uint32_t len = 0;
  char path[SYS_PATH_SIZE * 2];
  snprintf(path, sizeof(path), "%s/%s", DB_STUB_GAME_FOLDER, name);
  s_dbRawStub.text = DB_StubReadLoose(path, &len);
  // The folder beside the executable is tried only when the current folder had no readable file.
  if (!s_dbRawStub.text && Sys_GetExeDirectory()[0]) {
    snprintf(path, sizeof(path), "%s/game/%s/%s", Sys_GetExeDirectory(), DB_STUB_GAME_FOLDER, name);
    s_dbRawStub.text = DB_StubReadLoose(path, &len);
  }
  if (!s_dbRawStub.text) return nullptr;
  snprintf(s_dbRawStub.name, sizeof(s_dbRawStub.name), "%s", name);
  s_dbRawStub.rawfile = {s_dbRawStub.name, 0, len, s_dbRawStub.text};
  return &s_dbRawStub.rawfile;
}

int DB_GetRawFileBufferSize(const RawFile* rawfile) { return static_cast<int>(rawfile->len) + 1; }

// The text is already plain, so this copies len bytes and adds the zero that the size check made
// room for.
void DB_InflateRawFile(const RawFile* rawfile, char* buffer, int size) {
  if (static_cast<int64_t>(rawfile->len) + 1 > size) {
    Com_Error(ERR_DROP, "\x1frawfile '%s' exceeded max size for len %d", rawfile->name,
              static_cast<int>(rawfile->len) + 1);
  }
  memcpy(buffer, rawfile->buffer, rawfile->len);
  buffer[rawfile->len] = 0;
}
