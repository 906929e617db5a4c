#include <SDL.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/audio_device.h"

// SDL is only the PCM sink: the callback drains the endpoint ring; SDL converts our rate and
// layout to the hardware's where they differ.

// Written by the thread that opens and closes, read by SDL's threads in the device watch.
static std::atomic<SDL_AudioDeviceID> s_sdlDevice;
static bool s_sdlInit;
// What the last open that failed tried, and SDL's reason (its error text is per thread and is
// overwritten by the next call).
static char s_sdlFailedDevice[128];
static char s_sdlFailure[256];

static void SDLCALL SND_SdlCallback(void*, Uint8* stream, int len) {
  SND_DeviceReadRing(stream, size_t(len));
}

// libasound prints every failed open of a machine without a sound card on standard error; the
// device's own line says that sound is off and why. SDL loads the same library by its name, so
// the handler set here is the one it meets.
using AlsaErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
static void SND_IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

static void SND_QuietAlsa() {
  void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
  if (!alsa) return;  // kept open: the handler lives in it
  using SetHandler = int (*)(AlsaErrorHandler);
  if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) set(SND_IgnoreAlsaError);
}

// Devices come and go on SDL's own threads: only flags are set there.
static int SDLCALL SND_SdlWatchDevices(void*, SDL_Event* ev) {
  if (ev->type == SDL_AUDIODEVICEADDED && !ev->adevice.iscapture) SND_DeviceSignalAdded();
  if (ev->type == SDL_AUDIODEVICEREMOVED && !ev->adevice.iscapture && ev->adevice.which != 0 && ev->adevice.which == s_sdlDevice)
    SND_DeviceSignalLost();
  return 1;
}

static void SND_SdlNoteFailure(const char* device) {
  std::snprintf(s_sdlFailedDevice, sizeof(s_sdlFailedDevice), "%s", device);
  const char* error = SDL_GetError();
  std::snprintf(s_sdlFailure, sizeof(s_sdlFailure), "%s", error && error[0] ? error : "no reason given");
}

// The device an open without a name gets: the first the driver lists, else the driver's default.
static void SND_SdlDefaultDeviceName(char* out, size_t size) {
  const char* driver = SDL_GetCurrentAudioDriver();
  const char* named = SDL_getenv("AUDIODEV");
  const char* first = SDL_GetNumAudioDevices(0) > 0 ? SDL_GetAudioDeviceName(0, 0) : nullptr;
  const char* name = named && named[0] ? named : first ? first : "default";
  std::snprintf(out, size, "%s (%s)", name, driver ? driver : "no driver");
}

static bool SND_SdlInit() {
  if (s_sdlInit) return true;
  SND_QuietAlsa();
  SDL_AddEventWatch(SND_SdlWatchDevices, nullptr);
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    SDL_DelEventWatch(SND_SdlWatchDevices, nullptr);
    SND_SdlNoteFailure("none (no audio driver started)");
    return false;
  }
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
  if (!probe) {
    char device[128];
    SND_SdlDefaultDeviceName(device, sizeof(device));
    SND_SdlNoteFailure(device);
    return false;
  }
  SDL_CloseAudioDevice(probe);
  SND_FromSpec(got, out);
  return true;
}

// While resting: the format to open again with (closed, except on the disk writer).
static SndNegotiated s_sdlFormat;
static bool s_sdlResting;

static bool SND_SdlStart(const SndNegotiated* fmt) {
  if (!SND_SdlInit()) return false;
  s_sdlFormat = *fmt;
  s_sdlResting = false;
  SDL_AudioSpec want{};
  want.freq = int(fmt->rate);
  want.format = fmt->integerOutput ? AUDIO_S16SYS : AUDIO_F32SYS;
  want.channels = uint8_t(fmt->channels);
  want.samples = uint16_t(fmt->rate / 200);  // 5 ms callbacks keep a 20 ms ring fed
  want.callback = SND_SdlCallback;
  const SDL_AudioDeviceID opened = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  if (!opened) {
    char device[128];
    SND_SdlDefaultDeviceName(device, sizeof(device));
    SND_SdlNoteFailure(device);
    return false;
  }
  s_sdlDevice = opened;
  SDL_PauseAudioDevice(opened, 0);
  return true;
}

static void SND_SdlStop() {
  s_sdlResting = false;
  if (const SDL_AudioDeviceID device = s_sdlDevice.exchange(0)) SDL_CloseAudioDevice(device);
}

// A paused SDL device is still serviced at its period by SDL's thread: a resting device is
// closed, and opened again on the next sound. The disk writer is paused instead: its file is the
// whole output, which it goes on filling with silence at the device's pace.
static void SND_SdlRest(bool resting) {
  const char* driver = SDL_GetCurrentAudioDriver();
  if (driver && SDL_strcmp(driver, "disk") == 0) {
    if (const SDL_AudioDeviceID device = s_sdlDevice) SDL_PauseAudioDevice(device, resting ? 1 : 0);
    return;
  }
  if (resting) {
    if (const SDL_AudioDeviceID device = s_sdlDevice.exchange(0)) {
      SDL_CloseAudioDevice(device);
      s_sdlResting = true;
    }
  } else if (s_sdlResting) {
    const SndNegotiated format = s_sdlFormat;
    if (!SND_SdlStart(&format)) SND_DeviceSignalLost();
  }
}

static bool SND_SdlIsLost() {
  const SDL_AudioDeviceID device = s_sdlDevice;
  return device && SDL_GetAudioDeviceStatus(device) == SDL_AUDIO_STOPPED;
}

static void SND_SdlDescribeFailure(char* device, size_t deviceSize, char* reason, size_t reasonSize) {
  std::snprintf(device, deviceSize, "%s", s_sdlFailedDevice[0] ? s_sdlFailedDevice : "default");
  std::snprintf(reason, reasonSize, "%s", s_sdlFailure[0] ? s_sdlFailure : "no reason given");
}

static const SndAudioBackend s_sdlBackend = {SND_SdlGetMixFormat, SND_SdlStart, SND_SdlStop, SND_SdlIsLost,
                                             SND_SdlDescribeFailure, SND_SdlRest};

const SndAudioBackend* SND_SdlAudioBackend() { return &s_sdlBackend; }
