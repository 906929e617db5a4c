#pragma once
// One looping PCM buffer per talker: received speech is written ahead of the play cursor, and
// the playback rate is nudged 1 % either way to keep the buffer between its bounds.

#include <cstdint>

constexpr int VOICE_STREAM_POOL = 19;
constexpr uint32_t VOICE_STREAM_BYTES = 51200;
constexpr uint32_t VOICE_SAMPLE_RATE = 8192;
constexpr int32_t VOICE_PLAY_START_BYTES = 6000;
constexpr int32_t VOICE_PLAY_FAST_BYTES = 10000;
constexpr int32_t VOICE_PLAY_SLOW_BYTES = 320;

enum VoiceRateMode : uint8_t { VOICE_RATE_FASTER = 0, VOICE_RATE_SLOWER = 1, VOICE_RATE_NORMAL = 2 };

struct VoiceStream {
  int32_t buffer;  // the audio layer's handle, -1 none
  uint32_t bufferBytes;
  uint32_t writePos;
  uint32_t playCopy;
  uint32_t filled;
  int32_t stopPos;
  uint32_t lastPlayPos;
  int32_t queued;
  uint32_t sampleRate;
  uint32_t channels;
  uint8_t playing;
  int32_t stopMarker;
  uint8_t rateMode;
};

VoiceStream* VoiceStream_Alloc();
void VoiceStream_FreeLast();
VoiceStream* VoicePlayback_Create();
void VoicePlayback_Release(VoiceStream* stream);
// The bytes written (fewer when the buffer is nearly full), -1 without an output buffer.
int VoicePlayback_Write(VoiceStream* stream, const void* samples, uint32_t bytes);
void VoicePlayback_Update(VoiceStream* stream);
void VoicePlayback_Reset(VoiceStream* stream);
void VoicePlayback_Stop(VoiceStream* stream);
// The frequency the buffer plays at in its rate mode.
uint32_t VoicePlayback_Frequency(uint8_t rateMode);
