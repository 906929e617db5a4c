#include "platform/audio_device.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "core/config/dvar.h"

// Endpoint ring: written by the mixer thread only, drained by the backend's callback only.
// Stop, wake and device-change share one condition variable, so one wait serves all three.

static constexpr uint32_t SND_MIX_RATE = 48000;
static constexpr int SND_MAX_BLOCK_FRAMES = 1920;
static constexpr int SND_WAIT_LIMIT_MS = 100;  // a stalled callback never stalls the mixer

struct SndOutputDevice {
  const SndAudioBackend* backend;
  bool open;
  SndNegotiated format;
  uint32_t frameBytes;
  uint32_t bufferFrames;
  uint8_t* ring;  // bufferFrames * frameBytes
  std::atomic<uint64_t> written;  // bytes, mixer thread
  std::atomic<uint64_t> read;     // bytes, backend callback
  float* staging;
  uint8_t block[SND_MAX_BLOCK_FRAMES * SND_DEVICE_MAX_CHANNELS * sizeof(float)];
  std::mutex lock;
  std::condition_variable wake;
  bool stopSignal;
  bool bufferSignal;
  std::atomic<bool> changed;
  uint32_t outputRate;
  // Reads that found the ring short once the mixer had started writing: each is a gap of
  // silence the listener hears. Counted by the backend's callback, read by anyone.
  std::atomic<uint64_t> underruns;
  std::atomic<bool> added;  // a device came since the last open was tried
  std::atomic<bool> resting;
  std::atomic<bool> outputChanged;
  std::atomic<int> openChannels;
  bool everOpened;
  std::atomic<uint32_t> attempts;
  bool offReported;         // the off line is out; cleared by the next open that works
  char offText[SND_DEVICE_OFF_TEXT_SIZE];
};

static SndOutputDevice s_dev;
alignas(16) static float s_mixFrame[SND_MAX_BLOCK_FRAMES * 6];

static uint32_t SND_BlockFrames(uint32_t rate) {
  return uint32_t(((uint64_t(rate) * 480u * 91625969u) >> 32) >> 10);
}

int SND_ChannelClass(int channels) {
  if (channels == 1) return 1;
  if (channels == 2 || channels == 3) return 2;
  if (channels == 4) return 4;
  if (channels == 5 || channels == 6) return 6;
  return 8;
}

bool SND_NegotiateFormat(const SndDeviceFormat* mix, bool largeBuffer, SndNegotiated* out) {
  uint16_t kind = mix->tag == SND_FORMAT_EXTENSIBLE ? mix->subFormat : mix->tag;
  if (kind == SND_FORMAT_PCM && mix->bits == 16)
    out->integerOutput = true;
  else if (kind == SND_FORMAT_FLOAT && mix->tag != SND_FORMAT_PCM)
    out->integerOutput = false;
  else
    return false;
  if (mix->channels == 0 || mix->channels > SND_DEVICE_MAX_CHANNELS || mix->rate == 0)
    return false;
  uint32_t rate = SND_MIX_RATE;
  while (rate < mix->rate && rate < SND_DEVICE_MAX_RATE) rate *= 2;
  out->rate = rate;
  out->channels = mix->channels;
  out->converted = rate != mix->rate;
  out->bufferMs = largeBuffer ? 80 : 20;
  return true;
}

static Dvar* SND_RegisterDeviceSettings() {
  Dvar_RegisterBool(SND_HASH_LARGE_BUFFER, "", false, 0);
  Dvar_RegisterBool(SND_HASH_RATE_CONVERTED, "", false, 0);
  return Dvar_RegisterInt(SND_HASH_CHANNEL_CLASS, "", 0, 0, 100, 0);
}

static void SND_FreeBuffers() {
  delete[] s_dev.ring;
  delete[] s_dev.staging;
  s_dev.ring = nullptr;
  s_dev.staging = nullptr;
}

// One line when sound goes off, naming the device and the reason (the backend's, unless one is
// given); nothing more while it stays off.
static void SND_ReportSoundOff(const char* reasonGiven = nullptr) {
  if (s_dev.offReported) return;
  s_dev.offReported = true;
  char device[128] = "default";
  char reason[256] = "the output device did not open";
  if (s_dev.backend->describeFailure) s_dev.backend->describeFailure(device, sizeof(device), reason, sizeof(reason));
  std::snprintf(s_dev.offText, sizeof(s_dev.offText), "Sound off: \"%s\" did not open: %s", device,
                reasonGiven ? reasonGiven : reason);
  std::fprintf(stderr, "%s\n", s_dev.offText);
  std::fflush(stderr);
}

