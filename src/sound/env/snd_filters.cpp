/*
 * Builds the filter settings handed to each voice from three sources: its bus's own filters, its
 * occlusion, and at most one filter mode. Modes are read from the defaults table, and their bus
 * names are resolved at that moment, so the DSP buses must be known before SND_InitBusFilters
 * runs. Starting underwater flags buses and raises a fade, SND_UpdateFilterModes advances the
 * fades, and SND_UpdateVoiceFilters reads flags and fade for one voice at a time. The flags
 * outlive the stop call so that the fade-out still reaches the voices.
 */
#include "sound/env/snd_filters.h"

#include <cstdlib>
#include <cstring>

#include "core/config/dvar.h"
#include "core/text/q_string.h"
#include "database/db_assettypes.h"
#include "database/db_registry.h"
#include "database/db_stringtable.h"
#include "sound/engine/snd_output.h"
#include "sound/env/snd_mute.h"
#include "sound/snd_client_game.h"
#include "sound/snd_helpers.h"
#include "sound/snd_mix_filter.h"
#include "sound/snd_voice.h"
#include "sound/snd_voice_control.h"

namespace {

constexpr int kBusFilters = SND_MAX_DSP_BUSES * 4;
constexpr const char* kModeNames[SND_FILTER_MODE_COUNT] = {"painvision", "underwater", "mute_device"};

struct SndFilterGlobals {
  SndFilterParams bus[kBusFilters];  // (bus × 2 + alternative) × 2 + stage
  float blend;
  SndFilterMode modes[SND_FILTER_MODE_COUNT];
} s_filters;

// A bus's four entries lie side by side, which lets SND_UpdateVoiceFilters copy them in one block.
// Bus 3, alternative 1, stage 0 is (3 * 2 + 1) * 2 + 0 = 14.
int SND_BusFilterIndex(int bus, int alternative, int stage) { return (bus * 2 + alternative) * 2 + stage; }

bool SND_ValidEntry(int bus, int alternative, int stage) {
  return bus >= 0 && bus < SND_MAX_DSP_BUSES && (alternative == 0 || alternative == 1) && (stage == 0 || stage == 1);
}

// Disabled at first, so a bus adds no filter of its own until SND_SetBusFilter turns an entry on.
constexpr SndFilterParams kResetFilter = {0, 1.0f, 20000.0f, 1.0f, 0};

// Scans to the next section heading, so rows of different modes may be mixed. An "all" row is
// taken only as the first entry; since later matches overwrite earlier ones when applied, rows for
// single buses then override it.
void SND_ReadFilterMode(const StringTable* table, int firstRow, SndFilterMode* mode, const char* name) {
  mode->count = 0;
  for (int row = firstRow; row < table->rowCount; row++) {
    const char* first = StringTable_GetColumnValueForRow(table, row, 0);
    if (g_sndClientGame.isSoundTableSection(first)) break;
    if (std::strcmp(first, name) != 0) continue;
    if (mode->count >= SND_MAX_FILTER_MODE_ENTRIES) break;
    const char* busName = StringTable_GetColumnValueForRow(table, row, 1);
    const int found = SND_FindDspBus(busName);
    uint32_t bus;
    if (found >= 0)
      bus = static_cast<uint32_t>(found);
    else if (std::strcmp(busName, "all") == 0 && mode->count == 0)
      bus = SND_FILTER_ALL_BUSES;
    else
      continue;  // an unknown bus, or "all" after the first row
    const uint32_t n = mode->count++;
    mode->buses[n] = bus;
    // Table rows fill stage 1 only; stage 0 of the entry is not written here.
    SND_ReadFilterRow(table, row, &mode->entries[n][1]);
  }
}

bool SND_ModeOnBus(const SndFilterMode& mode, int bus) { return bus >= 0 && bus < SND_MAX_DSP_BUSES && mode.busFlags[bus]; }

}  // namespace

// Columns 2 to 5 of a "filter_names" row: type by name, frequency, gain, Q.
void SND_ReadFilterRow(const StringTable* table, int row, SndFilterParams* out) {
  out->type = static_cast<uint32_t>(SND_FilterTypeFromName(StringTable_GetColumnValueForRow(table, row, 2)));
  out->frequency = SND_CellFloat(table, row, 3);
  out->gain = SND_CellFloat(table, row, 4);
  out->q = SND_CellFloat(table, row, 5);
  out->enabled = 1;
}

