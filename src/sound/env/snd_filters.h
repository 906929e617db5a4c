#pragma once
// Bus filters and filter modes: what goes into each voice's two crossfaded filter stages. The
// filters of the voice's DSP bus are blended with one of the modes read from the sound table's
// "filter_names" section: "painvision", "underwater" (the listener's head under water) and
// "mute_device" (the voice's mute-device amount).

#include <cstdint>

#include "sound/snd_buses.h"
#include "sound/snd_mix_types.h"

constexpr int SND_MAX_FILTER_MODE_ENTRIES = 8;
constexpr uint32_t SND_FILTER_ALL_BUSES = 0xFFFFFFFEu;
constexpr uint32_t SND_DVAR_ENVIRONMENT_FILTER = 0xA7772778u;  // snd_environmentFilter
constexpr const char* SND_DEFAULTS_TABLE = "soundtables/mp_defaults.csv";

enum SndFilterModeIndex { SND_FILTER_MODE_PAINVISION, SND_FILTER_MODE_UNDERWATER, SND_FILTER_MODE_MUTE_DEVICE, SND_FILTER_MODE_COUNT };

struct SndFilterMode {
  uint32_t count;
  uint32_t buses[SND_MAX_FILTER_MODE_ENTRIES];
  SndFilterParams entries[SND_MAX_FILTER_MODE_ENTRIES][2];  // stage 0, stage 1
  uint32_t busFlags[SND_MAX_DSP_BUSES];
  SndFade fade;
};

struct StringTable;

// A loaded sound table with cells; null when missing or empty.
const StringTable* SND_FindSoundTable(const char* name);
float SND_CellFloat(const StringTable* table, int row, int column);
// The filter of a "filter_names" row, enabled: column 2 the type by name, 3 the frequency, 4 the
// gain, 5 the Q. The client game's zone filters and the filter modes read their rows with it.
void SND_ReadFilterRow(const StringTable* table, int row, SndFilterParams* out);

void SND_InitBusFilters();
// Reads the modes from the defaults table (none without it).
void SND_LoadFilterModes();
void SND_SetBusFilter(int bus, int alternative, int stage, uint32_t type, float gain, float frequency, float q);
void SND_DisableBusFilter(int bus, int alternative, int stage);
void SND_SetFilterBlend(float value);
void SND_UpdateVoiceFilters(int voice, int bus, float extraLowPass);
void SND_StartUnderwater();
void SND_StopUnderwater();
void SND_UpdateFilterModes(float msec);
const SndFilterMode* SND_GetFilterMode(int mode);
// Entry (bus, alternative, stage) of the bus filters; null out of range.
const SndFilterParams* SND_GetBusFilter(int bus, int alternative, int stage);