static bool SND_NegotiateAndStart() {
  Dvar* channelClass = SND_RegisterDeviceSettings();
  s_dev.attempts.fetch_add(1);
  SndDeviceFormat mix{};
  if (!s_dev.backend->getMixFormat(&mix)) {
    SND_ReportSoundOff();
    return false;
  }
  Dvar_SetInt(channelClass, 0);
  Dvar_SetInt(channelClass, SND_ChannelClass(mix.channels));
  bool large = Dvar_GetBool(Dvar_FindByHash(SND_HASH_LARGE_BUFFER));
  SndNegotiated fmt{};
  if (!SND_NegotiateFormat(&mix, large, &fmt)) {
    char reason[160];
    std::snprintf(reason, sizeof(reason), "its format (%u channels, %u bits a sample, %u Hz) is not one the mixer writes",
                  unsigned(mix.channels), unsigned(mix.bits), unsigned(mix.rate));
    SND_ReportSoundOff(reason);
    return false;
  }
  if (fmt.converted) Dvar_SetBoolByHash(SND_HASH_RATE_CONVERTED, "", true);
  SND_FreeBuffers();
  s_dev.format = fmt;
  s_dev.frameBytes = fmt.channels * (fmt.integerOutput ? 2u : 4u);
  s_dev.bufferFrames = fmt.rate * fmt.bufferMs / 1000;
  s_dev.ring = new uint8_t[size_t(s_dev.bufferFrames) * s_dev.frameBytes]();
  s_dev.staging = new float[size_t(fmt.channels) * fmt.rate / 100]();
  s_dev.written.store(0);
  s_dev.read.store(0);
  s_dev.underruns.store(0);
  s_dev.changed.store(false);
  s_dev.outputRate = fmt.rate;
  if (!s_dev.backend->start(&s_dev.format)) {
    SND_FreeBuffers();
    s_dev.outputRate = SND_MIX_RATE;
    SND_ReportSoundOff();
    return false;
  }
  s_dev.open = true;
  s_dev.openChannels.store(fmt.channels);
  if (s_dev.everOpened) s_dev.outputChanged.store(true);
  s_dev.everOpened = true;
  s_dev.offReported = false;
  s_dev.offText[0] = 0;
  return true;
}

void SND_SetAudioBackend(const SndAudioBackend* backend) { s_dev.backend = backend; }

void SND_DeviceOpen() {
  if (!s_dev.backend) s_dev.backend = SND_SdlAudioBackend();
  s_dev.outputRate = SND_MIX_RATE;
  {
    std::lock_guard<std::mutex> g(s_dev.lock);
    s_dev.stopSignal = s_dev.bufferSignal = false;
  }
  SND_NegotiateAndStart();
  // A device that came while this open was tried was tried by it.
  s_dev.added.store(false);
}

static void SND_StopStream() {
  if (s_dev.open) s_dev.backend->stop();
  s_dev.open = false;
  s_dev.openChannels.store(0);
}

bool SND_DeviceReopen() {
  SND_StopStream();
  bool ok = SND_NegotiateAndStart();
  s_dev.changed.store(false);
  return ok;
}

// Without a device nothing is tried again until one is added: an open that failed fails again
// the same way, and a failing open can be slow and noisy (libraries print their own errors).
void SND_DeviceUpdate() {
  if (!s_dev.backend) return;
  if (s_dev.open && s_dev.backend->isLost()) SND_DeviceSignalLost();
  if (!s_dev.open) {
    if (s_dev.added.load()) SND_DeviceOpen();
  } else if (s_dev.changed.load()) {
    SND_DeviceReopen();
  }
}

void SND_DeviceSignalAdded() {
  std::lock_guard<std::mutex> g(s_dev.lock);
  s_dev.added.store(true);
  s_dev.wake.notify_all();
}

const char* SND_GetDeviceOffText() { return s_dev.offText; }
int SND_GetDeviceChannels() { return s_dev.openChannels.load(); }
bool SND_PeekDefaultDeviceChanged() { return s_dev.outputChanged.load(); }
bool SND_TakeDeviceChanged() { return s_dev.outputChanged.exchange(false); }
uint32_t SND_GetDeviceOpenAttempts() { return s_dev.attempts.load(); }

static uint32_t SND_PaddingFrames() {
  return uint32_t((s_dev.written.load() - s_dev.read.load()) / s_dev.frameBytes);
}

bool SND_DeviceHasRoom() {
  if (!s_dev.open) return true;
  return s_dev.bufferFrames - SND_PaddingFrames() >= SND_BlockFrames(s_dev.format.rate);
}

// Under the lock: which signal ended a wait, consumed; true when the device is to be opened again.
static bool SND_TakeWakeSignal() {
  if (s_dev.stopSignal) {
    s_dev.stopSignal = false;
  } else if (s_dev.bufferSignal) {
    s_dev.bufferSignal = false;
  } else if (s_dev.changed.load()) {
    return true;
  }
  return false;
}

static bool SND_IsWakeSignalled() {
  return s_dev.stopSignal || s_dev.bufferSignal || s_dev.changed.load() || (!s_dev.open && s_dev.added.load());
}

void SND_DeviceWait() {
  if (!s_dev.open) return;
  bool reopen = false;
  {
    std::unique_lock<std::mutex> g(s_dev.lock);
    s_dev.wake.wait_for(g, std::chrono::milliseconds(SND_WAIT_LIMIT_MS), [] {
      return s_dev.stopSignal || s_dev.bufferSignal || s_dev.changed.load();
    });
    reopen = SND_TakeWakeSignal();
  }
  if (reopen) SND_DeviceReopen();
}

