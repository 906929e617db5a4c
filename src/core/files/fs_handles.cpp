/*
 * Opens, reads, writes and closes disk files, mostly through small integer handles that index
 * g_fs.handles. An open finds a free slot in the range of its kind, opens the file and then stores
 * it with FS_TakeHandle; a null file marks a slot as free, and handle 0 means no file. Game reads
 * walk the search paths and take the first file that opens with a usable length, while writes,
 * deletes and renames go below the home path. Whole-file helpers build on these calls and clean up
 * after a failed write.
 */
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "core/config/dvar.h"
#include "core/files/fs.h"
#include "core/files/fs_local.h"
#include "core/memory/hunk.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"
#include "core/text/q_string.h"
#include "platform/file.h"
#include "platform/fs_disk.h"

constexpr int FS_OOM_C_HEAP = 3;
// One below the largest int, so a length plus one for a terminator still fits an int.
constexpr int FS_MAX_FILE_LENGTH = 0x7FFFFFFE;

// ---- operating-system files ----

PlatStdFile* FS_OsOpenRead(const char* ospath) { return Plat_StdOpen(ospath, "rb"); }
PlatStdFile* FS_OsOpenWrite(const char* ospath) { return Plat_StdOpen(ospath, "wb"); }
PlatStdFile* FS_OsOpenAppend(const char* ospath) { return Plat_StdOpen(ospath, "ab"); }
// Linux has no text mode: text appends are byte appends.
PlatStdFile* FS_OsOpenAppendText(const char* ospath) { return Plat_StdOpen(ospath, "a"); }
// "r+" needs an existing file and keeps its contents, whereas "w+" below creates the file or
// empties it.
PlatStdFile* FS_OsOpenReadWrite(const char* ospath) { return Plat_StdOpen(ospath, "r+b"); }
PlatStdFile* FS_OsOpenWriteRead(const char* ospath) { return Plat_StdOpen(ospath, "w+b"); }

void FS_OsClose(PlatStdFile* file) { Plat_StdClose(file, false); }

int FS_OsRead(void* buffer, int len, PlatStdFile* file) {
  // A negative length would turn into a huge size_t in the cast below.
  if (len <= 0) return 0;
  return static_cast<int>(Plat_StdRead(file, buffer, static_cast<size_t>(len)));
}

int FS_OsWrite(const void* buffer, int len, PlatStdFile* file) {
  if (len <= 0) return 0;
  return static_cast<int>(Plat_StdWrite(file, buffer, static_cast<size_t>(len)));
}

int FS_OsSeek(PlatStdFile* file, int offset, int origin) {
  switch (origin) {
    case FS_SEEK_CUR: return Plat_StdSeek(file, offset, PLAT_SEEK_CUR);
    case FS_SEEK_END: return Plat_StdSeek(file, offset, PLAT_SEEK_END);
    case FS_SEEK_SET: return Plat_StdSeek(file, offset, PLAT_SEEK_SET);
    // An unknown origin moves nothing and still returns 0.
    default: return 0;
  }
}

// A file too long for the callers' int lengths cannot be told either.
int FS_OsFileLength(PlatStdFile* file) {
  const int64_t length = Plat_StdLength(file);
  if (length < 0 || length > FS_MAX_FILE_LENGTH) return -1;
  return static_cast<int>(length);
}

uint64_t FS_OsGetFileTime(const char* ospath) { return Plat_GetFileWriteTime(ospath); }

// ---- the handle table ----

static void FS_HandleRange(int kind, int* first, int* last) {
  switch (kind) {
    case FS_KIND_GENERAL: *first = FS_GENERAL_FIRST; *last = FS_GENERAL_LAST; return;
    case FS_KIND_1: *first = FS_KIND1_FIRST; *last = FS_KIND1_LAST; return;
    case FS_KIND_RENDER: *first = *last = FS_SLOT_RENDER; return;
    case FS_KIND_SERVER: *first = *last = FS_SLOT_SERVER; return;
    // A kind without a case of its own shares slot 63, so one such file can be open at a time.
    default: *first = *last = FS_SLOT_OTHER; return;
  }
}

// Finds a free slot but does not reserve it: until FS_TakeHandle stores the file, a second call
// would return the same number. A full general range raises an error, while the other kinds just
// get 0, which callers treat as a failed open.
int FS_HandleForFile(int kind) {
  int first;
  int last;
  FS_HandleRange(kind, &first, &last);
  for (int h = first; h <= last; h++) {
    if (!g_fs.handles[h].file) return h;
  }
  if (kind == FS_KIND_GENERAL) Com_Error(ERR_DROP, "\x1f" "FS_HandleForFile: none free");
  return 0;
}

