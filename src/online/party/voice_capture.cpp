/*
 * Connects the microphone and the talkers' output streams to voice chat. Voice_CaptureFrame opens
 * the device and polls it; VoiceCapture_OnData scales and measures each block, cuts it into codec
 * frames and queues the encoded result for sending. In the other direction, Voice_PlayFrames
 * decodes received data into the stream of its talker slot. Voice_UpdateLevel turns the measured
 * level into a peak, from which Voice_IsLocalTalking decides, without push-to-talk, whether the
 * next block is encoded. The state is shared in s_capture, and Voice_Init must run before anything
 * is captured or played.
 */
#include "online/party/voice_capture.h"

#include <cstring>

#include "core/config/dvar.h"
#include "core/files/fs.h"
#include "core/platform/sys_time.h"
#include "online/party/party_voice.h"
#include "online/party/voice_chat.h"
#include "online/party/voice_codec.h"
#include "online/party/voice_mixer.h"
#include "online/party/voice_playback.h"
#include "platform/voice_audio.h"

namespace {

constexpr int VOICE_CAPTURE_BLOCK = 2048;  // samples read from the device at once
constexpr uint32_t VOICE_WAV_HEADER_BYTES = 44;

struct VoiceSettings {
  Dvar* micMute;
  Dvar* micRecLevel;
  Dvar* micThreshold;
  Dvar* micOutTime;
  Dvar* saveVoice;
  Dvar* micScaler;
  Dvar* loopback;
  Dvar* pushToTalk;
};

struct VoiceCaptureGlobals {
  bool initialised;
  bool restartRequested;
  // True while the device is open, whereas captureTried remembers that an open was attempted,
  // successful or not.
  bool captureStarted;
  bool captureTried;
  VoiceStream* captureStream;
  // Samples that did not fill a codec frame, kept for the start of the next one.
  int16_t leftover[VOICE_CODEC_MAX_FRAME_SAMPLES];
  int leftoverCount;
  uint8_t encoded[VOICE_ENCODED_AREA];
  float gain;
  // The scaler from which the gain was last derived. Voice_Init sets it to -1, below the setting's
  // minimum of 0.25, so the first capture frame computes the gain.
  float appliedScaler;
  int appliedRecLevel;
  // Mean absolute sample value of the last block after the gain, on the 16-bit scale.
  float level;
  float levelRing[VOICE_LEVEL_RING];
  int levelIndex;
  float peak;
  // Seconds left until the next level is stored while the player talks.
  float hold;
  float meter[VOICE_METER_RING];
  int meterIndex;
  bool talkButton;
  bool voiceReceived;
  VoiceStream* talkers[VOICE_TALKER_SLOTS];
  uint32_t lastVoiceTime[VOICE_TALKER_SLOTS];
  VoiceSettings dvars;
};
VoiceCaptureGlobals s_capture;

Dvar* RegisterBool(const char* name, bool value, uint32_t flags) {
  return Dvar_RegisterBool(Dvar_HashName(name), name, value, flags);
}
Dvar* RegisterFloat(const char* name, float value, float min, float max) {
  return Dvar_RegisterFloat(Dvar_HashName(name), name, value, min, max, DVAR_ARCHIVE);
}

void RegisterSettings() {
  VoiceSettings& d = s_capture.dvars;
  d.micMute = RegisterBool("winvoice_mic_mute", false, DVAR_ARCHIVE);
  d.micRecLevel = RegisterFloat("winvoice_mic_reclevel", 65535.0f, 0.0f, 65535.0f);
  d.micThreshold = RegisterFloat("winvoice_mic_threshold", 3276.8f, 0.0f, 65536.0f);
  d.micOutTime = RegisterFloat("winvoice_mic_outTime", 0.5f, 0.0f, 5.0f);
  d.saveVoice = RegisterBool("winvoice_save_voice", false, DVAR_ARCHIVE);
  d.micScaler = RegisterFloat("winvoice_mic_scaler", 1.0f, 0.25f, 2.0f);
  d.loopback = RegisterBool("winvoice_loopback", false, 0);
  d.pushToTalk = RegisterBool("cl_pushToTalk", true, DVAR_ARCHIVE);
}

float Clamp(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

void ClearLevel() {
  std::memset(s_capture.levelRing, 0, sizeof(s_capture.levelRing));
  std::memset(s_capture.meter, 0, sizeof(s_capture.meter));
  s_capture.levelIndex = s_capture.meterIndex = 0;
  s_capture.peak = s_capture.level = s_capture.hold = 0;
}

void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}

// The file stays a valid WAV after every packet: the header is written with the first samples
// and its two sizes are brought up to date after each append.
void AppendToWav(const int16_t* samples, int count) {
  int h = FS_FOpenFileReadWrite(VOICE_SAVE_FILE, false);
  if (!h) h = FS_FOpenFileReadWrite(VOICE_SAVE_FILE, true);
  if (!h) return;
  int length = FS_GetHandleFileLength(h);
  // A file shorter than a header is started afresh. The bytes set here describe uncompressed mono
  // with 16 bits a sample, hence two bytes a sample in the byte rate and in the block size.
  if (length < int(VOICE_WAV_HEADER_BYTES)) {
    uint8_t header[VOICE_WAV_HEADER_BYTES] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                               16,  0,   0,   0,   1, 0, 1, 0};
    PutLe32(header + 24, VOICE_SAMPLE_RATE);
    PutLe32(header + 28, VOICE_SAMPLE_RATE * 2);
    header[32] = 2;
    header[34] = 16;
    std::memcpy(header + 36, "data", 4);
    FS_Seek(h, 0, FS_SEEK_SET);
    FS_WriteToHandle(header, sizeof(header), h);
    length = VOICE_WAV_HEADER_BYTES;
  }
  FS_Seek(h, length, FS_SEEK_SET);
  // Samples are stored little-endian, as the machine holds them.
  FS_WriteToHandle(samples, count * 2, h);
  // With a new file and 160 samples, length is 44 and data is 320, so offset 4 gets 356 and offset
  // 40 gets 320. The next 160 samples find a length of 364 and bring data to 640.
  uint32_t data = uint32_t(length) - VOICE_WAV_HEADER_BYTES + uint32_t(count) * 2;
  uint8_t size[4];
  PutLe32(size, data + VOICE_WAV_HEADER_BYTES - 8);
  FS_Seek(h, 4, FS_SEEK_SET);
  FS_WriteToHandle(size, 4, h);
  PutLe32(size, data);
  FS_Seek(h, 40, FS_SEEK_SET);
  FS_WriteToHandle(size, 4, h);
  FS_FCloseFile(h);
}