// A cell that does not start with a number reads as 0, as atof gives no error.
float SND_CellFloat(const StringTable* table, int row, int column) {
  return static_cast<float>(std::atof(StringTable_GetColumnValueForRow(table, row, column)));
}

const StringTable* SND_FindSoundTable(const char* name) {
  if (!DB_XAssetExists(ASSET_TYPE_STRINGTABLE, name)) return nullptr;
  const auto* table = static_cast<const StringTable*>(DB_FindXAssetHeader(ASSET_TYPE_STRINGTABLE, name, 0));
  if (!table || table->columnCount <= 0 || table->rowCount <= 0 || !table->values) return nullptr;
  return table;
}

void SND_InitBusFilters() {
  for (SndFilterParams& f : s_filters.bus) f = kResetFilter;
  s_filters.blend = 0.0f;
  // Only these two modes run on a fade; the mute-device mode takes its strength from the voice
  // itself.
  s_filters.modes[SND_FILTER_MODE_PAINVISION].fade = SND_StillFade(0.0f);
  s_filters.modes[SND_FILTER_MODE_UNDERWATER].fade = SND_StillFade(0.0f);
  SND_LoadFilterModes();
}

void SND_LoadFilterModes() {
  s_filters.modes[SND_FILTER_MODE_PAINVISION].count = 0;
  s_filters.modes[SND_FILTER_MODE_UNDERWATER].count = 0;
  const StringTable* table = SND_FindSoundTable(SND_DEFAULTS_TABLE);
  if (!table) return;
  // The heading is matched without regard to case, but the mode names in its rows must match
  // exactly.
  int keyword = -1;
  for (int row = 0; row < table->rowCount && keyword < 0; row++)
    if (I_stricmp(StringTable_GetColumnValueForRow(table, row, 0), "filter_names") == 0) keyword = row;
  if (keyword < 0) return;
  for (int m = 0; m < SND_FILTER_MODE_COUNT; m++) SND_ReadFilterMode(table, keyword + 1, &s_filters.modes[m], kModeNames[m]);
  SndFilterMode& pain = s_filters.modes[SND_FILTER_MODE_PAINVISION];
  // Without a usable painvision row a built-in pair is used, which fills both stages. If there is
  // no "default" bus, the -1 becomes a number that matches no bus, so the entry stays without
  // effect.
  if (pain.count == 0) {
    pain.count = 1;
    pain.buses[0] = static_cast<uint32_t>(SND_FindDspBus("default"));
    pain.entries[0][0] = {3, -12.0f, 2800.0f, 1.0f, 1};
    pain.entries[0][1] = {2, -6.0f, 1000.0f, 1.0f, 1};
  }
}

void SND_SetBusFilter(int bus, int alternative, int stage, uint32_t type, float gain, float frequency, float q) {
  if (!SND_ValidEntry(bus, alternative, stage)) return;
  // The struct holds gain before frequency, while the table columns and SND_ReadFilterRow go
  // frequency first; swapping them here would still compile.
  s_filters.bus[SND_BusFilterIndex(bus, alternative, stage)] = {type, gain, frequency, q, 1};
}

void SND_DisableBusFilter(int bus, int alternative, int stage) {
  if (SND_ValidEntry(bus, alternative, stage)) s_filters.bus[SND_BusFilterIndex(bus, alternative, stage)].enabled = 0;
}

void SND_SetFilterBlend(float value) { s_filters.blend = value; }

