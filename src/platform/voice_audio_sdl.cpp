/*
 * Captures the microphone through SDL and mixes the talkers' looping buffers into one mono output
 * device. Capture has no callback: SDL queues the samples and CaptureRead drains them. For output,
 * the Buffer functions change shared state under the device lock while MixCallback reads it on
 * SDL's audio thread. The output device opens with the first BufferPlay and closes when the last
 * buffer is released. All of it is reached through the table that VoiceAudio_Get returns.
 */
#include <SDL.h>

#include <cstring>

#include "platform/voice_audio.h"

// The talkers' buffers are mixed in SDL's callback: each is read at its own frequency by linear
// steps over its samples (the resampling that lets a buffer play a little fast or slow), and the
// sum is clipped. Buffers are changed under the device's lock, which the callback holds.

namespace {

constexpr uint32_t VOICE_OUTPUT_RATE = 48000;
constexpr int VOICE_OUTPUT_SAMPLES = 512;

struct VoiceAudioBuffer {
  bool used;
  bool playing;
  uint32_t bytes;
  uint32_t frequency;
  // Fractional, so a buffer can advance by less than one sample per output sample; kept below the
  // sample count by wrapping.
  double cursor;  // in samples
  int16_t samples[VOICE_AUDIO_MAX_BUFFER_BYTES / 2];
};

struct VoiceAudioGlobals {
  bool audioInit;
  SDL_AudioDeviceID capture;
  SDL_AudioDeviceID output;
  VoiceAudioBuffer buffers[VOICE_AUDIO_MAX_BUFFERS];
  const VoiceAudioBackend* backend;
};
VoiceAudioGlobals s_va;

bool InitAudio() {
  // SDL counts initialisations; the flag keeps this to one, matched by the single quit in
  // QuitAudioIfIdle.
  if (!s_va.audioInit) s_va.audioInit = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  return s_va.audioInit;
}

// Audio stays initialised while a device of voice chat is open.
void QuitAudioIfIdle() {
  if (!s_va.audioInit || s_va.capture || s_va.output) return;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  s_va.audioInit = false;
}

void SDLCALL MixCallback(void*, Uint8* stream, int len) {
  int16_t* out = reinterpret_cast<int16_t*>(stream);
  int count = len / 2;
  // SDL does not clear the stream, and the buffers below add to what is there.
  std::memset(stream, 0, size_t(len));
  for (VoiceAudioBuffer& b : s_va.buffers) {
    if (!b.used || !b.playing || b.bytes < 4) continue;
    uint32_t n = b.bytes / 2;
    // Samples to advance per output sample: 8000 Hz gives 1/6, so each input sample spans six
    // output ones.
    double step = double(b.frequency) / VOICE_OUTPUT_RATE;
    for (int i = 0; i < count; i++) {
      uint32_t at = uint32_t(b.cursor) % n;
      double frac = b.cursor - double(uint32_t(b.cursor));
      // A cursor of 10.5 takes half of sample 10 and half of 11. The modulo blends the last sample
      // into the first, so the loop has no gap.
      double v = b.samples[at] * (1.0 - frac) + b.samples[(at + 1) % n] * frac;
      int sum = out[i] + int(v);
      // Clipped after each buffer, since out holds 16 bits: 30000 + 10000 is stored as 32767.
      out[i] = int16_t(sum > 32767 ? 32767 : sum < -32768 ? -32768 : sum);
      b.cursor += step;
      if (b.cursor >= n) b.cursor -= n;
    }
  }
}

bool OpenOutput() {
  if (s_va.output) return true;
  if (!InitAudio()) return false;
  SDL_AudioSpec want{};
  want.freq = VOICE_OUTPUT_RATE;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = VOICE_OUTPUT_SAMPLES;
  want.callback = MixCallback;
  s_va.output = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  if (s_va.output) SDL_PauseAudioDevice(s_va.output, 0);
  // Does nothing when the device has opened; after a failure it undoes InitAudio unless capture is
  // still using it.
  QuitAudioIfIdle();
  return s_va.output != 0;
}

VoiceAudioBuffer* Buffer(int h) {
  if (h < 0 || h >= VOICE_AUDIO_MAX_BUFFERS || !s_va.buffers[h].used) return nullptr;
  return &s_va.buffers[h];
}

// Holds the output device's lock for a scope. It tests the handle on entry and again on exit, so
// code that opens or closes the device must not do so in the middle of a plain Locked scope.
struct Locked {
  Locked() {
    if (s_va.output) SDL_LockAudioDevice(s_va.output);
  }
  ~Locked() {
    if (s_va.output) SDL_UnlockAudioDevice(s_va.output);
  }
};

bool CaptureOpen(uint32_t rate) {
  // A device that is already open keeps the rate it was opened with.
  if (s_va.capture) return true;
  if (!InitAudio()) return false;
  SDL_AudioSpec want{};
  want.freq = int(rate);
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 512;
  s_va.capture = SDL_OpenAudioDevice(nullptr, 1, &want, nullptr, 0);
  if (s_va.capture) SDL_PauseAudioDevice(s_va.capture, 0);
  QuitAudioIfIdle();
  return s_va.capture != 0;
}

int CaptureRead(int16_t* out, int maxSamples) {
  if (!s_va.capture) return -1;
  if (SDL_GetAudioDeviceStatus(s_va.capture) == SDL_AUDIO_STOPPED) return -1;
  if (maxSamples <= 0) return 0;
  // Never waits: returns what has arrived, possibly 0. SDL counts bytes, two per sample.
  return int(SDL_DequeueAudio(s_va.capture, out, uint32_t(maxSamples) * 2) / 2);
}

void CaptureClose() {
  if (s_va.capture) SDL_CloseAudioDevice(s_va.capture);
  s_va.capture = 0;
  QuitAudioIfIdle();
}

int BufferCreate(uint32_t bytes, uint32_t rate) {
  // The output device opens with the first buffer that plays: a machine nobody talks to keeps
  // its sound output to itself.
  if (bytes < 4 || bytes > VOICE_AUDIO_MAX_BUFFER_BYTES) return -1;
  Locked lock;
  for (int h = 0; h < VOICE_AUDIO_MAX_BUFFERS; h++) {
    VoiceAudioBuffer& b = s_va.buffers[h];
    if (b.used) continue;
    b.used = true;
    b.playing = false;
    // Drops an odd last byte so that the buffer holds whole samples: 4001 becomes 4000.
    b.bytes = bytes & ~1u;
    b.frequency = rate;
    b.cursor = 0;
    // A reused slot still holds the last talker's samples; cleared, the parts not yet written play
    // as silence.
    std::memset(b.samples, 0, sizeof(b.samples));
    return h;
  }
  return -1;
}

void BufferRelease(int h) {
  Locked lock;
  if (VoiceAudioBuffer* b = Buffer(h)) b->used = b->playing = false;
  for (const VoiceAudioBuffer& b : s_va.buffers) {
    if (b.used) return;
  }
  // The last buffer gone: the output device closes (after the lock's release).
  if (s_va.output) {
    // Unlocked by hand because closing waits for the audio thread, which may need the lock. With
    // output set to 0, the destructor of lock then skips its own unlock.
    SDL_UnlockAudioDevice(s_va.output);
    SDL_CloseAudioDevice(s_va.output);
    s_va.output = 0;
    QuitAudioIfIdle();
  }
}

bool BufferWrite(int h, uint32_t pos, const void* data, uint32_t bytes) {
  Locked lock;
  VoiceAudioBuffer* b = Buffer(h);
  if (!b || pos >= b->bytes || bytes > b->bytes) return false;
  const uint8_t* src = static_cast<const uint8_t*>(data);
  uint8_t* dst = reinterpret_cast<uint8_t*>(b->samples);
  // The part that fits before the end; the rest goes to the start. In a buffer of 8000 bytes, 2000
  // written at 7000 split into 1000 and 1000. As bytes never exceeds the buffer, one wrap is
  // enough.
  uint32_t first = bytes < b->bytes - pos ? bytes : b->bytes - pos;
  std::memcpy(dst + pos, src, first);
  std::memcpy(dst, src + first, bytes - first);
  return true;
}

bool BufferPlay(int h) {
  // The device opens before the lock is taken: otherwise Locked would find no device to lock on
  // entry but one to unlock on exit. A bad handle opens nothing.
  if (!Buffer(h) || !OpenOutput()) return false;
  Locked lock;
  VoiceAudioBuffer* b = Buffer(h);
  if (b) b->playing = true;
  return b != nullptr;
}

void BufferStop(int h) {
  Locked lock;
  // The cursor stays where it is, so a later BufferPlay goes on from there.
  if (VoiceAudioBuffer* b = Buffer(h)) b->playing = false;
}

bool BufferGetPosition(int h, uint32_t* playCursor) {
  Locked lock;
  VoiceAudioBuffer* b = Buffer(h);
  if (!b) return false;
  *playCursor = (uint32_t(b->cursor) * 2) % b->bytes;
  return true;
}

void BufferSetPosition(int h, uint32_t playCursor) {
  Locked lock;
  // Converts bytes to whole samples: byte 21 becomes sample 10. A position past the end wraps.
  if (VoiceAudioBuffer* b = Buffer(h)) b->cursor = double((playCursor % b->bytes) / 2);
}

void BufferSetFrequency(int h, uint32_t hz) {
  Locked lock;
  if (VoiceAudioBuffer* b = Buffer(h)) b->frequency = hz;
}

// The entries are matched by position and must follow the field order of VoiceAudioBackend.
constexpr VoiceAudioBackend s_sdlBackend = {CaptureOpen,   CaptureRead, CaptureClose,      BufferCreate,
                                            BufferRelease, BufferWrite, BufferPlay,        BufferStop,
                                            BufferGetPosition, BufferSetPosition, BufferSetFrequency};

}  // namespace

const VoiceAudioBackend* VoiceAudio_Get() { return s_va.backend ? s_va.backend : &s_sdlBackend; }
// Keeps the pointer, not a copy, so the table must live for as long as it is set.
void VoiceAudio_SetBackend(const VoiceAudioBackend* backend) { s_va.backend = backend; }
