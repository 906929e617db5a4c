/*
 * Two tables of lambdas stand in for the sound devices and work on two global records, g_audio and
 * g_mixer, which a test reads and changes directly between calls. Buffer handles and line numbers
 * are plain indices that FakeAt and LineAt turn into a pointer, or into null when the index is
 * bad, and the table entries answer null with failure or no effect. InstallFakes must come before
 * a test sets up its state, because it resets both records. SpeechLike shares none of this and
 * only computes samples.
 */
#pragma once
// Voice chat's devices played by the test: playback buffers whose play cursor the test moves,
// a microphone that never delivers, recording lines with values the test reads.

#include <cstdint>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/capture_mixer.h"
#include "platform/voice_audio.h"

namespace voicetest {

struct FakeBuffer {
  bool used = false, playing = false;
  uint32_t bytes = 0, frequency = 0, cursor = 0;
  std::vector<uint8_t> data;
  uint32_t written = 0;  // bytes ever written
};

struct FakeAudio {
  FakeBuffer buffers[VOICE_AUDIO_MAX_BUFFERS];
  bool captureOpen = false;
  bool failCreate = false;
};
inline FakeAudio g_audio;

inline FakeBuffer* FakeAt(int h) {
  return h >= 0 && h < VOICE_AUDIO_MAX_BUFFERS && g_audio.buffers[h].used ? &g_audio.buffers[h] : nullptr;
}

inline const VoiceAudioBackend kFakeAudio = {
    [](uint32_t) { return g_audio.captureOpen = true; },
    [](int16_t*, int) { return 0; },
    [] { g_audio.captureOpen = false; },
    [](uint32_t bytes, uint32_t rate) {
      if (g_audio.failCreate) return -1;
      for (int h = 0; h < VOICE_AUDIO_MAX_BUFFERS; h++) {
        FakeBuffer& b = g_audio.buffers[h];
        if (b.used) continue;
        // Releasing a buffer only clears used, so this reset drops the data, cursor and byte count
        // its last user left.
        b = FakeBuffer{};
        b.used = true;
        b.bytes = bytes;
        b.frequency = rate;
        b.data.assign(bytes, 0);
        return h;
      }
      return -1;
    },
    [](int h) {
      if (FakeBuffer* b = FakeAt(h)) b->used = false;
    },
    [](int h, uint32_t pos, const void* data, uint32_t bytes) {
      FakeBuffer* b = FakeAt(h);
      // A write is refused whole, with nothing copied, when it starts outside the buffer or is
      // longer than it. One that runs past the end wraps: 200 bytes at 900 in a buffer of 1000
      // fill 900 to 999, then 0 to 99.
      if (!b || pos >= b->bytes || bytes > b->bytes) return false;
      for (uint32_t i = 0; i < bytes; i++) b->data[(pos + i) % b->bytes] = static_cast<const uint8_t*>(data)[i];
      b->written += bytes;
      return true;
    },
    [](int h) {
      FakeBuffer* b = FakeAt(h);
      return b && (b->playing = true);
    },
    [](int h) {
      if (FakeBuffer* b = FakeAt(h)) b->playing = false;
    },
    [](int h, uint32_t* cursor) {
      FakeBuffer* b = FakeAt(h);
      // For a bad handle the caller's variable keeps its value.
      if (b) *cursor = b->cursor;
      return b != nullptr;
    },
    [](int h, uint32_t cursor) {
      if (FakeBuffer* b = FakeAt(h)) b->cursor = cursor;
    },
    [](int h, uint32_t hz) {
      if (FakeBuffer* b = FakeAt(h)) b->frequency = hz;
    },
};

// Recording lines: a device without a line, and reads or writes that fail, where the test says.
struct FakeLine {
  bool hasLine = true, failRead = false, failWrite = false;
  uint32_t volume = 0;
  bool muted = false;
};
struct FakeMixer {
  std::vector<FakeLine> lines;
};
inline FakeMixer g_mixer;

inline FakeLine* LineAt(int d) { return d >= 0 && d < int(g_mixer.lines.size()) ? &g_mixer.lines[d] : nullptr; }

inline const CaptureMixerBackend kFakeMixer = {
    [] { return int(g_mixer.lines.size()); },
    [](int d) { return LineAt(d) && LineAt(d)->hasLine; },
    [](int d, uint32_t* v) {
      FakeLine* l = LineAt(d);
      if (!l || l->failRead) return false;
      *v = l->volume;
      return true;
    },
    [](int d, uint32_t v) {
      FakeLine* l = LineAt(d);
      if (!l || l->failWrite) return false;
      l->volume = v;
      return true;
    },
    [](int d, bool* m) {
      FakeLine* l = LineAt(d);
      if (!l || l->failRead) return false;
      *m = l->muted;
      return true;
    },
    [](int d, bool m) {
      FakeLine* l = LineAt(d);
      if (!l || l->failWrite) return false;
      l->muted = m;
      return true;
    },
};

inline void InstallFakes() {
  g_audio = FakeAudio{};
  g_mixer = FakeMixer{};
  VoiceAudio_SetBackend(&kFakeAudio);
  CaptureMixer_SetBackend(&kFakeMixer);
}
// The records stay as they were, so a test can still read them afterwards.
inline void RemoveFakes() {
  VoiceAudio_SetBackend(nullptr);
  CaptureMixer_SetBackend(nullptr);
}

// Speech-like PCM at 8 kHz: a 120 Hz pulse train through two formant resonators, with noise,
// in 300 ms bursts separated by 200 ms of silence.
constexpr double kPi = 3.14159265358979323846;
inline std::vector<int16_t> SpeechLike(int samples, uint32_t seed = 1) {
  std::vector<int16_t> out(size_t(samples), 0);
  struct Resonator {
    double a1, a2, y1 = 0, y2 = 0;
    // Two-pole filter: the bandwidth sets the pole radius r, about 0.97 for 80 Hz, and a radius
    // below 1 makes the ringing die out.
    Resonator(double hz, double bw) {
      double r = std::exp(-kPi * bw / 8000.0);
      a1 = 2 * r * std::cos(2 * kPi * hz / 8000.0);
      a2 = -r * r;
    }
    double Step(double x) {
      double y = x + a1 * y1 + a2 * y2;
      y2 = y1;
      y1 = y;
      return y;
    }
  } f1(500, 80), f2(1500, 120);
  for (int i = 0; i < samples; i++) {
    seed = seed * 1664525u + 1013904223u;
    bool voiced = (i % 4000) < 2400;
    // One pulse in 67 samples is about 119 Hz; the noise lies between -150 and 150.
    double excitation = (i % 67 == 0 ? 3000.0 : 0.0) + (double(seed >> 16) / 65536.0 - 0.5) * 300.0;
    // Silence feeds zero into the filters rather than skipping them, so a burst rings out instead
    // of being cut off.
    double v = f2.Step(f1.Step(voiced ? excitation : 0.0)) * 0.5;
    // Clamped first, since converting a double outside the range of int16_t is undefined.
    out[size_t(i)] = int16_t(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
  }
  return out;
}

}  // namespace voicetest
