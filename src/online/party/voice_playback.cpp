#include "online/party/voice_playback.h"

#include <cstring>

#include "platform/voice_audio.h"

namespace {

struct VoicePlaybackGlobals {
  VoiceStream pool[VOICE_STREAM_POOL];
  int used;
};
VoicePlaybackGlobals s_playback;

}  // namespace

VoiceStream* VoiceStream_Alloc() {
  if (s_playback.used >= VOICE_STREAM_POOL) return nullptr;
  VoiceStream* s = &s_playback.pool[s_playback.used++];
  std::memset(s, 0, sizeof(*s));
  s->buffer = -1;
  s->bufferBytes = VOICE_STREAM_BYTES;
  s->stopPos = -1;
  s->stopMarker = -1;
  s->sampleRate = VOICE_SAMPLE_RATE;
  s->channels = 1;
  s->rateMode = VOICE_RATE_NORMAL;
  return s;
}

void VoiceStream_FreeLast() {
  if (s_playback.used > 0) s_playback.used--;
}

VoiceStream* VoicePlayback_Create() {
  VoiceStream* s = VoiceStream_Alloc();
  if (!s) return nullptr;
  s->buffer = VoiceAudio_Get()->bufferCreate(s->bufferBytes, s->sampleRate);
  if (s->buffer < 0) {
    VoiceStream_FreeLast();
    return nullptr;
  }
  return s;
}

void VoicePlayback_Release(VoiceStream* stream) {
  if (!stream || stream->buffer < 0) return;
  VoiceAudio_Get()->bufferRelease(stream->buffer);
  stream->buffer = -1;
}

uint32_t VoicePlayback_Frequency(uint8_t rateMode) {
  if (rateMode == VOICE_RATE_FASTER) return uint32_t(VOICE_SAMPLE_RATE * 1.01);
  if (rateMode == VOICE_RATE_SLOWER) return uint32_t(VOICE_SAMPLE_RATE - VOICE_SAMPLE_RATE * 0.01);
  return VOICE_SAMPLE_RATE;
}

int VoicePlayback_Write(VoiceStream* s, const void* samples, uint32_t bytes) {
  if (!s || s->buffer < 0) return -1;
  uint32_t room = s->bufferBytes - uint32_t(s->queued);
  uint32_t n = bytes < room ? bytes : room;
  if (n == 0) return 0;
  // A failed write drops the data.
  if (!VoiceAudio_Get()->bufferWrite(s->buffer, s->writePos, samples, n)) return 0;
  s->filled = s->filled + n > s->bufferBytes ? s->bufferBytes : s->filled + n;
  s->queued += int32_t(n);
  if (s->playing) s->playCopy = s->writePos;
  s->writePos = (s->writePos + n) % s->bufferBytes;
  return int(n);
}

void VoicePlayback_Reset(VoiceStream* s) {
  const VoiceAudioBackend* a = VoiceAudio_Get();
  a->bufferStop(s->buffer);
  s->writePos = s->playCopy = s->filled = s->lastPlayPos = 0;
  a->bufferSetPosition(s->buffer, 0);
  s->playCopy = s->writePos;
  s->playing = 0;
  s->queued = 0;
}

void VoicePlayback_Stop(VoiceStream* s) {
  if (!s->playing) return;
  const VoiceAudioBackend* a = VoiceAudio_Get();
  a->bufferStop(s->buffer);
  s->stopPos = -1;
  s->stopMarker = -1;
  s->playing = 0;
  a->bufferSetPosition(s->buffer, 0);
}

namespace {

// The cursor passed the stop position between the last look and now, the buffer wrapping.
bool PassedStop(const VoiceStream* s, uint32_t cursor) {
  uint32_t stop = uint32_t(s->stopPos);
  if (cursor >= s->lastPlayPos) return stop >= s->lastPlayPos && stop <= cursor;
  return stop >= s->lastPlayPos || stop <= cursor;
}

void AdjustRate(VoiceStream* s) {
  uint8_t mode = s->rateMode;
  if (s->queued < VOICE_PLAY_SLOW_BYTES) {
    mode = VOICE_RATE_SLOWER;
  } else if (s->queued > VOICE_PLAY_FAST_BYTES) {
    mode = VOICE_RATE_FASTER;
  } else if ((mode == VOICE_RATE_FASTER && s->queued <= VOICE_PLAY_START_BYTES) ||
             (mode == VOICE_RATE_SLOWER && s->queued >= VOICE_PLAY_START_BYTES)) {
    mode = VOICE_RATE_NORMAL;
  }
  if (mode != s->rateMode) VoiceAudio_Get()->bufferSetFrequency(s->buffer, VoicePlayback_Frequency(mode));
  s->rateMode = mode;
}

}  // namespace

void VoicePlayback_Update(VoiceStream* s) {
  if (!s || s->buffer < 0) return;
  const VoiceAudioBackend* a = VoiceAudio_Get();
  if (!s->playing) {
    if (s->queued < VOICE_PLAY_START_BYTES) return;
    a->bufferSetPosition(s->buffer, s->lastPlayPos);
    a->bufferSetFrequency(s->buffer, VOICE_SAMPLE_RATE);
    if (!a->bufferPlay(s->buffer)) return;
    s->playing = 1;
    s->rateMode = VOICE_RATE_NORMAL;
  }
  uint32_t cursor = 0;
  if (!a->bufferGetPosition(s->buffer, &cursor)) return;
  if (s->stopPos >= 0) {
    if (PassedStop(s, cursor)) {
      VoicePlayback_Stop(s);
      return;
    }
  } else if (s->queued < 1) {
    VoicePlayback_Reset(s);
    return;
  }
  AdjustRate(s);
  uint32_t wrap = s->filled ? s->filled : s->bufferBytes;
  uint32_t played = cursor >= s->lastPlayPos ? cursor - s->lastPlayPos : wrap - s->lastPlayPos + cursor;
  s->queued -= int32_t(played);
  if (s->queued > 0) {
    s->lastPlayPos = cursor;
  } else {
    VoicePlayback_Reset(s);
  }
}
