#pragma once
// What SDL's disk audio driver wrote: interleaved frames of 16-bit integers or floats, read
// back as levels (full scale 1.0).

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace sndtest {

// SDL takes its audio driver once a process, at the first open: every test that opens the
// device takes the disk driver, each into a file of its own (the name is read at each open).
inline std::string UseDiskDriver(const char* name) {
  std::string path = ::testing::TempDir() + name + "_" + std::to_string(getpid()) + ".raw";
  std::remove(path.c_str());
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
  return path;
}

struct DiskCapture {
  int channels = 0;
  bool integer = false;
  std::vector<uint8_t> raw;

  // False when the file cannot be read.
  bool Read(const std::string& path, int deviceChannels, bool integerSamples) {
    channels = deviceChannels;
    integer = integerSamples;
    raw.clear();
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    uint8_t chunk[65536];
    for (size_t n; (n = std::fread(chunk, 1, sizeof(chunk), f)) > 0;) raw.insert(raw.end(), chunk, chunk + n);
    std::fclose(f);
    return true;
  }
  size_t Frames() const { return channels ? raw.size() / (size_t(channels) * (integer ? 2 : 4)) : 0; }
  double At(size_t frame, int ch) const {
    const uint8_t* p = raw.data() + (frame * size_t(channels) + size_t(ch)) * (integer ? 2 : 4);
    if (integer) {
      int16_t v;
      std::memcpy(&v, p, 2);
      return double(v) / 32767.0;
    }
    float v;
    std::memcpy(&v, p, 4);
    return double(v);
  }
};

}  // namespace sndtest
