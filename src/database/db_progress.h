#pragma once
// Load progress: the one fraction the loading screen shows while a map loads. The map's zones
// are laid out as weighted steps (a zone file each, with marker steps for the streaming that
// follows); the database thread moves through them as zones start and end, byte counters fill
// the current step, a shader pre-upload may take half of the bar, and the shown value rises
// smoothly and never falls.

#include <cstdint>

struct ZoneLoadRequest;

constexpr int DB_LOAD_PROGRESS_MAX_STEPS = 32;
constexpr float DB_LOAD_PROGRESS_TECHSETS_WEIGHT = 10485760.0f;
constexpr float DB_LOAD_PROGRESS_MAX_RISE = 0.01f;
constexpr uint32_t DB_LOAD_PROGRESS_SHADER_MIN_LEAD = 200;

enum LoadProgressStepKind : uint32_t { LOAD_PROGRESS_ZONE, LOAD_PROGRESS_MARKER };

struct LoadProgressStep {
  uint32_t kind;
  float weight;
  uint64_t bytes;
  uint32_t nameHash;
};

struct LoadProgressState {
  LoadProgressStep steps[DB_LOAD_PROGRESS_MAX_STEPS];
  uint32_t stepCount;
  uint32_t current;
  float finished;
  float raw;
  float shown;
  uint32_t zoneActive;
  uint32_t transient;
  uint64_t zoneBytes;
  int32_t stageBytes;  // added atomically by the streaming threads
  uint32_t shaderBase;
  float shaderFraction;
  float shaderShare;
};

void DB_ResetLoadProgress();
void DB_BeginLoadProgress(const ZoneLoadRequest* requests, const uint64_t* sizes, uint32_t count,
                          uint64_t transientBytes);
void DB_NoteZoneLoadStart(const char* zoneName, uint32_t loadFlags);
void DB_NoteZoneLoadEnd();
void DB_SetZoneProgressSizes(uint64_t dataBytes, uint64_t streamBytes);
void DB_AddZoneProgressBytes(uint64_t count);
void DB_SetProgressStageBytes(uint64_t count);
void DB_AddProgressStageBytes(int32_t count);
// A streaming stage is the current step (its bytes are the streamer's).
bool DB_IsProgressStageCurrent();
// Bytes the current stage reads beyond what it expected.
void DB_AddProgressStageExpectedBytes(uint64_t count);
void DB_FinishProgressStage();
bool DB_IsLoadProgressIdle();
void DB_NoteShaderPreloadProgress(uint32_t done, uint32_t total);
void DB_UpdateLoadProgress();
float DB_GetLoadProgress();
const LoadProgressState* DB_GetLoadProgressState();
