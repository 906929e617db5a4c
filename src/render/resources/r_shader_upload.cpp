/*
 * Walks zone files through load, shader upload and unload, and records the finished ones in a
 * state file so that a later start skips them until they change. R_ShaderPreUpload_ShouldUpload
 * scans the folder and fills the shared table; R_ShaderPreUpload_Start calls it and opens the run;
 * R_ShaderPreUpload_Frame, called repeatedly, then moves the entries from waiting through loaded
 * to done. A run ends by itself, on a request or by the stop command, and each way passes through
 * R_PreUploadEndRun, which bars another run. The database and the paths can be swapped for tests.
 */
#include "render/resources/r_shader_upload.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/config/cmd_buffer.h"
#include "core/config/dvar.h"
#include "core/files/fs.h"
#include "core/platform/sys_paths.h"
#include "core/platform/sys_thread.h"
#include "core/platform/sys_console.h"
#include "database/db_zonelist.h"
#include "platform/file.h"
#include "render/backend/r_shader_preupload.h"
#include "render/resources/r_material_sort.h"
#include "render/resources/r_stream.h"

constexpr int R_PREUPLOAD_PATH_SIZE = 512;
constexpr uint32_t R_PREUPLOAD_NAME_MAX = R_PREUPLOAD_ZONE_NAME_SIZE - 1;

namespace {

struct StateRecord {
  char name[R_PREUPLOAD_ZONE_NAME_SIZE];
  uint64_t time;
};

struct ScannedZone {
  char name[R_PREUPLOAD_ZONE_NAME_SIZE];
  uint64_t time;
};

// Settings: they have no names of their own; registered under these names' hashes.
struct PreUploadDvars {
  // A run also ends when a frame step finds this false and keepRunning off, so clearing it from
  // outside stops the work.
  Dvar* running;      // the running indicator
  Dvar* enabled;      // archived, default on
  Dvar* reset;        // archived: deletes the state file once
  Dvar* keepRunning;  // lets the step go on like the indicator
};

struct ShaderPreUploadGlobals {
  ShaderPreUploadEntry table[R_PREUPLOAD_ZONE_COUNT];
  uint32_t total, completed;
  // Cleared when a run ends; after that only the test reset sets it again, so a process gets one
  // run.
  bool available = true;
  bool running, stopRequested, stopComplete;
  PreUploadDvars dvars;
  CmdFunction startCmd, stopCmd, shouldUploadCmd;
  const char* zoneFolderForTest;
  const char* stateFileForTest;
  const ShaderPreUploadDb* db;
};

ShaderPreUploadGlobals s_preUpload;

}  // namespace

static void R_PreUploadRegisterDvars() {
  PreUploadDvars& d = s_preUpload.dvars;
  if (d.running) return;
  d.running = Dvar_RegisterBool(Dvar_HashName("r_preUploadShadersRunning"), "r_preUploadShadersRunning", false, 0);
  d.enabled = Dvar_RegisterBool(Dvar_HashName("r_preUploadShaders"), "r_preUploadShaders", true, DVAR_ARCHIVE);
  d.reset = Dvar_RegisterBool(Dvar_HashName("r_preUploadShadersReset"), "r_preUploadShadersReset", false, DVAR_ARCHIVE);
  d.keepRunning =
      Dvar_RegisterBool(Dvar_HashName("r_preUploadShadersKeepRunning"), "r_preUploadShadersKeepRunning", false, 0);
}

static bool R_PreUploadBool(Dvar* dvar) { return dvar && Dvar_GetBool(dvar); }

bool R_IsShaderPreloadPending() {
  return R_PreUploadBool(s_preUpload.dvars.running) || R_PreUploadBool(s_preUpload.dvars.keepRunning);
}

// The database, or a test's stand-in.

static bool R_PreUploadDbIdle() { return s_preUpload.db ? s_preUpload.db->idle() : Sys_IsDatabaseIdle(); }
static bool R_PreUploadZoneKnown(const char* zone) {
  return s_preUpload.db ? s_preUpload.db->known(zone) : DB_IsZoneRecordInUse(zone);
}
static bool R_PreUploadZoneLoaded(const char* zone) {
  return s_preUpload.db ? s_preUpload.db->loaded(zone) : DB_IsZoneLoaded(zone, 0);
}
static bool R_PreUploadZoneUnloadDone(const char* zone) {
  return s_preUpload.db ? s_preUpload.db->unloadDone(zone) : DB_IsZoneUnloadedOrAbsent(zone);
}
static void R_PreUploadLoadZones(const ZoneLoadRequest* requests, uint32_t count, int mode) {
  if (s_preUpload.db) {
    s_preUpload.db->load(requests, count, mode);
  } else {
    DB_LoadZones(requests, count, mode);
  }
}

