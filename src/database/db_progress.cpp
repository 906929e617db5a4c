/*
 * Turns a map load into one fraction for the loading screen. DB_BeginLoadProgress lays out the
 * expected steps in load order and scales their weights; zone starts and ends and
 * DB_FinishProgressStage then move s_progress.current along them, and DB_UpdateLoadProgress folds
 * the byte counts into the shown value. The calls have to come in the laid-out order: a tracked
 * zone start that meets another kind of step or another name sets current to stepCount, which ends
 * tracking for this load.
 */
#include "database/db_progress.h"

#include <cstring>

#include "core/text/q_string.h"
#include "database/db_registry.h"
#include "database/db_transient.h"
#include "database/db_zonelist.h"
#include "render/resources/r_stream.h"

namespace {

LoadProgressState s_progress;

// current equal to stepCount means tracking is over; a reset state has both at 0 and so counts as
// idle too.
bool DB_IsTracking() { return s_progress.current < s_progress.stepCount; }
void DB_EndTracking() { s_progress.current = s_progress.stepCount; }

LoadProgressStep* DB_CurrentStep() { return DB_IsTracking() ? &s_progress.steps[s_progress.current] : nullptr; }

bool DB_IsCurrentStep(uint32_t kind) {
  const LoadProgressStep* step = DB_CurrentStep();
  return step && step->kind == kind;
}

// A step past the 32nd is dropped and adds nothing to the sum, so tracking ends once the stored
// ones are through. A step without a name gets hash 0.
void DB_AddProgressStep(uint32_t kind, float weight, const char* name) {
  if (s_progress.stepCount >= DB_LOAD_PROGRESS_MAX_STEPS) return;
  s_progress.steps[s_progress.stepCount++] = {kind, weight, 0,
                                              name ? DB_HashTransientName(name, DB_TRANSIENT_NAME_SEED_FILE) : 0};
}

// Zones passed over at their start; their names would otherwise miss the current step's hash and
// end tracking.
bool DB_IsUntrackedZone(const char* name) {
  return I_strnicmp(name, "dev_", 4) == 0 || DB_IsCacheZoneName(name) || DB_IsPatchZoneName(name) ||
         DB_IsLocalizedZoneName(name);
}

}  // namespace

void DB_ResetLoadProgress() { memset(&s_progress, 0, sizeof(s_progress)); }

void DB_BeginLoadProgress(const ZoneLoadRequest* requests, const uint64_t* sizes, uint32_t count,
                          uint64_t transientBytes) {
  DB_ResetLoadProgress();
  for (uint32_t i = 0; i < count; i++) {
    const char* name = requests[i].name;
    if (!name) continue;
    char techsets[DB_ZONE_NAME_SIZE + 16];
    I_snprintf(techsets, sizeof(techsets), "%s%s", "techsets_", name);
    // The techsets step goes ahead of its zone's own step because DB_NoteZoneLoadStart compares a
    // start with the current step alone. Its size is not among the sizes passed in, so it takes a
    // fixed weight.
    if (DB_ZoneFileExists(techsets)) DB_AddProgressStep(LOAD_PROGRESS_ZONE, DB_LOAD_PROGRESS_TECHSETS_WEIGHT, techsets);
    DB_AddProgressStep(LOAD_PROGRESS_ZONE, static_cast<float>(sizes[i]), name);
    if (DB_IsFfotdZoneName(name)) DB_AddProgressStep(LOAD_PROGRESS_MARKER, 0.0f, nullptr);
  }
  DB_AddProgressStep(LOAD_PROGRESS_MARKER, 0.0f, nullptr);
  DB_AddProgressStep(LOAD_PROGRESS_MARKER, 0.0f, nullptr);
  if (transientBytes) {
    DB_AddProgressStep(LOAD_PROGRESS_ZONE, static_cast<float>(transientBytes), "transient");
    DB_AddProgressStep(LOAD_PROGRESS_MARKER, 0.0f, nullptr);
  }
  float sum = 0.0f;
  for (uint32_t i = 0; i < s_progress.stepCount; i++) sum += s_progress.steps[i].weight;
  const bool shaders = R_IsShaderPreloadPending();
  // With a shader preload pending the steps share half of the bar. Weights 30 and 10 give sum 40
  // and total 80: the steps become 0.375 and 0.125, and shaderShare becomes 0.5.
  const float total = shaders ? 2.0f * sum : sum;
  if (total > 0.0f) {
    s_progress.shaderShare = shaders ? sum / total : 0.0f;
    for (uint32_t i = 0; i < s_progress.stepCount; i++) s_progress.steps[i].weight /= total;
  } else {
    s_progress.shaderShare = 0.0f;
  }
}

