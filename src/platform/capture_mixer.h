#pragma once
// The recording controls of the sound cards: the ALSA simple mixer's "Capture" element of each
// card, its volume on a 0..65535 scale and its mute. A failing call changes nothing.

#include <cstdint>

struct CaptureMixerBackend {
  int (*countDevices)();
  // The device opens and has a capture line.
  bool (*hasCaptureLine)(int device);
  bool (*getVolume)(int device, uint32_t* volume);
  bool (*setVolume)(int device, uint32_t volume);
  bool (*getMute)(int device, bool* muted);
  bool (*setMute)(int device, bool muted);
};

const CaptureMixerBackend* CaptureMixer_Get();
void CaptureMixer_SetBackend(const CaptureMixerBackend* backend);  // null: ALSA