// Paths

static const char* R_PreUploadStatePath() {
  return s_preUpload.stateFileForTest ? s_preUpload.stateFileForTest : "players2/upshd.dat";
}

static void R_PreUploadZoneFolder(char* out, int size) {
  if (s_preUpload.zoneFolderForTest) {
    snprintf(out, static_cast<size_t>(size), "%s", s_preUpload.zoneFolderForTest);
    return;
  }
  snprintf(out, static_cast<size_t>(size), "%s/%s", Sys_GetExeDirectory(), Sys_GetBaseFolder(0));
}

static uint64_t R_PreUploadZoneTime(const char* folder, const char* name) {
  // Room for the longest case: 511 folder characters, a slash, 59 name characters, ".ff" and the
  // zero take 575 of the 580 bytes.
  char path[R_PREUPLOAD_PATH_SIZE + R_PREUPLOAD_ZONE_NAME_SIZE + 8];
  snprintf(path, sizeof(path), "%.*s/%.*s.ff", R_PREUPLOAD_PATH_SIZE - 1, folder, R_PREUPLOAD_ZONE_NAME_SIZE - 1, name);
  return FS_OsGetFileTime(path);
}

// The state file

static bool R_ReadExact(PlatStdFile* file, void* out, int size) { return FS_OsRead(out, size, file) == size; }

// False for a missing, short or malformed file; a file of more records than the table holds
// was never written, so it is malformed too.
static bool R_ReadStateFile(StateRecord* records, int* count) {
  *count = 0;
  // After the magic number come records of a 4-byte length that counts the closing zero, the name,
  // and an 8-byte time. "techsets_mp_a" has 13 characters, so its length is 14 and its record
  // takes 26 bytes.
  PlatStdFile* file = FS_OsOpenRead(R_PreUploadStatePath());
  if (!file) return false;
  uint32_t magic = 0;
  bool valid = R_ReadExact(file, &magic, 4) && magic == R_PREUPLOAD_MAGIC;
  while (valid) {
    uint32_t length = 0;
    const int got = FS_OsRead(&length, 4, file);
    // The file may end only here, between records; one with the magic number and nothing after it
    // is valid and holds no records.
    if (got == 0) break;
    // The name buffer holds 59 characters and the zero: that is what the writer writes.
    if (got != 4 || length < 1 || length > R_PREUPLOAD_ZONE_NAME_SIZE || *count >= R_PREUPLOAD_ZONE_COUNT) {
      valid = false;
      break;
    }
    StateRecord& r = records[*count];
    if (!R_ReadExact(file, r.name, static_cast<int>(length)) || r.name[length - 1] != '\0' ||
        !R_ReadExact(file, &r.time, 8)) {
      valid = false;
      break;
    }
    (*count)++;
  }
  FS_OsClose(file);
  if (!valid) *count = 0;
  return valid;
}

static void R_WriteStateFile() {
  char folder[R_PREUPLOAD_PATH_SIZE];
  R_PreUploadZoneFolder(folder, sizeof(folder));
  if (!s_preUpload.stateFileForTest) Plat_CreateDirectory(R_PREUPLOAD_STATE_FOLDER);
  PlatStdFile* file = FS_OsOpenWrite(R_PreUploadStatePath());
  if (!file) {
    char text[R_PREUPLOAD_PATH_SIZE + 64];
    snprintf(text, sizeof(text), "Cannot write the shader upload state %s\n", R_PreUploadStatePath());
    Sys_Print(text);
    return;
  }
  const uint32_t magic = R_PREUPLOAD_MAGIC;
  FS_OsWrite(&magic, 4, file);
  // All done entries are written, not just the newly finished ones, so zones the scan found up to
  // date keep their records.
  for (const ShaderPreUploadEntry& e : s_preUpload.table) {
    if (e.state != PREUPLOAD_DONE) continue;
    const uint32_t length = static_cast<uint32_t>(strlen(e.name)) + 1;
    const uint64_t time = R_PreUploadZoneTime(folder, e.name);
    FS_OsWrite(&length, 4, file);
    FS_OsWrite(e.name, static_cast<int>(length), file);
    FS_OsWrite(&time, 8, file);
  }
  FS_OsClose(file);
}

