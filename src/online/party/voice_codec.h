#pragma once
// The speech codec of voice chat: Speex, one encoder and one decoder. A frame is F samples of
// 16-bit PCM (160 in narrowband) and encodes to a few bytes.

#include <cstdint>

enum VoiceCodecMode { VOICE_CODEC_NARROWBAND = 0, VOICE_CODEC_WIDEBAND = 1, VOICE_CODEC_ULTRA_WIDEBAND = 2 };
constexpr int VOICE_CODEC_RATE = 8000;
constexpr int VOICE_CODEC_QUALITY = 3;
constexpr int VOICE_CODEC_START_QUALITY = 1;
constexpr int VOICE_CODEC_MAX_FRAME_SAMPLES = 640;

bool VoiceCodec_InitEncoder(int mode);
void VoiceCodec_SetEncoderParams(int rate, int quality);
// Encodes VoiceCodec_GetFrameSize() samples; the bytes written (at most maximum), 0 without an
// encoder.
int VoiceCodec_Encode(const int16_t* samples, uint8_t* out, int maximum);
void VoiceCodec_ShutdownEncoder();
bool VoiceCodec_InitDecoder(int mode);
// Decodes one encoded frame into frameSize samples; the bytes of samples written, 0 when the
// frame does not decode or frameSize is not the decoder's frame size.
int VoiceCodec_Decode(const uint8_t* data, int length, int16_t* out, int frameSize);
void VoiceCodec_ShutdownDecoder();
// The encoder's frame size in samples (the decoder's when no encoder is up), 0 without either.
int VoiceCodec_GetFrameSize();