// The stream is taken before the device is opened, so a failed open has to give it back and clear
// the pointer.
bool StartCapture() {
  s_capture.captureStream = VoiceStream_Alloc();
  if (!s_capture.captureStream) return false;
  if (!VoiceAudio_Get()->captureOpen(VOICE_SAMPLE_RATE)) {
    VoiceStream_FreeLast();
    s_capture.captureStream = nullptr;
    return false;
  }
  s_capture.captureStarted = true;
  return true;
}

}  // namespace

void Voice_Init() {
  // Must come first: the volume and mute set below are read from these settings.
  RegisterSettings();
  s_capture.appliedRecLevel = int(Dvar_GetFloat(s_capture.dvars.micRecLevel));
  Mixer_FindDevices();
  Mixer_SetVolume(s_capture.appliedRecLevel);
  Mixer_SetMute(Dvar_GetBool(s_capture.dvars.micMute) ? 1 : 0);
  VoiceCodec_InitEncoder(VOICE_CODEC_NARROWBAND);
  VoiceCodec_InitDecoder(VOICE_CODEC_NARROWBAND);
  s_capture.gain = 1.0f;
  s_capture.appliedScaler = -1.0f;
  s_capture.leftoverCount = 0;
  s_capture.captureTried = false;
  s_capture.initialised = true;
  Voice_ClearLastVoiceTimes();
  // Missing output devices leave voice silent: a talker without a stream plays nothing.
  for (VoiceStream*& t : s_capture.talkers) t = VoicePlayback_Create();
  ClearLevel();
}

void Voice_Shutdown() {
  // A second call does nothing, so the mixer's volume and mute are restored once for each
  // start-up.
  if (!s_capture.initialised) return;
  for (VoiceStream*& t : s_capture.talkers) {
    VoicePlayback_Release(t);
    t = nullptr;
  }
  Mixer_RestoreVolume();
  Mixer_RestoreMute();
  Mixer_Clear();
  if (s_capture.captureStarted) VoiceAudio_Get()->captureClose();
  s_capture.captureStarted = false;
  s_capture.captureStream = nullptr;
  for (int i = 0; i < VOICE_STREAM_POOL; i++) VoiceStream_FreeLast();
  VoiceCodec_ShutdownEncoder();
  VoiceCodec_ShutdownDecoder();
  s_capture.initialised = false;
}

// Takes effect in the next Voice_CaptureFrame, not here.
void Voice_RequestRestart() { s_capture.restartRequested = true; }
bool Voice_IsInitialised() { return s_capture.initialised; }

