#include <SDL.h>

#include "platform/audio_device.h"

// SDL is only the PCM sink: the callback drains the endpoint ring; SDL converts our rate and
// layout to the hardware's where they differ.

static SDL_AudioDeviceID s_sdlDevice;
static bool s_sdlInit;

static void SDLCALL SND_SdlCallback(void*, Uint8* stream, int len) {
  SND_DeviceReadRing(stream, size_t(len));
}

static bool SND_SdlInit() {
  if (!s_sdlInit && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  s_sdlInit = true;
  return true;
}

static void SND_FromSpec(const SDL_AudioSpec& spec, SndDeviceFormat* out) {
  out->tag = SDL_AUDIO_ISFLOAT(spec.format) ? SND_FORMAT_FLOAT : SND_FORMAT_PCM;
  out->subFormat = 0;
  out->bits = uint16_t(SDL_AUDIO_BITSIZE(spec.format));
  out->channels = spec.channels;
  out->rate = uint32_t(spec.freq);
}

static bool SND_SdlGetMixFormat(SndDeviceFormat* out) {
  if (!SND_SdlInit()) return false;
  SDL_AudioSpec spec{};
  if (SDL_GetDefaultAudioInfo(nullptr, &spec, 0) == 0 && spec.freq > 0 && spec.channels > 0) {
    SND_FromSpec(spec, out);
    return true;
  }
  // Drivers without a default format: whatever the device takes when offered ours.
  SDL_AudioSpec want{};
  want.freq = 48000;
  want.format = AUDIO_F32SYS;
  want.channels = 6;
  want.samples = 512;
  // A callback of our own: queue-mode devices get a tiny thread stack that cannot hold the
  // engine's thread-local storage.
  want.callback = [](void*, Uint8* stream, int len) { SDL_memset(stream, 0, size_t(len)); };
  SDL_AudioSpec got{};
  SDL_AudioDeviceID probe =
      SDL_OpenAudioDevice(nullptr, 0, &want, &got, SDL_AUDIO_ALLOW_ANY_CHANGE);
  if (!probe) return false;
  SDL_CloseAudioDevice(probe);
  SND_FromSpec(got, out);
  return true;
}

static bool SND_SdlStart(const SndNegotiated* fmt) {
  if (!SND_SdlInit()) return false;
  SDL_AudioSpec want{};
  want.freq = int(fmt->rate);
  want.format = fmt->integerOutput ? AUDIO_S16SYS : AUDIO_F32SYS;
  want.channels = uint8_t(fmt->channels);
  want.samples = uint16_t(fmt->rate / 200);  // 5 ms callbacks keep a 20 ms ring fed
  want.callback = SND_SdlCallback;
  s_sdlDevice = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  if (!s_sdlDevice) return false;
  SDL_PauseAudioDevice(s_sdlDevice, 0);
  return true;
}

static void SND_SdlStop() {
  if (s_sdlDevice) SDL_CloseAudioDevice(s_sdlDevice);
  s_sdlDevice = 0;
}

static bool SND_SdlIsLost() {
  if (!s_sdlDevice) return false;
  SDL_Event ev;
  bool removed = false;
  while (SDL_PeepEvents(&ev, 1, SDL_GETEVENT, SDL_AUDIODEVICEREMOVED, SDL_AUDIODEVICEREMOVED) > 0)
    if (!ev.adevice.iscapture && ev.adevice.which == s_sdlDevice) removed = true;
  return removed || SDL_GetAudioDeviceStatus(s_sdlDevice) == SDL_AUDIO_STOPPED;
}

static const SndAudioBackend s_sdlBackend = {SND_SdlGetMixFormat, SND_SdlStart, SND_SdlStop,
                                             SND_SdlIsLost};

const SndAudioBackend* SND_SdlAudioBackend() { return &s_sdlBackend; }
