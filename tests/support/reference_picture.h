#pragma once
// Pictures read back from the device compared with stored reference pictures (binary PPM):
// at most 1 % of the pixels may differ by more than a blend's rounding.
//
// Q7_WRITE_REFERENCE_PICTURES=1 writes the pictures instead (look at them before keeping them);
// a picture that differs is written beside the test's temporary files for a look.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace q7test {

// RGB rows top down, width x height.
struct RgbPicture {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;
  const uint8_t* At(uint32_t x, uint32_t y) const { return &rgb[(size_t{y} * width + x) * 3]; }
  bool operator==(const RgbPicture& o) const = default;
};

// The RGB part of RGBA texels read back from a target.
inline RgbPicture RgbFromRgba(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height) {
  RgbPicture picture{width, height, {}};
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) picture.rgb.insert(picture.rgb.end(), &rgba[i], &rgba[i + 3]);
  return picture;
}

inline bool WritePpm(const std::filesystem::path& path, const RgbPicture& picture) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << picture.width << " " << picture.height << "\n255\n";
  out.write(reinterpret_cast<const char*>(picture.rgb.data()), static_cast<std::streamsize>(picture.rgb.size()));
  return static_cast<bool>(out);
}

// A binary PPM of the given size, or an empty picture.
inline RgbPicture ReadPpm(const std::filesystem::path& path, uint32_t width, uint32_t height) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  uint32_t w = 0, h = 0, max = 0;
  in >> magic >> w >> h >> max;
  in.get();
  RgbPicture picture{width, height, {}};
  if (magic != "P6" || w != width || h != height || max != 255) return picture;
  picture.rgb.resize(size_t{width} * height * 3);
  in.read(reinterpret_cast<char*>(picture.rgb.data()), static_cast<std::streamsize>(picture.rgb.size()));
  if (!in) picture.rgb.clear();
  return picture;
}

// The pixels of two pictures of one size that differ by more than a blend's rounding in some
// channel; every pixel when the sizes differ.
inline uint32_t CountDifferingPixels(const RgbPicture& a, const RgbPicture& b) {
  const size_t pixels = size_t{a.width} * a.height;
  if (a.width != b.width || a.height != b.height || a.rgb.size() != pixels * 3 || b.rgb.size() != pixels * 3) {
    return static_cast<uint32_t>(std::max(pixels, size_t{b.width} * b.height));
  }
  uint32_t differing = 0;
  for (size_t p = 0; p < pixels; p++) {
    bool differs = false;
    for (int c = 0; c < 3; c++) differs |= std::abs(a.rgb[p * 3 + c] - b.rgb[p * 3 + c]) > 8;
    differing += differs;
  }
  return differing;
}

// At most 1 % of the pixels differ.
inline bool LikePicture(const RgbPicture& a, const RgbPicture& b) {
  return !a.rgb.empty() && CountDifferingPixels(a, b) <= a.width * a.height / 100;
}

// Empty when the picture is like the stored one (or was written in its place); otherwise what
// differs, with the picture kept beside the test's temporary files. For a scenario that runs in
// a child process, where only its exit code counts.
inline std::string DifferenceFromReference(const std::filesystem::path& reference, const std::string& name,
                                           const RgbPicture& picture) {
  if (picture.rgb.size() != size_t{picture.width} * picture.height * 3 || picture.rgb.empty()) {
    return "no picture to compare with " + reference.string();
  }
  if (getenv("Q7_WRITE_REFERENCE_PICTURES")) {
    return WritePpm(reference, picture) ? std::string() : "could not write " + reference.string();
  }
  const RgbPicture stored = ReadPpm(reference, picture.width, picture.height);
  if (stored.rgb.empty()) return "no reference picture " + reference.string();
  const uint32_t differing = CountDifferingPixels(picture, stored);
  if (LikePicture(picture, stored)) return {};
  const std::filesystem::path kept = std::filesystem::temp_directory_path() / ("q7_" + name + ".ppm");
  WritePpm(kept, picture);
  return std::to_string(differing) + " pixels differ from " + reference.string() + "; the picture is " + kept.string();
}

inline void ExpectLikeReference(const std::filesystem::path& reference, const std::string& name,
                                const RgbPicture& picture) {
  ASSERT_EQ(picture.rgb.size(), size_t{picture.width} * picture.height * 3);
  const std::string difference = DifferenceFromReference(reference, name, picture);
  if (!difference.empty()) ADD_FAILURE() << difference;
}

}  // namespace q7test