void R_ShaderPreUpload_DeleteStateFile() {
  if (s_preUpload.stateFileForTest) {
    remove(s_preUpload.stateFileForTest);
    return;
  }
  // Read and written relative to the working directory: deleted there too.
  remove(R_PreUploadStatePath());
}

void R_DeleteShaderUploadState() { R_ShaderPreUpload_DeleteStateFile(); }

// The zone scan

static bool R_PreUploadQualifies(const char* listed) {
  const size_t length = strlen(listed);
  if (length < 3 || strcasecmp(listed + length - 3, ".ff") != 0) return false;
  // Two shapes pass: "techsets_mp_a.ff" by its prefix, and "techsets_a_mp.ff" by the "_mp." that
  // the loop finds; "techsets_a.ff" fails.
  if (!strncasecmp(listed, "techsets_mp_", 12)) return true;
  for (const char* p = listed; *p; p++) {
    if (!strncasecmp(p, "_mp.", 4)) return true;
  }
  return false;
}

static int R_ScanZones(ScannedZone* zones) {
  char folder[R_PREUPLOAD_PATH_SIZE];
  R_PreUploadZoneFolder(folder, sizeof(folder));
  int listed = 0;
  const char** files = Sys_ListFiles(folder, "ff", nullptr, &listed, false);
  int count = 0;
  for (int i = 0; files && i < listed && count < R_PREUPLOAD_ZONE_COUNT; i++) {
    const char* name = files[i];
    if (strncasecmp(name, "techsets_", 9) != 0 || !R_PreUploadQualifies(name)) continue;
    const size_t stem = strlen(name) - 3;
    // A longer name is skipped rather than cut, because a cut name would no longer match its file.
    if (stem > R_PREUPLOAD_NAME_MAX) continue;
    ScannedZone& z = zones[count++];
    memcpy(z.name, name, stem);
    z.name[stem] = '\0';
    z.time = R_PreUploadZoneTime(folder, z.name);
  }
  if (files) Sys_FreeFileList(files);
  return count;
}

// The checks

static void R_PreUploadHandleReset() {
  R_PreUploadRegisterDvars();
  if (!R_PreUploadBool(s_preUpload.dvars.reset)) return;
  R_ShaderPreUpload_DeleteStateFile();
  // The setting is archived: left on, it would delete the file again at each later check, so it is
  // switched off at once.
  Dvar_SetBool(s_preUpload.dvars.reset, false);
}

// Answering also rebuilds the table that a run then walks, so this is more than a query. After a
// finished run, or with the setting off, it returns false before the table is touched.
bool R_ShaderPreUpload_ShouldUpload() {
  R_PreUploadHandleReset();
  if (!s_preUpload.available || !R_PreUploadBool(s_preUpload.dvars.enabled)) return false;
  memset(s_preUpload.table, 0, sizeof(s_preUpload.table));
  static StateRecord records[R_PREUPLOAD_ZONE_COUNT];
  int recordCount = 0;
  const bool valid = R_ReadStateFile(records, &recordCount);
  static ScannedZone zones[R_PREUPLOAD_ZONE_COUNT];
  const int zoneCount = R_ScanZones(zones);
  uint32_t pending = 0;
  for (int i = 0; i < zoneCount; i++) {
    ShaderPreUploadEntry& e = s_preUpload.table[i];
    memcpy(e.name, zones[i].name, sizeof(e.name));
    uint64_t recorded = 0;
    for (int r = 0; valid && r < recordCount; r++) {
      if (!strcmp(records[r].name, zones[i].name)) {
        recorded = records[r].time;
        break;
      }
    }
    // A zone without a record keeps the time 0. A record of 100 against a file time of 100 is up
    // to date, a file time of 101 makes the zone due, and an older file does not.
    const bool due = !valid || recorded < zones[i].time;
    e.state = due ? PREUPLOAD_WAITING : PREUPLOAD_DONE;
    if (due) pending++;
  }
  if (!valid) {
    s_preUpload.total = static_cast<uint32_t>(zoneCount);
    s_preUpload.completed = 0;
  } else if (pending) {
    s_preUpload.total = pending;
  }
  return pending > 0;
}

bool R_ShaderPreUpload_Start() {
  if (s_preUpload.running) return false;
  R_PreUploadHandleReset();
  if (!s_preUpload.available || !R_PreUploadBool(s_preUpload.dvars.enabled)) return false;
  if (!R_ShaderPreUpload_ShouldUpload()) {
    s_preUpload.total = s_preUpload.completed = 1;
    return false;
  }
  s_preUpload.running = true;
  R_ShaderUpload_SetActive(true);
  Dvar_SetBool(s_preUpload.dvars.running, true);
  s_preUpload.stopComplete = false;
  // Held until R_PreUploadEndRun releases it, so each way out of a run must go through there.
  R_HoldMaterialSort(true);
  return true;
}

