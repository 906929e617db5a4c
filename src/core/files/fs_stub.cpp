/*
 * Reads whole files into memory and writes files through numbered handles kept in one static
 * table. Names first pass FS_StubBuildPath, which refuses them or joins them to their folder
 * before a Plat_ call touches the disk. A writer gets its handle from FS_FOpenFileWriteToDir,
 * writes through it and closes it; a short write is remembered in the table and turns the result
 * of the synced close to false.
 */
#include "core/files/fs.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/file.h"

// Not built yet: reads search "players2" then the current folder; writes stay below it.
static const char* const s_fsStubReadFolders[] = {"players2", ""};

struct FsStubHandle {
  PlatFile* file;
  bool writeFailed;
};

// Slot 0 stays unused, since handle 0 tells the caller that opening failed.
static FsStubHandle s_fsStub[FS_MAX_HANDLES + 1];

// The half-length limit lets folder, slash and name fit together: with a MAX_OSPATH of 256 each
// part has at most 127 characters, and 127 + 1 + 127 leaves one for the terminator.
static bool FS_StubIsRefused(const char* name) {
  return !name || !name[0] || name[0] == '/' || name[0] == '\\' || strstr(name, "..") ||
         strstr(name, "::") || strlen(name) >= MAX_OSPATH / 2;
}

static bool FS_StubBuildPath(const char* dir, const char* name, char* out) {
  if (FS_StubIsRefused(name) || (dir[0] && FS_StubIsRefused(dir))) {
    return false;
  }
  snprintf(out, MAX_OSPATH, "%s%s%s", dir, dir[0] ? "/" : "", name);
  return true;
}

// A null buffer asks for the length alone; otherwise the caller gets a malloc'd, zero-terminated
// copy to release with FS_FreeFile.
int FS_ReadFile(const char* qpath, void** buffer) {
  char path[MAX_OSPATH];
  for (const char* dir : s_fsStubReadFolders) {
    if (!FS_StubBuildPath(dir, qpath, path)) {
      return -1;
    }
    PlatFile* f = Plat_FileOpen(path, "rb");
    if (!f) {
      continue;
    }
    const int64_t len = Plat_FileLength(f);
    // Keeps the length plus its terminator within the range of an int.
    if (len < 0 || len > 0x7FFFFFFE) {
      Plat_FileClose(f, false);
      return -1;
    }
    size_t got = static_cast<size_t>(len);
    if (buffer) {
      char* data = static_cast<char*>(malloc(static_cast<size_t>(len) + 1));
      if (!data) {
        Plat_FileClose(f, false);
        return -1;
      }
      got = Plat_FileRead(f, data, static_cast<size_t>(len));
      data[got] = '\0';
      *buffer = data;
    }
    Plat_FileClose(f, false);
    return static_cast<int>(got);
  }
  if (buffer) {
    *buffer = nullptr;
  }
  return -1;
}

void FS_FreeFile(void* buffer) { free(buffer); }

int FS_FOpenFileWriteToDir(const char* filename, const char* dir) {
  char path[MAX_OSPATH];
  if (!FS_StubBuildPath(dir, filename, path)) {
    return 0;
  }
  if (dir[0]) {
    Plat_CreateDirectory(dir);
  }
  for (int h = 1; h <= FS_MAX_HANDLES; h++) {
    if (!s_fsStub[h].file) {
      // Opened only once a slot is free: "wb" empties an existing file, which must not happen when
      // no handle can be given out.
      PlatFile* f = Plat_FileOpen(path, "wb");
      if (!f) {
        return 0;
      }
      s_fsStub[h] = {f, false};
      return h;
    }
  }
  return 0;
}

static FsStubHandle* FS_StubHandle(int h) {
  if (h < 1 || h > FS_MAX_HANDLES || !s_fsStub[h].file) {
    return nullptr;
  }
  return &s_fsStub[h];
}

int FS_WriteToHandle(const void* buffer, int len, int h) {
  FsStubHandle* handle = FS_StubHandle(h);
  if (!handle) {
    return -1;
  }
  const size_t wrote = Plat_FileWrite(handle->file, buffer, static_cast<size_t>(len));
  if (wrote != static_cast<size_t>(len)) {
    handle->writeFailed = true;
    return 0;
  }
  return len;
}

// Text past 4095 characters is cut.
void FS_Printf(int h, const char* fmt, ...) {
  char text[4096];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(text, sizeof(text), fmt, ap);
  va_end(ap);
  FS_WriteToHandle(text, static_cast<int>(strlen(text)), h);
}

static bool FS_StubClose(int h, bool sync) {
  FsStubHandle* handle = FS_StubHandle(h);
  if (!handle) {
    return false;
  }
  // The close stands first in the condition, so the file is closed even when an earlier write
  // failed.
  const bool ok = Plat_FileClose(handle->file, sync) && !handle->writeFailed;
  *handle = {};
  return ok;
}

void FS_CloseHandle(int h) { FS_StubClose(h, false); }

bool FS_CloseHandleSynced(int h) { return FS_StubClose(h, true); }

bool FS_RenameInDir(const char* from, const char* to, const char* dir) {
  char fromPath[MAX_OSPATH];
  char toPath[MAX_OSPATH];
  if (!FS_StubBuildPath(dir, from, fromPath) || !FS_StubBuildPath(dir, to, toPath)) {
    return false;
  }
  return Plat_FileRename(fromPath, toPath);
}

bool FS_DeleteInGameFolder(const char* filename, const char* dir) {
  char path[MAX_OSPATH];
  if (!FS_StubBuildPath(dir, filename, path)) {
    return false;
  }
  return Plat_FileRemove(path);
}