void DB_NoteZoneLoadStart(const char* zoneName, uint32_t loadFlags) {
  if (!zoneName || DB_IsUntrackedZone(zoneName)) return;
  if (!DB_IsCurrentStep(LOAD_PROGRESS_ZONE)) {
    DB_EndTracking();
    return;
  }
  const bool transient = (loadFlags & DB_ZONE_FLAG_TRANSIENT) != 0;
  s_progress.transient = transient ? 1 : 0;
  // A transient zone is matched by the shared name its step was given, not by its own.
  const uint32_t hash = DB_HashTransientName(transient ? "transient" : zoneName, DB_TRANSIENT_NAME_SEED_FILE);
  if (hash != DB_CurrentStep()->nameHash) {
    DB_EndTracking();
    return;
  }
  s_progress.zoneActive = 1;
}

void DB_NoteZoneLoadEnd() {
  // zoneActive is set only by a start that matched, so without one an end moves nothing.
  if (!s_progress.zoneActive || !DB_IsTracking()) return;
  if (!DB_IsCurrentStep(LOAD_PROGRESS_ZONE)) {
    DB_EndTracking();
    return;
  }
  s_progress.finished += DB_CurrentStep()->weight;
  s_progress.current++;
  s_progress.zoneActive = 0;
  s_progress.transient = 0;
}

// Splits the zone's weight between its own step and the next marker by their bytes, leaving the
// sum of weights as it was. A weight of 0.4 with 300 data and 100 stream bytes becomes 0.3 here
// and 0.1 on the marker.
void DB_SetZoneProgressSizes(uint64_t dataBytes, uint64_t streamBytes) {
  if (!s_progress.zoneActive) return;
  if (!DB_IsCurrentStep(LOAD_PROGRESS_ZONE)) {
    DB_EndTracking();
    return;
  }
  LoadProgressStep* step = DB_CurrentStep();
  LoadProgressStep* marker = nullptr;
  for (uint32_t i = s_progress.current + 1; i < s_progress.stepCount && !marker; i++) {
    if (s_progress.steps[i].kind == LOAD_PROGRESS_MARKER) marker = &s_progress.steps[i];
  }
  s_progress.zoneBytes = 0;
  __atomic_store_n(&s_progress.stageBytes, 0, __ATOMIC_RELAXED);
  // For a transient zone the passed stream size gives way to a quarter of the data, which hands
  // the marker a fifth of the weight.
  if (s_progress.transient) streamBytes = dataBytes / 4;
  step->bytes = dataBytes;
  if (!marker) return;
  // Added, not assigned: several zones in a row can feed the same marker.
  marker->bytes += streamBytes;
  const double sum = static_cast<double>(dataBytes) + static_cast<double>(streamBytes);
  if (sum > 0.0) {
    const double weight = step->weight;
    marker->weight += static_cast<float>(weight * static_cast<double>(streamBytes) / sum);
    step->weight = static_cast<float>(weight * static_cast<double>(dataBytes) / sum);
  }
}

void DB_AddZoneProgressBytes(uint64_t count) { s_progress.zoneBytes += count; }