int FS_KindForThread() {
  if (Sys_IsMainThread()) return FS_KIND_GENERAL;
  if (Sys_IsDatabaseThread()) return FS_KIND_DATABASE;
  if (Sys_IsRenderThread()) return FS_KIND_RENDER;
  if (Sys_IsServerThread()) return FS_KIND_SERVER;
  return FS_KIND_OTHER;
}

// Turns a handle into its slot, or null for 0, a number out of range or a closed handle. This lets
// reads answer 0 and writes -1 on a stale handle instead of touching a null file.
static FsHandle* FS_UsedHandle(int h) {
  if (h < 1 || h > FS_MAX_HANDLES || !g_fs.handles[h].file) return nullptr;
  return &g_fs.handles[h];
}

static void FS_TakeHandle(int h, PlatStdFile* file, const char* name) {
  FsHandle* slot = &g_fs.handles[h];
  slot->file = file;
  slot->flushAfterWrite = 0;
  slot->writeFailed = false;
  I_strncpy(slot->name, name, sizeof(slot->name));
}

static bool FS_CloseSlot(int h, bool sync) {
  if (h < 1 || h > FS_MAX_HANDLES) return false;
  FsHandle* slot = &g_fs.handles[h];
  bool ok = false;
  // The close stands before the writeFailed test so that the file is closed even after a failed
  // write. The slot is then cleared whatever the result, so a handle is never closed twice.
  if (slot->file) ok = Plat_StdClose(slot->file, sync) && !slot->writeFailed;
  *slot = {};
  return ok;
}

void FS_CloseHandle(int h) { FS_CloseSlot(h, false); }
void FS_FCloseFile(int h) { FS_CloseSlot(h, false); }
// The result is false for a failed close, for an earlier failed write and for a handle that was
// not open.
bool FS_CloseHandleSynced(int h) { return FS_CloseSlot(h, true); }

void FS_CloseAllHandles() {
  for (int h = 1; h <= FS_MAX_HANDLES; h++) FS_CloseSlot(h, false);
}

// ---- reading ----

static int FS_FileExistsInSearchPaths(const char* name) {
  char ospath[MAX_OSPATH];
  // The answer is 1 or -1, not a length, and no handle is used up.
  for (const FsSearchPath* search = g_fs.searchPaths; search; search = search->next) {
    if (FS_SkipsSearchPath(search)) continue;
    if (!FS_TryBuildOSPath(search->dir->path, search->dir->gamedir, name, ospath)) continue;
    if (Plat_PathExistsNoCase(ospath)) return 1;
  }
  return -1;
}

static void FS_CopyFromCdPath(const FsSearchPath* search, const char* name, const char* ospath) {
  if (!Dvar_GetBool(g_fs.copyFiles)) return;
  // Just files found below the CD path are copied; they land in the same game folder below the
  // base path.
  if (I_stricmp(search->dir->path, Dvar_GetString(g_fs.cdpath))) return;
  char target[MAX_OSPATH];
  if (!FS_TryBuildOSPath(Dvar_GetString(g_fs.basepath), search->dir->gamedir, name, target)) {
    return;
  }
  FS_CopyFile(ospath, target);
}

// Opens a file from the first search path that has it and returns its length. The handle is set to
// 0 before anything can fail, so callers can test it; a length of 0 is a valid empty file. With a
// null file pointer it merely tests for existence and returns 1 or -1.
int FS_FOpenFileReadForThread(const char* filename, int* file, int kind) {
  char name[MAX_OSPATH];
  if (file) *file = 0;
  if (!FS_SanitizeGamePath(filename, name)) return -1;
  if (!file) return FS_FileExistsInSearchPaths(name);
  const int h = FS_HandleForFile(kind);
  if (!h) return -1;
  char ospath[MAX_OSPATH];
  for (const FsSearchPath* search = g_fs.searchPaths; search; search = search->next) {
    if (FS_SkipsSearchPath(search)) continue;
    // A path too long for the disk is refused like a bad name: the name is outside input.
    if (!FS_TryBuildOSPath(search->dir->path, search->dir->gamedir, name, ospath)) continue;
    PlatStdFile* f = FS_OsOpenRead(ospath);
    if (!f) continue;
    const int length = FS_OsFileLength(f);
    // A file whose length cannot be told counts as absent here, and the search goes on with the
    // next path.
    if (length < 0) {
      FS_OsClose(f);
      continue;
    }
    FS_TakeHandle(h, f, name);
    *file = h;
    // The copy opens the file anew, so the read position of f stays at the start.
    FS_CopyFromCdPath(search, name, ospath);
    return length;
  }
  return -1;
}