// The frame step acts on the flag. One set while nothing runs stays set and ends the next run at
// its first step, unless a direct stop clears it before that.
void R_ShaderPreUpload_RequestStop() { s_preUpload.stopRequested = true; }

float R_ShaderPreUpload_GetProgress() {
  R_PreUploadRegisterDvars();
  // Outside a run the answer is 1, so a caller waiting for completion is not held up. During a
  // run, 3 completed zones of 12 give 0.25.
  if (!R_PreUploadBool(s_preUpload.dvars.running) || !s_preUpload.available ||
      !R_PreUploadBool(s_preUpload.dvars.enabled)) {
    return 1.0f;
  }
  if (!s_preUpload.total) return 0.0f;
  return static_cast<float>(s_preUpload.completed) / static_cast<float>(s_preUpload.total);
}

bool R_ShaderPreUpload_GetStopComplete() { return s_preUpload.stopComplete; }

// The run

static void R_PreUploadEndRun() {
  s_preUpload.available = false;
  memset(s_preUpload.table, 0, sizeof(s_preUpload.table));
  s_preUpload.running = false;
  s_preUpload.stopRequested = false;
  s_preUpload.stopComplete = true;
  R_ShaderUpload_SetActive(false);
  Dvar_SetBool(s_preUpload.dvars.running, false);
  R_HoldMaterialSort(false);
}

// Every zone loaded for the upload is marked unloading; one request unloads them all.
static bool R_PreUploadUnloadLoaded() {
  bool any = false;
  for (ShaderPreUploadEntry& e : s_preUpload.table) {
    if (e.state != PREUPLOAD_LOAD_REQUESTED && e.state != PREUPLOAD_LOADED) continue;
    e.state = PREUPLOAD_UNLOAD_REQUESTED;
    any = true;
  }
  if (any) {
    const ZoneLoadRequest request = {nullptr, 0, R_PREUPLOAD_ZONE_FLAGS};
    R_PreUploadLoadZones(&request, 1, DB_LOAD_ASYNC_CLEANUP);
  }
  return any;
}

// The upload queue is reset before its zones are asked to go. The unload is not waited for and the
// table is cleared at once, so these zones are not recorded as done and are due again at a later
// start. Called without a run, this still closes off later runs.
void R_ShaderPreUpload_Stop() {
  R_PreUploadRegisterDvars();
  Dvar_SetBool(s_preUpload.dvars.running, false);
  R_ShaderUpload_Reset();
  R_PreUploadUnloadLoaded();
  R_PreUploadEndRun();
}

struct PreUploadCounts {
  int pending, loading, loaded, unloading, done;
  bool write;
};

static void R_PreUploadMarkDone(ShaderPreUploadEntry* e, PreUploadCounts* c) {
  e->state = PREUPLOAD_DONE;
  s_preUpload.completed++;
  c->done++;
  c->write = true;
}

static PreUploadCounts R_PreUploadClassify() {
  PreUploadCounts c = {};
  for (ShaderPreUploadEntry& e : s_preUpload.table) {
    switch (e.state) {
      case PREUPLOAD_WAITING: c.pending++; break;
      case PREUPLOAD_LOAD_REQUESTED:
        // The frame step gets here only with an idle database, so a requested zone it does not
        // know has left nothing to wait for. Counting it as done keeps one failed load from
        // stalling the run; it is also recorded, and so not tried again until its file changes.
        if (!R_PreUploadZoneKnown(e.name)) {
          R_PreUploadMarkDone(&e, &c);
        } else if (R_PreUploadZoneLoaded(e.name)) {
          e.state = PREUPLOAD_LOADED;
          c.loaded++;
        } else {
          c.loading++;
        }
        break;
      case PREUPLOAD_LOADED: c.loaded++; break;
      case PREUPLOAD_ALREADY_LOADED: R_PreUploadMarkDone(&e, &c); break;
      case PREUPLOAD_UNLOAD_REQUESTED:
        if (!R_PreUploadZoneLoaded(e.name) || R_PreUploadZoneUnloadDone(e.name)) {
          R_PreUploadMarkDone(&e, &c);
        } else {
          c.unloading++;
        }
        break;
      case PREUPLOAD_DONE: c.done++; break;
      default: break;
    }
  }
  return c;
}

