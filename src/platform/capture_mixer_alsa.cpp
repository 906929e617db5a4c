/*
 * Reads and sets each card's "Capture" volume and mute through the ALSA simple mixer, and hands
 * these functions out as a table unless another one has been set. A device number is an ALSA card
 * number. The functions that take one build an OpenElement on the stack, work on its element and
 * leave the closing to its destructor on every return path.
 */
#include <alsa/asoundlib.h>

#include <cstdio>

#include "platform/capture_mixer.h"

// Each call opens the card's mixer, finds the element and closes again: cards come and go, and
// the calls are rare (start-up, a changed setting, shutdown).

namespace {

constexpr uint32_t MIXER_SCALE = 65535;

const CaptureMixerBackend* s_backend;

// elem belongs to mixer and is valid only while this object lives; it stays null when a step
// fails, which callers test.
struct OpenElement {
  snd_mixer_t* mixer = nullptr;
  snd_mixer_elem_t* elem = nullptr;
  explicit OpenElement(int card) {
    char name[32];
    std::snprintf(name, sizeof(name), "hw:%d", card);
    if (snd_mixer_open(&mixer, 0) < 0) {
      mixer = nullptr;
      return;
    }
    if (snd_mixer_attach(mixer, name) < 0 || snd_mixer_selem_register(mixer, nullptr, nullptr) < 0 ||
        snd_mixer_load(mixer) < 0) {
      // mixer stays set here, so the destructor still closes a handle that opened but did not
      // load.
      return;
    }
    snd_mixer_selem_id_t* id;
    snd_mixer_selem_id_alloca(&id);
    snd_mixer_selem_id_set_index(id, 0);
    snd_mixer_selem_id_set_name(id, "Capture");
    elem = snd_mixer_find_selem(mixer, id);
  }
  ~OpenElement() {
    if (mixer) snd_mixer_close(mixer);
  }
  OpenElement(const OpenElement&) = delete;
  OpenElement& operator=(const OpenElement&) = delete;
};

int CountDevices() {
  int count = 0;
  // Gives the highest card number plus one: cards 0 and 2 give 3.
  for (int card = -1; snd_card_next(&card) == 0 && card >= 0;) count = card + 1;
  return count;
}

bool HasCaptureLine(int device) {
  OpenElement e(device);
  return e.elem && snd_mixer_selem_has_capture_volume(e.elem);
}

bool GetVolume(int device, uint32_t* volume) {
  OpenElement e(device);
  long lo = 0, hi = 0, v = 0;
  // An empty range is refused because hi - lo is the divisor below.
  if (!e.elem || snd_mixer_selem_get_capture_volume_range(e.elem, &lo, &hi) < 0 || hi <= lo) return false;
  if (snd_mixer_selem_get_capture_volume(e.elem, SND_MIXER_SCHN_FRONT_LEFT, &v) < 0) return false;
  *volume = uint32_t((v - lo) * int64_t(MIXER_SCALE) / (hi - lo));
  return true;
}

bool SetVolume(int device, uint32_t volume) {
  OpenElement e(device);
  long lo = 0, hi = 0;
  if (!e.elem || snd_mixer_selem_get_capture_volume_range(e.elem, &lo, &hi) < 0 || hi <= lo) return false;
  if (volume > MIXER_SCALE) volume = MIXER_SCALE;
  // With a range of 0 to 63, 32768 becomes 32768 * 63 / 65535 = 31, rounded down.
  return snd_mixer_selem_set_capture_volume_all(e.elem, lo + long(volume * int64_t(hi - lo) / MIXER_SCALE)) >= 0;
}

bool GetMute(int device, bool* muted) {
  OpenElement e(device);
  // The ALSA switch is on while capturing, so muted is its opposite.
  int on = 1;
  if (!e.elem || !snd_mixer_selem_has_capture_switch(e.elem)) return false;
  if (snd_mixer_selem_get_capture_switch(e.elem, SND_MIXER_SCHN_FRONT_LEFT, &on) < 0) return false;
  *muted = on == 0;
  return true;
}

bool SetMute(int device, bool muted) {
  OpenElement e(device);
  if (!e.elem || !snd_mixer_selem_has_capture_switch(e.elem)) return false;
  return snd_mixer_selem_set_capture_switch_all(e.elem, muted ? 0 : 1) >= 0;
}

constexpr CaptureMixerBackend s_alsa = {CountDevices, HasCaptureLine, GetVolume, SetVolume, GetMute, SetMute};

}  // namespace

const CaptureMixerBackend* CaptureMixer_Get() { return s_backend ? s_backend : &s_alsa; }
void CaptureMixer_SetBackend(const CaptureMixerBackend* backend) { s_backend = backend; }