int FS_OpenForRead(const char* filename, int* file) {
  return FS_FOpenFileReadForThread(filename, file, FS_KIND_GENERAL);
}

int FS_Read(void* buffer, int len, int h) {
  FsHandle* slot = FS_UsedHandle(h);
  if (!slot || len <= 0) return 0;
  return FS_OsRead(buffer, len, slot->file);
}

int FS_Seek(int h, int offset, int origin) {
  FsHandle* slot = FS_UsedHandle(h);
  if (!slot) return 0;
  return FS_OsSeek(slot->file, offset, origin);
}

int FS_GetHandleFileLength(int h) {
  FsHandle* slot = FS_UsedHandle(h);
  return slot ? FS_OsFileLength(slot->file) : -1;
}

// Loads a whole file into temporary hunk memory, to be given back with FS_FreeFile. Without a
// buffer it returns the length alone. The extra byte holds a terminator, so text can be used as a
// string and an empty file gives "".
int FS_ReadFile(const char* qpath, void** buffer) {
  if (!qpath || !qpath[0]) Com_Error(ERR_FATAL, "\x1f" "FS_ReadFile with empty name\n");
  if (buffer) *buffer = nullptr;
  int h;
  const int length = FS_FOpenFileReadForThread(qpath, &h, FS_KIND_GENERAL);
  if (!h) return -1;
  if (!buffer) {
    FS_CloseHandle(h);
    return length;
  }
  char* data = static_cast<char*>(Hunk_AllocateTempMemory(static_cast<size_t>(length) + 1));
  // A file that shrank since its length was told gives what is left of it.
  const int got = FS_Read(data, length, h);
  // Terminated at what was read, not at length: if 10 bytes were told and 6 came, data[6] is 0 and
  // 6 is returned.
  data[got] = 0;
  FS_CloseHandle(h);
  *buffer = data;
  return got;
}

void FS_FreeFile(void* buffer) {
  if (buffer) Hunk_FreeTempMemory(buffer);
}

// ---- writing ----

// Without a home path (the file system not started) nothing is written: the path would
// begin at the disk's root.
static bool FS_HomeOSPath(const char* filename, const char* dir, char* ospath) {
  const char* home = Dvar_GetString(g_fs.homepath);
  if (!filename || !filename[0] || !home[0]) return false;
  if (!FS_TryBuildOSPath(home, dir, filename, ospath)) return false;
  // The finished path is tested, so a ".." in the home path or in dir is refused as well as one in
  // filename.
  return !FS_IsRefusedOSPath(ospath);
}

// The slot is taken before the open: a full range must not have created or cut the file.
static int FS_OpenForWrite(const char* filename, const char* dir, int kind,
                           PlatStdFile* (*open)(const char*)) {
  char ospath[MAX_OSPATH];
  if (!FS_HomeOSPath(filename, dir, ospath)) return 0;
  const int h = FS_HandleForFile(kind);
  if (!h) return 0;
  // Opening creates a file but not its folders, so these must come first.
  FS_CreateDirectories(ospath);
  PlatStdFile* f = open(ospath);
  if (!f) return 0;
  FS_TakeHandle(h, f, filename);
  return h;
}

int FS_FOpenFileWriteToDirForThread(const char* filename, const char* dir, int kind) {
  return FS_OpenForWrite(filename, dir, kind, FS_OsOpenWrite);
}

int FS_FOpenFileWriteToDir(const char* filename, const char* dir) {
  return FS_FOpenFileWriteToDirForThread(filename, dir, FS_KIND_GENERAL);
}

int FS_FOpenFileAppend(const char* filename, bool raw) {
  // The slot comes from the calling thread's range, unlike FS_FOpenFileWriteToDir, which takes a
  // general one.
  return FS_OpenForWrite(filename, g_fs.gamedir, FS_KindForThread(),
                         raw ? FS_OsOpenAppend : FS_OsOpenAppendText);
}

