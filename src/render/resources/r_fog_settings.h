#pragma once
// Each local client's bank of atmospheric fog settings: the map's fog, the server's "atmosfog",
// the fog in effect, a transition's source and target, and a view override.

#include <cstddef>
#include <cstdint>

struct MemFile;

constexpr int R_FOG_LOCAL_CLIENTS = 4;
constexpr int R_FOG_SLOT_COUNT = 7;
constexpr int R_FOG_SLOT_MAP = 0;
constexpr int R_FOG_SLOT_SERVER = 1;
constexpr int R_FOG_SLOT_IN_EFFECT = 2;
constexpr int R_FOG_SLOT_SOURCE = 3;
constexpr int R_FOG_SLOT_TARGET = 4;
constexpr int R_FOG_SLOT_OVERRIDE = 5;
constexpr int R_ATMOS_FOG_VALUES = 22;  // the "atmosfog" command's numbers
constexpr float R_EXPOSURE_SCALE_NONE_EV = -8.0f;

// One fog definition: the "atmosfog" form (atmospheric set) or the plain form, whose first value
// 0 means no fog; densities and colours (bytes blue, green, red, alpha) as the light sets give
// them; the transition's times; the record's last word.
struct AtmosFogSettings {
  uint8_t atmospheric;
  uint8_t pad[3];
  float firstValue;
  float factor;
  float densities[4];
  uint32_t colors[4];
  float values[R_ATMOS_FOG_VALUES];
  uint32_t startTime;
  uint32_t endTime;
  uint32_t lastWord;
};
static_assert(sizeof(AtmosFogSettings) == 144 && offsetof(AtmosFogSettings, lastWord) == 140);

void R_ResetFogSettings();
void R_ArchiveFogSettings(MemFile* file);
// Null for a client or slot out of range.
AtmosFogSettings* R_GetFogSettingsSlot(int client, int slot);
// The record's last word; 0 (and nothing copied) for a client or slot out of range.
uint32_t R_SetFogSettingsSlot(int client, const AtmosFogSettings* record, int slot);
void R_StartFogTransition(int client, int slot, uint32_t startTime, uint32_t duration);
uint32_t R_GetFogSettingsCurrentSlot(int client);
float R_ExposureScale(float ev, float scale);
