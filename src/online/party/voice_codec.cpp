/*
 * Wraps one Speex encoder and one Speex decoder, both held in a single static state, to turn
 * 16-bit samples into small encoded frames and back. The two halves start and shut down
 * independently, and each init first tears down its own previous instance. Encoding and decoding
 * return 0 until the matching init has succeeded. The frame size Speex reports at init is kept,
 * and callers must size their sample buffers by it.
 */
#include "online/party/voice_codec.h"

#include <speex/speex.h>

namespace {

struct VoiceCodecGlobals {
  void* encoder;
  void* decoder;
  SpeexBits encodeBits;
  SpeexBits decodeBits;
  int quality;
  int encoderFrame;
  int decoderFrame;
};
VoiceCodecGlobals s_codec;

const SpeexMode* ModeOf(int mode) {
  switch (mode) {
    case VOICE_CODEC_WIDEBAND: return &speex_wb_mode;
    case VOICE_CODEC_ULTRA_WIDEBAND: return &speex_uwb_mode;
    default: return &speex_nb_mode;
  }
}

}  // namespace

bool VoiceCodec_InitEncoder(int mode) {
  VoiceCodec_ShutdownEncoder();
  s_codec.encoder = speex_encoder_init(ModeOf(mode));
  if (!s_codec.encoder) return false;
  speex_bits_init(&s_codec.encodeBits);
  // Also records the start quality: the first encode finds 1 instead of 3 and raises it, and later
  // frames skip that control call.
  VoiceCodec_SetEncoderParams(VOICE_CODEC_RATE, VOICE_CODEC_START_QUALITY);
  speex_encoder_ctl(s_codec.encoder, SPEEX_GET_FRAME_SIZE, &s_codec.encoderFrame);
  int on = 1;
  speex_encoder_ctl(s_codec.encoder, SPEEX_SET_VAD, &on);
  speex_encoder_ctl(s_codec.encoder, SPEEX_SET_DTX, &on);
  return true;
}

void VoiceCodec_SetEncoderParams(int rate, int quality) {
  if (!s_codec.encoder) return;
  speex_encoder_ctl(s_codec.encoder, SPEEX_SET_SAMPLING_RATE, &rate);
  speex_encoder_ctl(s_codec.encoder, SPEEX_SET_QUALITY, &quality);
  s_codec.quality = quality;
}

int VoiceCodec_Encode(const int16_t* samples, uint8_t* out, int maximum) {
  if (!s_codec.encoder || maximum <= 0) return 0;
  if (s_codec.quality != VOICE_CODEC_QUALITY) {
    int quality = VOICE_CODEC_QUALITY;
    speex_encoder_ctl(s_codec.encoder, SPEEX_SET_QUALITY, &quality);
    s_codec.quality = quality;
  }
  // The bit buffer keeps what was packed before, so without the reset each output would begin with
  // earlier frames again.
  speex_bits_reset(&s_codec.encodeBits);
  // Speex reads the samples only; its interface is not const.
  speex_encode_int(s_codec.encoder, const_cast<int16_t*>(samples), &s_codec.encodeBits);
  return speex_bits_write(&s_codec.encodeBits, reinterpret_cast<char*>(out), maximum);
}

void VoiceCodec_ShutdownEncoder() {
  // Without an encoder the bit buffer was never initialised or is already destroyed, so a repeated
  // shutdown must stop here.
  if (!s_codec.encoder) return;
  speex_bits_destroy(&s_codec.encodeBits);
  speex_encoder_destroy(s_codec.encoder);
  s_codec.encoder = nullptr;
  s_codec.encoderFrame = 0;
}

bool VoiceCodec_InitDecoder(int mode) {
  VoiceCodec_ShutdownDecoder();
  s_codec.decoder = speex_decoder_init(ModeOf(mode));
  if (!s_codec.decoder) return false;
  speex_bits_init(&s_codec.decodeBits);
  int on = 1, rate = VOICE_CODEC_RATE;
  speex_decoder_ctl(s_codec.decoder, SPEEX_SET_ENH, &on);
  speex_decoder_ctl(s_codec.decoder, SPEEX_SET_SAMPLING_RATE, &rate);
  speex_decoder_ctl(s_codec.decoder, SPEEX_GET_FRAME_SIZE, &s_codec.decoderFrame);
  return true;
}

int VoiceCodec_Decode(const uint8_t* data, int length, int16_t* out, int frameSize) {
  // Only a whole frame of the decoder's own size is decoded: a shorter buffer would be
  // written past its end.
  if (!s_codec.decoder || length <= 0 || frameSize != s_codec.decoderFrame) return 0;
  // Keeps the frame within the local buffer, which Speex fills with decoderFrame floats.
  if (frameSize > VOICE_CODEC_MAX_FRAME_SAMPLES) return 0;
  float pcm[VOICE_CODEC_MAX_FRAME_SAMPLES];
  speex_bits_read_from(&s_codec.decodeBits, reinterpret_cast<char*>(const_cast<uint8_t*>(data)), length);
  if (speex_decode(s_codec.decoder, &s_codec.decodeBits, pcm) != 0) return 0;
  for (int i = 0; i < frameSize; i++) {
    // Clamped before the narrowing cast, since a decoded float may lie outside 16 bits: 40000.0
    // becomes 32767.
    float v = pcm[i] > 32767.0f ? 32767.0f : pcm[i] < -32768.0f ? -32768.0f : pcm[i];
    out[i] = int16_t(v);
  }
  // Bytes, not samples: a frame of 160 gives 320.
  return frameSize * 2;
}

void VoiceCodec_ShutdownDecoder() {
  if (!s_codec.decoder) return;
  speex_bits_destroy(&s_codec.decodeBits);
  speex_decoder_destroy(s_codec.decoder);
  s_codec.decoder = nullptr;
  s_codec.decoderFrame = 0;
}

int VoiceCodec_GetFrameSize() { return s_codec.encoder ? s_codec.encoderFrame : s_codec.decoderFrame; }
