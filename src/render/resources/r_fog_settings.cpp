/*
 * Keeps every local client's fog records in one static bank and starts transitions between them.
 * Records sit client by client, so the getter's index is client times the slot count plus slot,
 * and the setter and the transition both reach the bank through it. Starting a transition only
 * fills the source and target records and stamps times on the target; nothing here does the
 * blending.
 */
#include "render/resources/r_fog_settings.h"

#include <cstring>

#include "core/memory/mem_file.h"
#include "render/resources/r_tonemap.h"

namespace {

struct FogSettingsGlobals {
  AtmosFogSettings slots[R_FOG_LOCAL_CLIENTS * R_FOG_SLOT_COUNT];
  uint32_t current[R_FOG_LOCAL_CLIENTS];
};
FogSettingsGlobals s_fog;

bool R_FogSlotValid(int client, int slot) {
  return client >= 0 && client < R_FOG_LOCAL_CLIENTS && slot >= 0 && slot < R_FOG_SLOT_COUNT;
}

// After a reset both fields are zero, so the first transition finds no fog in effect.
bool R_FogSettingsHoldFog(const AtmosFogSettings& s) { return s.atmospheric || s.firstValue != 0.0f; }

}  // namespace

void R_ResetFogSettings() {
  std::memset(&s_fog, 0, sizeof(s_fog));
  for (AtmosFogSettings& s : s_fog.slots) s.factor = 1.0f;
}

void R_ArchiveFogSettings(MemFile* file) {
  // Raw bytes: the order of the two transfers and the record layout are the archive's format.
  MemFile_Transfer(file, sizeof(s_fog.slots), s_fog.slots);
  MemFile_Transfer(file, sizeof(s_fog.current), s_fog.current);
  // A damaged archive cannot name a slot past the bank.
  for (uint32_t& c : s_fog.current)
    if (c >= R_FOG_SLOT_COUNT) c = 0;
}

AtmosFogSettings* R_GetFogSettingsSlot(int client, int slot) {
  return R_FogSlotValid(client, slot) ? &s_fog.slots[client * R_FOG_SLOT_COUNT + slot] : nullptr;
}

uint32_t R_SetFogSettingsSlot(int client, const AtmosFogSettings* record, int slot) {
  AtmosFogSettings* s = R_GetFogSettingsSlot(client, slot);
  if (!s || !record) return 0;
  *s = *record;
  return s->lastWord;
}

void R_StartFogTransition(int client, int slot, uint32_t startTime, uint32_t duration) {
  if (!R_FogSlotValid(client, slot)) return;
  s_fog.current[client] = static_cast<uint32_t>(slot);
  AtmosFogSettings* inEffect = R_GetFogSettingsSlot(client, R_FOG_SLOT_IN_EFFECT);
  AtmosFogSettings* source = R_GetFogSettingsSlot(client, R_FOG_SLOT_SOURCE);
  AtmosFogSettings* target = R_GetFogSettingsSlot(client, R_FOG_SLOT_TARGET);
  // Copied by value because slot may itself be the source or target, which are overwritten below.
  const AtmosFogSettings requested = *R_GetFogSettingsSlot(client, slot);
  if (R_FogSettingsHoldFog(*inEffect)) {
    *source = *inEffect;
  } else {
    *source = requested;
    // With no fog to blend from, source equals target and both times become 0.
    duration = 0;
  }
  *target = requested;
  target->startTime = duration ? startTime : 0;
  // Start 1000 with duration 500 ends at 1500.
  target->endTime = duration ? startTime + duration : 0;
}

uint32_t R_GetFogSettingsCurrentSlot(int client) {
  return client >= 0 && client < R_FOG_LOCAL_CLIENTS ? s_fog.current[client] : 0;
}

float R_ExposureScale(float ev, float scale) {
  // This exact value switches scaling off: the result is 1 whatever scale is.
  if (ev == R_EXPOSURE_SCALE_NONE_EV) return 1.0f;
  return EVBiasedLuminance(ev) * scale;
}