// The voice's settings are rebuilt from the defaults on every call, so nothing carries over from
// an earlier mode.
void SND_UpdateVoiceFilters(int voice, int bus, float extraLowPass) {
  if (bus < 0 || bus >= SND_MAX_DSP_BUSES) return;
  SndVoiceFilterSettings settings;
  SND_DefaultFilterSettings(&settings);
  std::memcpy(settings.params, &s_filters.bus[SND_BusFilterIndex(bus, 0, 0)], sizeof(settings.params));
  const float occlusion = SND_GetVoiceOcclusion(voice);
  const bool environment = Dvar_GetBoolByHash(SND_DVAR_ENVIRONMENT_FILTER);
  // Entries in chain order: stage 0 A, stage 1 A, stage 0 B, stage 1 B.
  for (int i = 0; i < 4; i++) {
    const bool stage0 = i % 2 == 0;
    // Stage 0 entries need some occlusion and stage 1 entries need the environment dvar. Only the
    // low byte of enabled is the flag. Mode entries are written after this loop, so neither
    // condition switches them off.
    if (!(stage0 ? occlusion > 0.0f : environment)) settings.params[i].enabled &= ~0xFFu;
  }
  settings.weights[0] = occlusion;
  settings.weights[1] = s_filters.blend;
  const SndFilterMode* mode = nullptr;
  float strength = 0.0f;
  const float muteAmount = SND_GetVoiceMuteAmount(voice);
  // One mode wins: painvision, then the mute device, then underwater. A voice with a mute amount
  // therefore ignores underwater even on a flagged bus.
  if (SND_ModeOnBus(s_filters.modes[SND_FILTER_MODE_PAINVISION], bus)) {
    mode = &s_filters.modes[SND_FILTER_MODE_PAINVISION];
    strength = mode->fade.current;
  } else if (muteAmount != 0.0f) {
    mode = &s_filters.modes[SND_FILTER_MODE_MUTE_DEVICE];
    strength = muteAmount;
  } else if (SND_ModeOnBus(s_filters.modes[SND_FILTER_MODE_UNDERWATER], bus)) {
    mode = &s_filters.modes[SND_FILTER_MODE_UNDERWATER];
    strength = mode->fade.current;
  }
  if (mode) {
    bool took[2] = {};
    for (uint32_t e = 0; e < mode->count && e < SND_MAX_FILTER_MODE_ENTRIES; e++) {
      if (mode->buses[e] != static_cast<uint32_t>(bus) && mode->buses[e] != SND_FILTER_ALL_BUSES) continue;
      for (int stage = 0; stage < 2; stage++) {
        if (!(mode->entries[e][stage].enabled & 0xFFu)) continue;
        // Modes replace the B side (entries 2 and 3) and leave the bus's A side in place to blend
        // against.
        settings.params[2 + stage] = mode->entries[e][stage];
        took[stage] = true;
      }
    }
    // The weight falls as the mode grows: strength 0.25 gives 0.75, full strength gives 0. This
    // replaces the occlusion or blend weight, but only for a stage the mode really filled.
    for (int stage = 0; stage < 2; stage++)
      if (took[stage]) settings.weights[stage] = 1.0f - strength;
  }
  settings.extraLowPass = extraLowPass;
  SND_SetVoiceFilterSettings(voice, &settings);
}

void SND_StartUnderwater() {
  SndFilterMode& m = s_filters.modes[SND_FILTER_MODE_UNDERWATER];
  for (uint32_t e = 0; e < m.count && e < SND_MAX_FILTER_MODE_ENTRIES; e++) {
    if (m.buses[e] == SND_FILTER_ALL_BUSES) {
      for (int b = 0; b < SND_GetDspBusCount() && b < SND_MAX_DSP_BUSES; b++) m.busFlags[b] = 1;
    } else if (m.buses[e] < SND_MAX_DSP_BUSES) {
      m.busFlags[m.buses[e]] = 1;
    }
  }
  // The target test keeps repeated calls from restarting a fade that is already on its way up.
  if (m.fade.target < 1.0f) SND_SetFadeTarget(&m.fade, 1.0f, 0.0f, 1.0f, 500);
}

void SND_StopUnderwater() {
  SndFilterMode& m = s_filters.modes[SND_FILTER_MODE_UNDERWATER];
  // The bus flags stay set here; clearing them now would cut the effect off instead of letting it
  // fade.
  if (m.fade.target > 0.0f) SND_SetFadeTarget(&m.fade, 0.0f, 0.0f, 1.0f, 100);
}

void SND_UpdateFilterModes(float msec) {
  for (int i : {SND_FILTER_MODE_PAINVISION, SND_FILTER_MODE_UNDERWATER}) {
    SndFilterMode& m = s_filters.modes[i];
    SND_FadeStep(&m.fade, msec);
    // Both values must be 0: right after a start the current value is still 0 while the target is
    // 1, and the flags must survive that.
    if (m.fade.current == 0.0f && m.fade.target == 0.0f) std::memset(m.busFlags, 0, sizeof(m.busFlags));
  }
}

const SndFilterMode* SND_GetFilterMode(int mode) {
  return mode >= 0 && mode < SND_FILTER_MODE_COUNT ? &s_filters.modes[mode] : nullptr;
}

const SndFilterParams* SND_GetBusFilter(int bus, int alternative, int stage) {
  return SND_ValidEntry(bus, alternative, stage) ? &s_filters.bus[SND_BusFilterIndex(bus, alternative, stage)] : nullptr;
}
