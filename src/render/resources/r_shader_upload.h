#pragma once
// The one-time shader upload from the technique-set zones: each zone of the zone folder is
// loaded, the back end draws its shaders once and it is unloaded again. "players2/upshd.dat"
// remembers which zone files were uploaded at which last-write time.

#include <cstdint>

struct ZoneLoadRequest;

constexpr int R_PREUPLOAD_ZONE_COUNT = 64;
constexpr int R_PREUPLOAD_ZONE_NAME_SIZE = 60;  // 59 characters and the zero
constexpr uint32_t R_PREUPLOAD_MAGIC = 0x64737075;  // "upsd"
constexpr uint32_t R_PREUPLOAD_ZONE_FLAGS = 1024;
constexpr const char* R_PREUPLOAD_STATE_FOLDER = "players2";
constexpr const char* R_PREUPLOAD_STATE_FILE = "upshd.dat";

enum ShaderPreUploadState : uint32_t {
  PREUPLOAD_EMPTY,
  PREUPLOAD_WAITING,
  PREUPLOAD_LOAD_REQUESTED,
  PREUPLOAD_LOADED,
  PREUPLOAD_ALREADY_LOADED,
  PREUPLOAD_UNLOAD_REQUESTED,
  PREUPLOAD_DONE,
};

struct ShaderPreUploadEntry {
  char name[R_PREUPLOAD_ZONE_NAME_SIZE];
  uint32_t state;  // ShaderPreUploadState
};
static_assert(sizeof(ShaderPreUploadEntry) == 64);

bool R_ShaderPreUpload_ShouldUpload();
bool R_ShaderPreUpload_Start();
void R_ShaderPreUpload_RequestStop();
// Stops a run at once: the upload zones unload, the table clears.
void R_ShaderPreUpload_Stop();
float R_ShaderPreUpload_GetProgress();
bool R_ShaderPreUpload_GetStopComplete();
void R_ShaderPreUpload_RegisterCommands();
void R_ShaderPreUpload_DeleteStateFile();
// The frame body's step, on the main thread.
void R_ShaderPreUpload_Frame();
// The same as R_ShaderPreUpload_DeleteStateFile, for the system-information check.
void R_DeleteShaderUploadState();

// Tests: the zone folder and the state file's path (null: the engine's), the database's
// answers (null: the real database), and a view of the table and counters.
struct ShaderPreUploadDb {
  bool (*idle)();
  bool (*known)(const char* zone);
  bool (*loaded)(const char* zone);
  bool (*unloadDone)(const char* zone);
  void (*load)(const ZoneLoadRequest* requests, uint32_t count, int mode);
};
void R_ShaderPreUpload_SetPathsForTest(const char* zoneFolder, const char* stateFile);
void R_ShaderPreUpload_SetDbForTest(const ShaderPreUploadDb* db);
const ShaderPreUploadEntry* R_ShaderPreUpload_GetTableForTest();
void R_ShaderPreUpload_GetCountsForTest(uint32_t* total, uint32_t* completed);
// Tests: a fresh process's state (the run available again, settings registered).
void R_ShaderPreUpload_ResetForTest();
