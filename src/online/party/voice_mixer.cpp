/*
 * Remembers the volume and mute of the capture devices so that they can be changed and put back
 * later. Mixer_FindDevices fills a static table through the platform's capture backend, and the
 * set and restore calls act only on entries marked in use. It must run before the first set,
 * because it saves whatever values are current at that moment.
 */
#include "online/party/voice_mixer.h"

#include <cstring>

#include "platform/capture_mixer.h"

namespace {

// One capture line per device: its id is the device's.
struct MixerGlobals {
  MixerDevice devices[MIXER_MAX_DEVICES];
};
MixerGlobals s_mixer;

}  // namespace

void Mixer_Clear() { std::memset(&s_mixer, 0, sizeof(s_mixer)); }

void Mixer_FindDevices() {
  Mixer_Clear();
  const CaptureMixerBackend* m = CaptureMixer_Get();
  int count = m->countDevices();
  int used = 0;
  for (int device = 0; device < count && used < MIXER_MAX_DEVICES; device++) {
    if (!m->hasCaptureLine(device)) continue;
    // Entries are packed: if only devices 0 and 2 have a capture line, they take slots 0 and 1.
    s_mixer.devices[used++] = {1, device, device, Mixer_GetVolume(device, device), Mixer_GetMute(device, device)};
  }
}

int Mixer_GetVolume(int device, int line) {
  uint32_t v = 0;
  if (device != line || !CaptureMixer_Get()->getVolume(device, &v)) return -1;
  return int(v);
}

int Mixer_GetMute(int device, int line) {
  bool muted = false;
  if (device != line || !CaptureMixer_Get()->getMute(device, &muted)) return 0;
  return muted ? 1 : 0;
}

void Mixer_SetVolume(int value) {
  for (const MixerDevice& d : s_mixer.devices) {
    // A negative value is skipped, as the cast would turn -1 into 4294967295.
    if (d.inUse && value >= 0) CaptureMixer_Get()->setVolume(d.deviceId, uint32_t(value));
  }
}

void Mixer_SetMute(int value) {
  for (const MixerDevice& d : s_mixer.devices) {
    if (d.inUse) CaptureMixer_Get()->setMute(d.deviceId, value != 0);
  }
}

void Mixer_RestoreVolume() {
  // A volume that could not be read is not written back.
  for (const MixerDevice& d : s_mixer.devices) {
    if (d.inUse && d.savedVolume >= 0) CaptureMixer_Get()->setVolume(d.deviceId, uint32_t(d.savedVolume));
  }
}

void Mixer_RestoreMute() {
  for (const MixerDevice& d : s_mixer.devices) {
    if (d.inUse) CaptureMixer_Get()->setMute(d.deviceId, d.savedMute != 0);
  }
}

const MixerDevice* Mixer_GetDevice(int index) {
  // The index is a table slot, not a device id; an unfilled slot comes back with inUse 0.
  return index >= 0 && index < MIXER_MAX_DEVICES ? &s_mixer.devices[index] : nullptr;
}
