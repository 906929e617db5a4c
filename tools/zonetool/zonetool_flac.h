#pragma once
// FLAC encoding of the content's sounds through libFLAC's encoder: 16-bit samples of one or two
// channels in blocks of 1024 frames, a seek table and the "fsiz" application block whose first
// word is the sound's size as 16-bit samples. The options exist for tests of what the engine
// must refuse.

#include <cstdint>
#include <string>
#include <vector>

struct ZtFlacOptions {
  uint32_t channels = 1;
  uint32_t rate = 48000;
  uint32_t blockSize = 1024;
  uint32_t bits = 16;
  bool seekTable = true;
  bool sizeBlock = true;
};

// Interleaved samples to a FLAC stream; false (and why) when libFLAC refuses.
bool ZT_EncodeFlac(const std::vector<int16_t>& samples, const ZtFlacOptions& options, std::vector<uint8_t>* out,
                   std::string* error);