// The first waiting zone the database does not hold yet is loaded; ones it holds are done.
static void R_PreUploadRequestNextLoad() {
  for (ShaderPreUploadEntry& e : s_preUpload.table) {
    if (e.state != PREUPLOAD_WAITING) continue;
    // Marked here but counted at a later frame step. The walk goes on, so one call can pass
    // several known zones yet requests one load at most.
    if (R_PreUploadZoneKnown(e.name)) {
      e.state = PREUPLOAD_ALREADY_LOADED;
      continue;
    }
    e.state = PREUPLOAD_LOAD_REQUESTED;
    const ZoneLoadRequest request = {e.name, R_PREUPLOAD_ZONE_FLAGS, 0};
    R_PreUploadLoadZones(&request, 1, DB_LOAD_ASYNC_NO_SYNC);
    return;
  }
}

void R_ShaderPreUpload_Frame() {
  if (!s_preUpload.running) return;
  // Checked before the database's idleness, so a stop does not wait for loads in flight.
  if (s_preUpload.stopRequested) {
    R_ShaderPreUpload_Stop();
    return;
  }
  // Zone answers are taken only from an idle database; until then the step changes nothing.
  if (!R_PreUploadDbIdle()) return;
  if (!R_IsShaderPreloadPending()) {
    R_ShaderPreUpload_Stop();
    return;
  }
  const PreUploadCounts c = R_PreUploadClassify();
  const bool finished = !c.pending && !c.loading && !c.loaded && !c.unloading && c.done > 0;
  // Written before R_PreUploadEndRun can clear the table, and at each step that finishes a zone,
  // so an interrupted run leaves only the remaining zones due.
  if (c.write) R_WriteStateFile();
  if (!c.loading && c.loaded) {
    if (R_ShaderUpload_IsDrained()) R_PreUploadUnloadLoaded();
  } else if (c.pending && !c.loading && !c.loaded) {
    // The next load waits for loading and loaded entries to clear but not for an unload, so at
    // most one zone is loading or loaded at a time.
    R_PreUploadRequestNextLoad();
  } else if (finished) {
    R_PreUploadEndRun();
  }
}

// Commands

static void R_UploadShadersStart_f() { R_ShaderPreUpload_Start(); }
static void R_UploadShadersStop_f() { R_ShaderPreUpload_Stop(); }
static void R_UploadShadersShouldUpload_f() {
  Sys_Print(R_ShaderPreUpload_ShouldUpload() ? "true\n" : "false\n");
}

void R_ShaderPreUpload_RegisterCommands() {
  R_PreUploadRegisterDvars();
  Cmd_AddCommand("uploadShadersFromFFsStart", R_UploadShadersStart_f, &s_preUpload.startCmd);
  Cmd_AddCommand("uploadShadersFromFFsStop", R_UploadShadersStop_f, &s_preUpload.stopCmd);
  Cmd_AddCommand("uploadShadersFromFFsShouldUpload", R_UploadShadersShouldUpload_f, &s_preUpload.shouldUploadCmd);
}

// Tests

void R_ShaderPreUpload_SetPathsForTest(const char* zoneFolder, const char* stateFile) {
  // The pointers are kept, not the text, so a test's strings must outlive their use; null goes
  // back to the real paths.
  s_preUpload.zoneFolderForTest = zoneFolder;
  s_preUpload.stateFileForTest = stateFile;
}
void R_ShaderPreUpload_SetDbForTest(const ShaderPreUploadDb* db) { s_preUpload.db = db; }
const ShaderPreUploadEntry* R_ShaderPreUpload_GetTableForTest() { return s_preUpload.table; }
void R_ShaderPreUpload_GetCountsForTest(uint32_t* total, uint32_t* completed) {
  *total = s_preUpload.total;
  *completed = s_preUpload.completed;
}
// Swapped paths and database stay in place; only the run's state and the settings return to their
// start values.
void R_ShaderPreUpload_ResetForTest() {
  R_PreUploadRegisterDvars();
  memset(s_preUpload.table, 0, sizeof(s_preUpload.table));
  s_preUpload.total = s_preUpload.completed = 0;
  s_preUpload.available = true;
  s_preUpload.running = s_preUpload.stopRequested = s_preUpload.stopComplete = false;
  Dvar_SetBool(s_preUpload.dvars.running, false);
  Dvar_SetBool(s_preUpload.dvars.enabled, true);
  Dvar_SetBool(s_preUpload.dvars.reset, false);
  Dvar_SetBool(s_preUpload.dvars.keepRunning, false);
  R_HoldMaterialSort(false);
}