void Voice_CaptureFrame(SessionData*, int) {
  if (s_capture.restartRequested) {
    s_capture.restartRequested = false;
    // Does nothing if voice was never started, so a restart request also works as a first start.
    Voice_Shutdown();
    Voice_Init();
  }
  if (!s_capture.initialised) return;
  // One try per start-up: a machine without a microphone stays silent.
  if (!s_capture.captureStarted) {
    if (s_capture.captureTried) return;
    s_capture.captureTried = true;
    if (!StartCapture()) return;
  }
  float scaler = Dvar_GetFloat(s_capture.dvars.micScaler);
  if (scaler != s_capture.appliedScaler) {
    s_capture.appliedScaler = scaler;
    // The gain's range is narrower than the setting's: a scaler of 2.0 gives 1.5, and 0.25 gives
    // 0.5.
    s_capture.gain = Clamp(scaler, 0.5f, 1.5f);
  }
  VoiceCapture_Poll();
}

void VoiceCapture_Poll() {
  if (!s_capture.captureStarted) return;
  int16_t block[VOICE_CAPTURE_BLOCK];
  for (;;) {
    int n = VoiceAudio_Get()->captureRead(block, VOICE_CAPTURE_BLOCK);
    if (n < 0) {
      // The device is gone: capture stays off until the next restart.
      VoiceAudio_Get()->captureClose();
      s_capture.captureStarted = false;
      return;
    }
    // Whole 4-byte units, as the capture buffer hands them out.
    n &= ~1;
    if (n == 0) return;
    VoiceCapture_OnData(block, n * 2, n, 2, int(VOICE_SAMPLE_RATE), 1);
    // Less than a full block means the device has no more for now. As n is even here, only a full
    // 2048 samples lead to another read.
    if (n < VOICE_CAPTURE_BLOCK - 1) return;
  }
}

// Scales the block in place, so the caller's samples change. The level is measured before the talk
// checks because, without push-to-talk, those checks depend on it: a silent player could otherwise
// never be noticed starting to speak.
void VoiceCapture_OnData(int16_t* samples, int bytes, int sampleCount, int bytesPerSample, int, int) {
  if (bytesPerSample == 2 && sampleCount > 0 && bytes >= sampleCount * 2) {
    double sum = 0;
    for (int i = 0; i < sampleCount; i++) {
      // Clamped before the conversion, so a loud sample stays at the 16-bit limit instead of
      // leaving the range of int16_t.
      float v = Clamp(samples[i] * s_capture.gain, -32768.0f, 32767.0f);
      samples[i] = int16_t(v);
      sum += samples[i] < 0 ? -samples[i] : samples[i];
    }
    s_capture.level = float(sum / sampleCount);
  }
  if (!Voice_ShouldCapture()) return;
  if (!Voice_IsLocalTalking()) {
    // Frames queued while the player was still talking must go out although no new ones follow.
    Voice_FlushFrames(0);
    return;
  }
  const int frame = VoiceCodec_GetFrameSize();
  if (frame <= 4 || frame > VOICE_CODEC_MAX_FRAME_SAMPLES) return;
  int read = 0;
  // Suppose frames of 320 samples, 100 kept and a block of 1024: the first frame takes 220 from
  // the block and the next two take 320 each. The last 164 do not fill a frame and become the new
  // leftover.
  for (;;) {
    // A frame takes at most F - 4 kept samples; it is built only when the block has the rest,
    // so that no frame reads past the block's end.
    int kept = s_capture.leftoverCount < frame - 4 ? s_capture.leftoverCount : frame - 4;
    int take = frame - kept;
    if (sampleCount - read < take) break;
    int16_t pcm[VOICE_CODEC_MAX_FRAME_SAMPLES];
    std::memcpy(pcm, s_capture.leftover, size_t(kept) * 2);
    std::memcpy(pcm + kept, samples + read, size_t(take) * 2);
    read += take;
    s_capture.leftoverCount = 0;
    int n = VoiceCodec_Encode(pcm, s_capture.encoded, VOICE_ENCODED_AREA);
    if (n > 0) Voice_QueueFrame(n, s_capture.encoded);
  }
  int rest = sampleCount - read;
  int room = VOICE_CODEC_MAX_FRAME_SAMPLES - s_capture.leftoverCount;
  if (rest > room) rest = room;
  std::memcpy(s_capture.leftover + s_capture.leftoverCount, samples + read, size_t(rest) * 2);
  s_capture.leftoverCount += rest;
}

// The slot counts as heard from the moment data arrives, before decoding. A chunk that does not
// decode is skipped, and the full size is still returned.
int Voice_PlayFrames(SessionData*, int slot, const uint8_t* data, int size) {
  if (slot < 0 || slot >= VOICE_TALKER_SLOTS || !s_capture.talkers[slot] || size <= 0) return 0;
  s_capture.voiceReceived = true;
  s_capture.lastVoiceTime[slot] = Sys_GetTimeMs();
  const int frame = VoiceCodec_GetFrameSize();
  if (frame <= 0) return 0;
  int16_t pcm[VOICE_CODEC_MAX_FRAME_SAMPLES];
  int last = 0;
  for (int at = 0; at < size; at += frame) {
    int chunk = size - at < frame ? size - at : frame;
    int bytes = VoiceCodec_Decode(data + at, chunk, pcm, frame);
    if (bytes <= 0) continue;
    VoicePlayback_Write(s_capture.talkers[slot], pcm, uint32_t(bytes));
    last = bytes / 2;
  }
  if (last > 0 && s_capture.dvars.saveVoice && Dvar_GetBool(s_capture.dvars.saveVoice)) AppendToWav(pcm, last);
  return size;
}