void DB_SetProgressStageBytes(uint64_t count) {
  if (!DB_IsCurrentStep(LOAD_PROGRESS_MARKER)) {
    DB_EndTracking();
    return;
  }
  // Replaces what the zones had gathered on the marker; its weight stays.
  DB_CurrentStep()->bytes = count;
}

bool DB_IsProgressStageCurrent() { return DB_IsCurrentStep(LOAD_PROGRESS_MARKER); }

void DB_AddProgressStageExpectedBytes(uint64_t count) {
  if (DB_IsCurrentStep(LOAD_PROGRESS_MARKER)) DB_CurrentStep()->bytes += count;
}

// Relaxed order is enough, since the counter publishes no other data.
void DB_AddProgressStageBytes(int32_t count) { __atomic_fetch_add(&s_progress.stageBytes, count, __ATOMIC_RELAXED); }

void DB_FinishProgressStage() {
  if (!DB_IsCurrentStep(LOAD_PROGRESS_MARKER)) {
    DB_EndTracking();
    return;
  }
  // The full weight counts here even if fewer bytes than expected came in.
  s_progress.finished += DB_CurrentStep()->weight;
  s_progress.current++;
  // The next stage counts its own bytes.
  __atomic_store_n(&s_progress.stageBytes, 0, __ATOMIC_RELAXED);
}

bool DB_IsLoadProgressIdle() { return !DB_IsTracking(); }

void DB_NoteShaderPreloadProgress(uint32_t done, uint32_t total) {
  if (!s_progress.shaderBase) {
    // The first call with work done and more than 200 items still ahead only records the base; the
    // fraction stays 0 until a later call.
    if (done > 0 && total > done + DB_LOAD_PROGRESS_SHADER_MIN_LEAD) s_progress.shaderBase = done;
    return;
  }
  // Measures from the base, and the tests keep the unsigned subtractions from wrapping. With base
  // 100, done 400 of 700 becomes 300 of 600, a fraction of 0.5.
  if (s_progress.shaderBase < done && s_progress.shaderBase < total) {
    done -= s_progress.shaderBase;
    total -= s_progress.shaderBase;
  }
  if (total == 0) return;
  const float fraction = static_cast<float>(done < total ? done : total) / static_cast<float>(total);
  if (fraction > s_progress.shaderFraction) s_progress.shaderFraction = fraction;
}

void DB_UpdateLoadProgress() {
  if (!s_progress.stepCount) return;
  const LoadProgressStep* step = DB_CurrentStep();
  float part = 0.0f;
  // bytes is 0 until the step's size is known, so a count left over from the previous zone does
  // not show.
  if (step && step->bytes) {
    const uint64_t counted = step->kind == LOAD_PROGRESS_ZONE
                                 ? s_progress.zoneBytes
                                 : static_cast<uint64_t>(__atomic_load_n(&s_progress.stageBytes, __ATOMIC_RELAXED));
    part = counted > step->bytes
               ? step->weight
               : static_cast<float>(static_cast<double>(step->weight) * static_cast<double>(counted) /
                                    static_cast<double>(step->bytes));
  }
  s_progress.raw = s_progress.finished + part + s_progress.shaderFraction * s_progress.shaderShare;
  if (step) {
    if (s_progress.raw > s_progress.shown) {
      const float rise = s_progress.raw - s_progress.shown;
      // At most 0.01 a call: with raw at 0.5 and shown at 0.2 the bar goes to 0.21, and a full bar
      // takes about a hundred calls.
      s_progress.shown += rise < DB_LOAD_PROGRESS_MAX_RISE ? rise : DB_LOAD_PROGRESS_MAX_RISE;
    }
  } else if (s_progress.raw > s_progress.shown) {
    // Tracking has ended: the bar jumps to what is done, but never back.
    s_progress.shown = s_progress.raw;
  }
}

float DB_GetLoadProgress() { return s_progress.shown; }

const LoadProgressState* DB_GetLoadProgressState() { return &s_progress; }