int FS_FOpenFileReadWrite(const char* filename, bool truncate) {
  return FS_OpenForWrite(filename, g_fs.gamedir, FS_KindForThread(),
                         truncate ? FS_OsOpenWriteRead : FS_OsOpenReadWrite);
}

// Opens by mode number: 0 reads, 1 writes a new file, 2 and 3 append text, 4 appends bytes, 5
// reads and writes an existing file, 6 does so after emptying it. Mode 0 returns the length, or 1
// for an existence test without f; the other modes return 0 on success. Failure is -1 in all of
// them.
int FSH_FOpenFile(const char* qpath, int* f, int mode) {
  int h = 0;
  switch (mode) {
    case 0: return FS_FOpenFileReadForThread(qpath, f, FS_KIND_GENERAL);
    case 1: h = FS_FOpenFileWriteToDir(qpath, g_fs.gamedir); break;
    case 2:
    case 3: h = FS_FOpenFileAppend(qpath, false); break;
    case 4: h = FS_FOpenFileAppend(qpath, true); break;
    case 5: h = FS_FOpenFileReadWrite(qpath, false); break;
    case 6: h = FS_FOpenFileReadWrite(qpath, true); break;
    default: Com_Error(ERR_FATAL, "\x1f" "FSH_FOpenFile: bad mode"); return -1;
  }
  // Mode 3 differs from 2 in that FS_WriteToHandle flushes after each completed write.
  if (mode == 3 && h) g_fs.handles[h].flushAfterWrite = 1;
  if (f) *f = h;
  return h ? 0 : -1;
}

// Writes until all bytes are out, since one call may take fewer. A single empty write is tried
// again; two in a row mark the slot as failed and return 0, even if some bytes went out. With len
// 100, writes of 60, 0 and 40 return 100, while 60, 0 and 0 return 0.
int FS_WriteToHandle(const void* buffer, int len, int h) {
  FsHandle* slot = FS_UsedHandle(h);
  if (!slot) return -1;
  const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
  int remaining = len;
  bool triedOnce = false;
  while (remaining > 0) {
    const int written = FS_OsWrite(bytes, remaining, slot->file);
    if (!written) {
      if (triedOnce) {
        slot->writeFailed = true;
        return 0;
      }
      triedOnce = true;
      continue;
    }
    // Progress gives the next empty write its own second try.
    triedOnce = false;
    bytes += written;
    remaining -= written;
  }
  if (slot->flushAfterWrite) Plat_StdFlush(slot->file);
  return len;
}

void FS_Flush(int h) {
  if (FsHandle* slot = FS_UsedHandle(h)) Plat_StdFlush(slot->file);
}

void FS_Printf(int h, const char* fmt, ...) {
  char text[FS_PRINTF_SIZE];
  va_list ap;
  va_start(ap, fmt);
  I_vsnprintf(text, sizeof(text), fmt, ap);
  va_end(ap);
  // The length is measured in the buffer rather than taken from I_vsnprintf, whose result may
  // count text that did not fit.
  FS_WriteToHandle(text, static_cast<int>(strlen(text)), h);
}

// Opening empties an existing file at once, so a failure loses the old contents and then removes
// the partial file. FS_ReplaceWholeFileInDir keeps the old file until the new one is complete. A
// len of 0 succeeds and leaves an empty file.
bool FS_WriteWholeFileToDir(const char* filename, const char* dir, const void* buffer, int len) {
  const int h = FS_FOpenFileWriteToDir(filename, dir);
  if (!h) return false;
  const bool written = FS_WriteToHandle(buffer, len, h) == len;
  // A close that could not flush is a short write too.
  if (!FS_CloseSlot(h, false) || !written) {
    FS_DeleteInGameFolder(filename, dir);
    return false;
  }
  return true;
}

// Writes "x.cfg.tmp" beside "x.cfg" and renames it over the target once the data is written and
// the synced close has succeeded. On failure before the rename the target is untouched and the
// temporary file is removed.
bool FS_ReplaceWholeFileInDir(const char* filename, const char* dir, const void* buffer, int len) {
  char tempName[MAX_OSPATH];
  const int n = I_snprintf(tempName, sizeof(tempName), "%s.tmp", filename);
  // A cut name could have lost its ".tmp" and would then name the target itself.
  if (n <= 0 || n >= static_cast<int>(sizeof(tempName))) return false;
  const int h = FS_FOpenFileWriteToDir(tempName, dir);
  if (!h) return false;
  const bool written = FS_WriteToHandle(buffer, len, h) == len;
  if (FS_CloseHandleSynced(h) && written && FS_RenameInDir(tempName, filename, dir)) return true;
  FS_DeleteInGameFolder(tempName, dir);
  return false;
}