void Voice_UpdatePlayback(int localClient) {
  if (!s_capture.initialised) return;
  int state = Voice_ClientConnectionState(localClient);
  if (state >= 3 && state <= 9) return;
  int recLevel = int(Dvar_GetFloat(s_capture.dvars.micRecLevel));
  // The mixer is touched only when the setting has changed since it was last applied.
  if (recLevel != s_capture.appliedRecLevel) {
    s_capture.appliedRecLevel = recLevel;
    Mixer_SetVolume(recLevel);
  }
  for (VoiceStream* t : s_capture.talkers) VoicePlayback_Update(t);
}

void Voice_StopPlayback() {
  for (VoiceStream* t : s_capture.talkers) {
    if (t) VoicePlayback_Stop(t);
  }
}

bool Voice_IsLocalTalking() {
  // Push-to-talk is the default, before the settings are registered as well.
  const Dvar* push = s_capture.dvars.pushToTalk ? s_capture.dvars.pushToTalk : Dvar_FindByHash(Dvar_HashName("cl_pushToTalk"));
  // Without the setting, push-to-talk is assumed, so an open microphone is never the fallback.
  if (!push || Dvar_GetBool(push)) return Voice_ClientTalkButton(0);
  float threshold = s_capture.dvars.micThreshold ? Dvar_GetFloat(s_capture.dvars.micThreshold) : 3276.8f;
  // With the default threshold of 3276.8 the peak must exceed 0.05, which is a mean amplitude of
  // about 1638 in one of the stored levels.
  return s_capture.peak * 65536.0f > threshold;
}

// While the player is silent, each call stores a level, so speech is noticed quickly. While the
// player talks, one is stored every tenth of the out time: at 0.5 s that is every 0.05 s, so the
// ring of 10 covers about half a second. A loud level therefore bridges short pauses until it is
// overwritten.
void Voice_UpdateLevel(float seconds) {
  if (Voice_IsLocalTalking()) {
    s_capture.hold -= seconds;
    if (s_capture.hold > 0) return;
  }
  s_capture.levelRing[s_capture.levelIndex] = s_capture.level / 32767.0f;
  s_capture.hold = (s_capture.dvars.micOutTime ? Dvar_GetFloat(s_capture.dvars.micOutTime) : 0.5f) / 10.0f;
  s_capture.levelIndex = (s_capture.levelIndex + 1) % VOICE_LEVEL_RING;
  float peak = 0;
  for (float v : s_capture.levelRing) {
    if (v > peak) peak = v;
  }
  s_capture.peak = peak;
}

// Each call stores one entry, so the result is the mean over the last six calls, not over a fixed
// time. A steady full-scale level reads 1/6 after the first call and 1 after the sixth.
float Voice_GetLevel() {
  s_capture.meter[s_capture.meterIndex] = s_capture.level / 32767.0f / VOICE_METER_RING;
  s_capture.meterIndex = (s_capture.meterIndex + 1) % VOICE_METER_RING;
  float sum = 0;
  for (float v : s_capture.meter) sum += v;
  return sum;
}

// A missing rate setting does not prevent capture; a rate below 5000 does.
bool Voice_ShouldCapture() {
  if (!Dvar_GetBoolByHash(VOICE_DVAR_ENABLED)) return false;
  const Dvar* rate = Dvar_FindByHash(Dvar_HashName("rate"));
  return !rate || Dvar_GetInt(rate) >= VOICE_MIN_CAPTURE_RATE;
}

bool Voice_IsLoopbackOn() { return s_capture.dvars.loopback && Dvar_GetBool(s_capture.dvars.loopback); }

uint32_t Voice_GetLastVoiceTime(int slot) {
  return slot >= 0 && slot < VOICE_TALKER_SLOTS ? s_capture.lastVoiceTime[slot] : 0;
}

void Voice_SetLastVoiceTimeForTest(int slot, uint32_t ms) {
  if (slot >= 0 && slot < VOICE_TALKER_SLOTS) s_capture.lastVoiceTime[slot] = ms;
}

void Voice_ClearLastVoiceTimes() { std::memset(s_capture.lastVoiceTime, 0, sizeof(s_capture.lastVoiceTime)); }
