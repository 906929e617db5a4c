#pragma once
// The local end of voice chat: the microphone read, measured and encoded; received frames
// decoded and played, one buffer per talker; the recording line's volume and mute.

#include <cstdint>

struct SessionData;

constexpr int VOICE_TALKER_SLOTS = 18;
constexpr int VOICE_LEVEL_RING = 10;
constexpr int VOICE_METER_RING = 6;
constexpr int VOICE_ENCODED_AREA = 4096;
constexpr int VOICE_MIN_CAPTURE_RATE = 5000;  // the client's network rate below which nothing is sent
constexpr const char* VOICE_SAVE_FILE = "voice.wav";

void Voice_Init();
void Voice_Shutdown();
void Voice_RequestRestart();
bool Voice_IsInitialised();
void Voice_CaptureFrame(SessionData* session, int localClient);
// Plays one received encoded frame for a talker slot; the bytes taken, 0 without a stream.
int Voice_PlayFrames(SessionData* session, int slot, const uint8_t* data, int size);
void Voice_UpdatePlayback(int localClient);
void Voice_StopPlayback();
void Voice_UpdateLevel(float seconds);
// The talk button is held (push-to-talk), or the microphone's level peak is above its threshold.
bool Voice_IsLocalTalking();
float Voice_GetLevel();
bool Voice_ShouldCapture();
// When the slot's last frame was played (ms), 0 never.
// Own frames are played back locally ("winvoice_loopback").
bool Voice_IsLoopbackOn();
uint32_t Voice_GetLastVoiceTime(int slot);
void Voice_ClearLastVoiceTimes();
// Tests: a frame from the slot played at that time.
void Voice_SetLastVoiceTimeForTest(int slot, uint32_t ms);

// The capture path below the device: a block of samples as the device delivered it.
void VoiceCapture_Poll();
void VoiceCapture_OnData(int16_t* samples, int bytes, int sampleCount, int bytesPerSample, int rate, int channels);

// What voice chat asks of the client: its connection state and the talk button.
int Voice_ClientConnectionState(int localClient);
bool Voice_ClientTalkButton(int localClient);
