#pragma once
// Voice chat's audio: one microphone capture device, and looping PCM buffers (one per talker)
// that play through one output device, each at a frequency of its own. Formats are 16-bit mono.

#include <cstdint>

constexpr int VOICE_AUDIO_MAX_BUFFERS = 19;
constexpr uint32_t VOICE_AUDIO_MAX_BUFFER_BYTES = 65536;

// The operating system's side, replaceable so that tests can move the play cursor themselves.
// A handle is an index below VOICE_AUDIO_MAX_BUFFERS; every call on a bad handle fails.
struct VoiceAudioBackend {
  // Capture: opened at a rate, read as the samples arrive (the count read, -1 once the device is
  // gone), closed.
  bool (*captureOpen)(uint32_t rate);
  int (*captureRead)(int16_t* out, int maxSamples);
  void (*captureClose)();
  int (*bufferCreate)(uint32_t bytes, uint32_t rate);  // -1 on failure
  void (*bufferRelease)(int handle);
  // Copies bytes in at a byte position, wrapping at the buffer's end.
  bool (*bufferWrite)(int handle, uint32_t pos, const void* data, uint32_t bytes);
  bool (*bufferPlay)(int handle);  // looping from the play cursor
  void (*bufferStop)(int handle);
  bool (*bufferGetPosition)(int handle, uint32_t* playCursor);
  void (*bufferSetPosition)(int handle, uint32_t playCursor);
  void (*bufferSetFrequency)(int handle, uint32_t hz);
};

const VoiceAudioBackend* VoiceAudio_Get();
void VoiceAudio_SetBackend(const VoiceAudioBackend* backend);  // null: SDL
