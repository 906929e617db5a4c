#pragma once
// FLAC sounds made in the test: 16-bit samples encoded by libFLAC's own encoder, blocks of a
// given size, a seek table and the "fsiz" application block that carries the data size.

#include <FLAC/metadata.h>
#include <FLAC/stream_encoder.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace sndtest {

struct FlacOptions {
  uint32_t channels = 1;
  uint32_t rate = 48000;
  uint32_t blockSize = 1024;
  bool seekTable = true;
  bool sizeBlock = true;
  uint32_t bits = 16;
};

class FlacBytes {
 public:
  std::vector<uint8_t> bytes;
  uint64_t at = 0;

  static FLAC__StreamEncoderWriteStatus Write(const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t n,
                                              uint32_t, uint32_t, void* client) {
    FlacBytes* out = static_cast<FlacBytes*>(client);
    if (out->at + n > out->bytes.size()) out->bytes.resize(out->at + n);
    std::memcpy(out->bytes.data() + out->at, buffer, n);
    out->at += n;
    return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
  }
  static FLAC__StreamEncoderSeekStatus Seek(const FLAC__StreamEncoder*, FLAC__uint64 offset, void* client) {
    static_cast<FlacBytes*>(client)->at = offset;
    return FLAC__STREAM_ENCODER_SEEK_STATUS_OK;
  }
  static FLAC__StreamEncoderTellStatus Tell(const FLAC__StreamEncoder*, FLAC__uint64* offset, void* client) {
    *offset = static_cast<FlacBytes*>(client)->at;
    return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
  }
};

// Interleaved samples to a FLAC stream; empty when libFLAC refuses.
inline std::vector<uint8_t> EncodeFlac(const std::vector<int16_t>& samples, const FlacOptions& o = {}) {
  const uint32_t frames = static_cast<uint32_t>(samples.size() / o.channels);
  FLAC__StreamEncoder* encoder = FLAC__stream_encoder_new();
  FLAC__stream_encoder_set_channels(encoder, o.channels);
  FLAC__stream_encoder_set_bits_per_sample(encoder, o.bits);
  FLAC__stream_encoder_set_sample_rate(encoder, o.rate);
  FLAC__stream_encoder_set_blocksize(encoder, o.blockSize);
  FLAC__stream_encoder_set_total_samples_estimate(encoder, frames);
  std::vector<FLAC__StreamMetadata*> metadata;
  if (o.seekTable) {
    FLAC__StreamMetadata* table = FLAC__metadata_object_new(FLAC__METADATA_TYPE_SEEKTABLE);
    FLAC__metadata_object_seektable_template_append_spaced_points_by_samples(table, o.blockSize * 4, frames);
    FLAC__metadata_object_seektable_template_sort(table, true);
    metadata.push_back(table);
  }
  if (o.sizeBlock) {
    FLAC__StreamMetadata* app = FLAC__metadata_object_new(FLAC__METADATA_TYPE_APPLICATION);
    std::memcpy(app->data.application.id, "fsiz", 4);
    uint8_t size[4];
    const uint32_t bytes = static_cast<uint32_t>(samples.size() * 2);
    std::memcpy(size, &bytes, 4);
    FLAC__metadata_object_application_set_data(app, size, 4, true);
    metadata.push_back(app);
  }
  if (!metadata.empty()) FLAC__stream_encoder_set_metadata(encoder, metadata.data(), static_cast<uint32_t>(metadata.size()));
  FlacBytes out;
  bool ok = FLAC__stream_encoder_init_stream(encoder, FlacBytes::Write, FlacBytes::Seek, FlacBytes::Tell, nullptr,
                                             &out) == FLAC__STREAM_ENCODER_INIT_STATUS_OK;
  std::vector<FLAC__int32> wide(samples.begin(), samples.end());
  if (ok && frames) ok = FLAC__stream_encoder_process_interleaved(encoder, wide.data(), frames);
  ok = FLAC__stream_encoder_finish(encoder) && ok;
  FLAC__stream_encoder_delete(encoder);
  for (FLAC__StreamMetadata* m : metadata) FLAC__metadata_object_delete(m);
  return ok ? out.bytes : std::vector<uint8_t>{};
}

}  // namespace sndtest