// Reads from the home path without search paths or a handle slot. At most maxLen bytes are taken
// and no terminator is added, so a result equal to maxLen does not tell whether the file goes on.
int FS_ReadWholeFileFromDir(const char* filename, const char* dir, void* buffer, int maxLen) {
  char ospath[MAX_OSPATH];
  if (maxLen < 0 || !FS_HomeOSPath(filename, dir, ospath)) return -1;
  PlatStdFile* f = Plat_StdOpen(ospath, "rb");
  if (!f) return -1;
  const size_t read = Plat_StdRead(f, buffer, static_cast<size_t>(maxLen));
  Plat_StdClose(f, false);
  return static_cast<int>(read);
}

bool FS_WriteWholeFile(const char* filename, const void* buffer, int len) {
  return FS_WriteWholeFileToDir(filename, g_fs.gamedir, buffer, len);
}

bool FS_DeleteInGameFolder(const char* filename, const char* dir) {
  char ospath[MAX_OSPATH];
  if (!FS_HomeOSPath(filename, dir, ospath)) return false;
  return Plat_StdRemove(ospath);
}

bool FS_Delete(const char* filename) { return FS_DeleteInGameFolder(filename, g_fs.gamedir); }

bool FS_RenameInDir(const char* from, const char* to, const char* dir) {
  char fromPath[MAX_OSPATH];
  char toPath[MAX_OSPATH];
  char fromResolved[MAX_OSPATH];
  char toResolved[MAX_OSPATH];
  if (!FS_HomeOSPath(from, dir, fromPath) || !FS_HomeOSPath(to, dir, toPath)) return false;
  if (!Plat_ResolvePathNoCase(fromPath, fromResolved, sizeof(fromResolved))) return false;
  // The target need not exist yet, so the result is ignored and just an empty path stops the
  // rename.
  Plat_ResolvePathNoCase(toPath, toResolved, sizeof(toResolved));
  return toResolved[0] && Plat_FileRename(fromResolved, toResolved);
}

bool FS_FileExistsInGameFolder(const char* filename) {
  char ospath[MAX_OSPATH];
  if (!FS_HomeOSPath(filename, g_fs.gamedir, ospath)) return false;
  // Existence means that the file can be opened for reading; search paths are not consulted.
  PlatStdFile* f = FS_OsOpenRead(ospath);
  if (!f) return false;
  FS_OsClose(f);
  return true;
}

// Copies through one buffer that holds the whole file. A source or target that cannot be opened
// ends the copy quietly, but a short read or write is a fatal error. Both files are closed and the
// buffer is freed before such an error is raised.
void FS_CopyFile(const char* fromOSPath, const char* toOSPath) {
  PlatStdFile* from = FS_OsOpenRead(fromOSPath);
  if (!from) return;
  const int length = FS_OsFileLength(from);
  // The extra byte keeps an empty file from asking malloc for 0 bytes, which may give null and
  // look like exhausted memory.
  void* buffer = length >= 0 ? malloc(static_cast<size_t>(length) + 1) : nullptr;
  if (length >= 0 && !buffer) {
    FS_OsClose(from);
    Sys_OutOfMemoryError(FS_OOM_C_HEAP);
  }
  // An unknown length is tested first, as buffer is null in that case.
  const bool shortRead = length < 0 || FS_OsRead(buffer, length, from) != length;
  FS_OsClose(from);
  if (shortRead) {
    free(buffer);
    Com_Error(ERR_FATAL, "\x1f" "Short read in FS_CopyFile()\n");
  }
  FS_CreateDirectories(toOSPath);
  PlatStdFile* to = FS_OsOpenWrite(toOSPath);
  if (!to) {
    free(buffer);
    return;
  }
  const bool shortWrite = FS_OsWrite(buffer, length, to) != length;
  // Buffered bytes may reach the disk only at the close, so its result counts as part of the
  // write.
  const bool closed = Plat_StdClose(to, false);
  free(buffer);
  if (shortWrite || !closed) Com_Error(ERR_FATAL, "\x1f" "Short write in FS_CopyFile()\n");
}
