/*
 * Encodes 16-bit samples to a FLAC stream in memory with libFLAC. ZT_EncodeFlac sets up the
 * encoder and its optional metadata blocks, and libFLAC hands its output to three callbacks that
 * share a ZtFlacSink, a byte vector with a write position. Once the encoder has finished,
 * ZT_PatchFlacSizeBlock walks the metadata and fills in the size of the frames.
 */
#include "zonetool_flac.h"

#include <FLAC/metadata.h>
#include <FLAC/stream_encoder.h>

#include <cstring>

namespace {

constexpr uint32_t ZT_FLAC_SEEK_SPACING_BLOCKS = 4;

struct ZtFlacSink {
  std::vector<uint8_t>* bytes;
  // The next write goes here, which is not always the end of the vector: after a seek it lies
  // inside bytes already written.
  uint64_t at;
};

// Grows the vector only when the write passes its end, and otherwise overwrites in place. With
// 5000 bytes stored, 200 more at 5000 make 5200, while 16 bytes at 26 replace old ones and leave
// the size alone.
FLAC__StreamEncoderWriteStatus ZT_FlacWrite(const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t n, uint32_t,
                                            uint32_t, void* client) {
  ZtFlacSink* sink = static_cast<ZtFlacSink*>(client);
  if (sink->at + n > sink->bytes->size()) sink->bytes->resize(sink->at + n);
  std::memcpy(sink->bytes->data() + sink->at, buffer, n);
  sink->at += n;
  return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

// The encoder comes back to fill in the stream info and the seek table once it has finished.
FLAC__StreamEncoderSeekStatus ZT_FlacSeek(const FLAC__StreamEncoder*, FLAC__uint64 offset, void* client) {
  static_cast<ZtFlacSink*>(client)->at = offset;
  return FLAC__STREAM_ENCODER_SEEK_STATUS_OK;
}

// Counts from the start of the vector, as ZT_FlacSeek does, so a position told here can be sought
// again later.
FLAC__StreamEncoderTellStatus ZT_FlacTell(const FLAC__StreamEncoder*, FLAC__uint64* offset, void* client) {
  *offset = static_cast<ZtFlacSink*>(client)->at;
  return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
}

}  // namespace

// The size block holds the bytes of frames after the metadata, which the stream reads are
// bounded by; only known once the encoder has written them.
static void ZT_PatchFlacSizeBlock(std::vector<uint8_t>* out) {
  std::vector<uint8_t>& b = *out;
  size_t at = 4;  // after "fLaC"
  size_t sizeField = 0;
  for (bool last = false; !last && at + 4 <= b.size();) {
    last = (b[at] & 0x80) != 0;
    const uint32_t type = b[at] & 0x7f;
    // A block header is four bytes: the last-block flag and type, then a 24-bit big-endian length
    // that leaves out the header itself. Stream info at 4 with length 34 puts the next block at
    // 42.
    const size_t length = (size_t{b[at + 1]} << 16) | (size_t{b[at + 2]} << 8) | b[at + 3];
    if (type == 2 && length >= 8 && at + 12 <= b.size() && std::memcmp(&b[at + 4], "fsiz", 4) == 0)
      sizeField = at + 8;
    at += 4 + length;
  }
  // Zero can stand for "not found" because a real field never lies before byte 12. After the last
  // block, at is the first byte of the frames.
  if (!sizeField || at > b.size()) return;
  const uint32_t bytes = static_cast<uint32_t>(b.size() - at);
  std::memcpy(&b[sizeField], &bytes, 4);
}

bool ZT_EncodeFlac(const std::vector<int16_t>& samples, const ZtFlacOptions& o, std::vector<uint8_t>* out,
                   std::string* error) {
  out->clear();
  // The channel count is tested first, so the remainder is never taken by zero.
  if (o.channels < 1 || o.channels > 2 || samples.size() % o.channels) {
    *error = "a FLAC sound has one or two channels of whole frames";
    return false;
  }
  const uint32_t frames = static_cast<uint32_t>(samples.size() / o.channels);
  FLAC__StreamEncoder* encoder = FLAC__stream_encoder_new();
  if (!encoder) {
    *error = "libFLAC has no encoder";
    return false;
  }
  FLAC__stream_encoder_set_channels(encoder, o.channels);
  FLAC__stream_encoder_set_bits_per_sample(encoder, o.bits);
  FLAC__stream_encoder_set_sample_rate(encoder, o.rate);
  FLAC__stream_encoder_set_blocksize(encoder, o.blockSize);
  // libFLAC counts samples per channel, so frames is passed here and below: 6 stereo values are 3
  // frames.
  FLAC__stream_encoder_set_total_samples_estimate(encoder, frames);
  std::vector<FLAC__StreamMetadata*> metadata;
  if (o.seekTable) {
    FLAC__StreamMetadata* table = FLAC__metadata_object_new(FLAC__METADATA_TYPE_SEEKTABLE);
    FLAC__metadata_object_seektable_template_append_spaced_points_by_samples(
        table, o.blockSize * ZT_FLAC_SEEK_SPACING_BLOCKS, frames);
    // With true, duplicate points are dropped instead of staying in the table as placeholders.
    FLAC__metadata_object_seektable_template_sort(table, true);
    metadata.push_back(table);
  }
  if (o.sizeBlock) {
    FLAC__StreamMetadata* app = FLAC__metadata_object_new(FLAC__METADATA_TYPE_APPLICATION);
    std::memcpy(app->data.application.id, "fsiz", 4);
    const uint32_t bytes = 0;  // patched once the frames are written
    uint8_t size[4];
    std::memcpy(size, &bytes, 4);
    // The last argument makes libFLAC copy the bytes, which is needed because size is gone after
    // this block.
    FLAC__metadata_object_application_set_data(app, size, 4, true);
    metadata.push_back(app);
  }
  if (!metadata.empty())
    FLAC__stream_encoder_set_metadata(encoder, metadata.data(), static_cast<uint32_t>(metadata.size()));
  ZtFlacSink sink{out, 0};
  bool ok = FLAC__stream_encoder_init_stream(encoder, ZT_FlacWrite, ZT_FlacSeek, ZT_FlacTell, nullptr, &sink) ==
            FLAC__STREAM_ENCODER_INIT_STATUS_OK;
  // libFLAC takes samples in 32-bit words.
  const std::vector<FLAC__int32> wide(samples.begin(), samples.end());
  if (ok && frames) ok = FLAC__stream_encoder_process_interleaved(encoder, wide.data(), frames);
  // finish stands first so that it runs even after a failure. It flushes the last partial block
  // and rewrites the stream info and the seek table through the callbacks.
  ok = FLAC__stream_encoder_finish(encoder) && ok;
  if (!ok) *error = FLAC__StreamEncoderStateString[FLAC__stream_encoder_get_state(encoder)];
  FLAC__stream_encoder_delete(encoder);
  // The encoder borrows these blocks and does not copy them, so they must outlive it.
  for (FLAC__StreamMetadata* m : metadata) FLAC__metadata_object_delete(m);
  if (ok && o.sizeBlock) ZT_PatchFlacSizeBlock(out);
  if (!ok) out->clear();
  return ok;
}
