#pragma once
// FLAC sounds made in the test by zonetool's own encoder (libFLAC's): 16-bit samples, blocks of
// 1024 frames, a seek table and the "fsiz" size block, or what the options change.

#include <cstdint>
#include <string>
#include <vector>

#include "zonetool_flac.h"

namespace sndtest {

using FlacOptions = ZtFlacOptions;

// Interleaved samples to a FLAC stream; empty when libFLAC refuses.
inline std::vector<uint8_t> EncodeFlac(const std::vector<int16_t>& samples, const FlacOptions& options = {}) {
  std::vector<uint8_t> out;
  std::string error;
  return ZT_EncodeFlac(samples, options, &out, &error) ? out : std::vector<uint8_t>{};
}

}  // namespace sndtest