void SND_DeviceRest(bool (*stillIdle)()) {
  const bool pause = s_dev.open && s_dev.backend && s_dev.backend->rest;
  bool reopen = false;
  bool signalled;
  {
    std::lock_guard<std::mutex> g(s_dev.lock);
    signalled = SND_IsWakeSignalled();
    if (signalled) reopen = SND_TakeWakeSignal();
  }
  s_dev.resting.store(true);
  // Whoever makes work after this sees the rest and wakes it; work made before is seen here.
  if (!signalled && stillIdle && !stillIdle()) signalled = true;
  if (!signalled) {
    // Outside the lock: stopping the device waits for its callback, which takes the lock.
    if (pause) s_dev.backend->rest(true);
    {
      std::unique_lock<std::mutex> g(s_dev.lock);
      s_dev.wake.wait(g, SND_IsWakeSignalled);
      reopen = SND_TakeWakeSignal();
    }
    // A resume that fails signals the device lost: the reopen below, or the next update, tries it.
    if (pause) s_dev.backend->rest(false);
  }
  s_dev.resting.store(false);
  if (reopen) SND_DeviceReopen();
}

bool SND_IsDeviceResting() { return s_dev.resting.load(); }

void SND_WakeMixer() {
  std::lock_guard<std::mutex> g(s_dev.lock);
  s_dev.bufferSignal = true;
  s_dev.wake.notify_all();
}

void SND_DeviceSignalLost() {
  std::lock_guard<std::mutex> g(s_dev.lock);
  s_dev.changed.store(true);
  s_dev.outputChanged.store(true);
  s_dev.wake.notify_all();
}

float* SND_GetMixFrame() { return s_mixFrame; }

void SND_DeviceClose() {
  {
    std::lock_guard<std::mutex> g(s_dev.lock);
    s_dev.stopSignal = true;
    s_dev.wake.notify_all();
  }
  SND_StopStream();
  SND_FreeBuffers();
  s_dev.outputRate = SND_MIX_RATE;
  s_dev.added.store(false);
  s_dev.outputChanged.store(false);
  s_dev.everOpened = false;
  s_dev.offReported = false;
  s_dev.offText[0] = 0;
}

bool SND_DeviceIsOpen() { return s_dev.open; }
const SndNegotiated* SND_DeviceFormat() { return s_dev.open ? &s_dev.format : nullptr; }
float* SND_DeviceStaging() { return s_dev.staging; }
uint64_t SND_GetDeviceUnderruns() { return s_dev.underruns.load(std::memory_order_relaxed); }
uint32_t SND_GetOutputSampleRate() { return s_dev.outputRate ? s_dev.outputRate : SND_MIX_RATE; }

void* SND_DeviceGetBuffer(uint32_t frames) {
  if (!s_dev.open || frames > SND_MAX_BLOCK_FRAMES) return nullptr;
  if (s_dev.bufferFrames - SND_PaddingFrames() < frames) return nullptr;
  return s_dev.block;
}

void SND_DeviceReleaseBuffer(uint32_t frames) {
  if (!s_dev.open) return;
  size_t cap = size_t(s_dev.bufferFrames) * s_dev.frameBytes;
  size_t bytes = size_t(frames) * s_dev.frameBytes;
  uint64_t w = s_dev.written.load(std::memory_order_relaxed);
  size_t at = size_t(w % cap);
  size_t first = bytes < cap - at ? bytes : cap - at;
  std::memcpy(s_dev.ring + at, s_dev.block, first);
  std::memcpy(s_dev.ring, s_dev.block + first, bytes - first);
  s_dev.written.store(w + bytes, std::memory_order_release);
}

void SND_DeviceReadRing(uint8_t* dst, size_t bytes) {
  size_t cap = s_dev.ring ? size_t(s_dev.bufferFrames) * s_dev.frameBytes : 0;
  uint64_t r = s_dev.read.load(std::memory_order_relaxed);
  uint64_t w = s_dev.written.load(std::memory_order_acquire);
  size_t avail = cap ? size_t(w - r) : 0;
  size_t take = bytes < avail ? bytes : avail;
  take -= take % (s_dev.frameBytes ? s_dev.frameBytes : 1);
  for (size_t done = 0; done < take;) {
    size_t at = size_t((r + done) % cap);
    size_t n = take - done < cap - at ? take - done : cap - at;
    std::memcpy(dst + done, s_dev.ring + at, n);
    done += n;
  }
  std::memset(dst + take, 0, bytes - take);
  if (take < bytes && w != 0) s_dev.underruns.fetch_add(1, std::memory_order_relaxed);
  s_dev.read.store(r + take, std::memory_order_release);
  // The mixer waits for room for a whole block: a read that leaves less wakes it for nothing.
  if (cap && s_dev.bufferFrames - (w - r - take) / s_dev.frameBytes < SND_BlockFrames(s_dev.format.rate)) return;
  std::lock_guard<std::mutex> g(s_dev.lock);
  s_dev.bufferSignal = true;
  s_dev.wake.notify_all();
}
