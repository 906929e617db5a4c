#pragma once
// Texel decoders written from the block and packed-float formats themselves, apart from any
// device: what a sampled image must read back as. Each block decoder fills the 16 texels of one
// 4 x 4 block in row order as 8-bit RGBA.

#include <cmath>
#include <cstdint>
#include <cstring>

namespace q7test {

using BlockTexels = uint8_t[16][4];

namespace block_detail {

inline uint8_t Expand(uint32_t v, int bits) {
  v <<= 8 - bits;
  return static_cast<uint8_t>(v | v >> bits);
}

// The colour half of BC1 to BC3: two 5:6:5 end points and 2-bit indices. BC1 with the first end
// point not above the second has three colours and transparent black; BC2 and BC3 always four.
inline void DecodeColourBlock(const uint8_t* block, bool allowThreeColour, BlockTexels out) {
  const uint32_t c0 = block[0] | block[1] << 8, c1 = block[2] | block[3] << 8;
  uint8_t palette[4][4];
  const uint32_t ends[2] = {c0, c1};
  for (int e = 0; e < 2; e++) {
    palette[e][0] = Expand(ends[e] >> 11, 5);
    palette[e][1] = Expand(ends[e] >> 5 & 63, 6);
    palette[e][2] = Expand(ends[e] & 31, 5);
    palette[e][3] = 255;
  }
  const bool four = !allowThreeColour || c0 > c1;
  for (int c = 0; c < 3; c++) {
    const int a = palette[0][c], b = palette[1][c];
    if (four) {
      palette[2][c] = static_cast<uint8_t>((2 * a + b) / 3);
      palette[3][c] = static_cast<uint8_t>((a + 2 * b) / 3);
    } else {
      palette[2][c] = static_cast<uint8_t>((a + b) / 2);
      palette[3][c] = 0;
    }
  }
  palette[2][3] = 255;
  palette[3][3] = four ? 255 : 0;
  for (int i = 0; i < 16; i++) memcpy(out[i], palette[block[4 + i / 4] >> (2 * (i % 4)) & 3], 4);
}

// A little-endian bit stream over one 16-byte block.
struct BitReader {
  const uint8_t* data;
  int at = 0;
  uint32_t Read(int bits) {
    uint32_t v = 0;
    for (int i = 0; i < bits; i++, at++) v |= static_cast<uint32_t>(data[at >> 3] >> (at & 7) & 1) << i;
    return v;
  }
};

// Bit i of a two-subset partition: texel i is in subset 1.
constexpr uint16_t kPartition2[64] = {
    0xCCCC, 0x8888, 0xEEEE, 0xECC8, 0xC880, 0xFEEC, 0xFEC8, 0xEC80, 0xC800, 0xFFEC, 0xFE80, 0xE800, 0xFFE8,
    0xFF00, 0xFFF0, 0xF000, 0xF710, 0x008E, 0x7100, 0x08CE, 0x008C, 0x7310, 0x3100, 0x8CCE, 0x088C, 0x3110,
    0x6666, 0x366C, 0x17E8, 0x0FF0, 0x718E, 0x399C, 0xAAAA, 0xF0F0, 0x5A5A, 0x33CC, 0x3C3C, 0x55AA, 0x9696,
    0xA55A, 0x73CE, 0x13C8, 0x324C, 0x3BDC, 0x6996, 0xC33C, 0x9966, 0x0660, 0x0272, 0x04E4, 0x4E40, 0x2720,
    0xC936, 0x936C, 0x39C6, 0x639C, 0x9336, 0x9CC6, 0x817E, 0xE718, 0xCCF0, 0x0FCC, 0x7744, 0xEE22};
// Each three-subset partition as 16 texels, four rows of four digits.
constexpr const char* kPartition3[64] = {
    "0011001102212222", "0001001122112221", "0000200122112211", "0222002200110111", "0000000011221122",
    "0011001100220022", "0022002211111111", "0011001122112211", "0000000011112222", "0000111111112222",
    "0000111122222222", "0012001200120012", "0112011201120112", "0122012201220122", "0011011211221222",
    "0011200122002220", "0001001101121122", "0111001120012200", "0000112211221122", "0022002200221111",
    "0111011102220222", "0001000122212221", "0000001101220122", "0000110022102210", "0122012200110000",
    "0012001211222222", "0110122112210110", "0000011012211221", "0022110211020022", "0110011020022222",
    "0011012201220011", "0000200022112221", "0000000211221222", "0222002200120011", "0011001200220222",
    "0120012001200120", "0000111122220000", "0120120120120120", "0120201212010120", "0011220011220011",
    "0011112222000011", "0101010122222222", "0000000021212121", "0022112200221122", "0022001100220011",
    "0220122102201221", "0101222222220101", "0000212121212121", "0101010101012222", "0222011102220111",
    "0002111200021112", "0000211221122112", "0222011101110222", "0002111211120002", "0110011001102222",
    "0000000021122112", "0110011022222222", "0022001100110022", "0022112211220022", "0000000000002112",
    "0002000100020001", "0222122202221222", "0101222222222222", "0111201122012220"};
// The texel whose index of subset 1 (of 2), subset 1 and subset 2 (of 3) drops its top bit.
constexpr uint8_t kAnchor2[64] = {15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15,
                                  15, 2,  8,  2,  2,  8,  8,  15, 2,  8,  2,  2,  8,  8,  2,  2,
                                  15, 15, 6,  8,  2,  8,  15, 15, 2,  8,  2,  2,  2,  15, 15, 6,
                                  6,  2,  6,  8,  15, 15, 2,  2,  15, 15, 15, 15, 15, 2,  2,  15};
constexpr uint8_t kAnchor3a[64] = {3,  3,  15, 15, 8,  3,  15, 15, 8,  8,  6,  6,  6,  5,  3,  3,
                                   3,  3,  8,  15, 3,  3,  6,  10, 5,  8,  8,  6,  8,  5,  15, 15,
                                   8,  15, 3,  5,  6,  10, 8,  15, 15, 3,  15, 5,  15, 15, 15, 15,
                                   3,  15, 5,  5,  5,  8,  5,  10, 5,  10, 8,  13, 15, 12, 3,  3};
constexpr uint8_t kAnchor3b[64] = {15, 8,  8,  3,  15, 15, 3,  8,  15, 15, 15, 15, 15, 15, 15, 8,
                                   15, 8,  15, 3,  15, 8,  15, 8,  3,  15, 6,  10, 15, 15, 10, 8,
                                   15, 3,  15, 10, 10, 8,  9,  10, 6,  15, 8,  15, 3,  6,  6,  8,
                                   15, 3,  15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 3,  15, 15, 8};

inline int Subset(int subsets, int partition, int texel) {
  if (subsets == 2) return kPartition2[partition] >> texel & 1;
  if (subsets == 3) return kPartition3[partition][texel] - '0';
  return 0;
}

inline bool IsAnchor(int subsets, int partition, int texel) {
  if (texel == 0) return true;
  if (subsets == 2) return texel == kAnchor2[partition];
  if (subsets == 3) return texel == kAnchor3a[partition] || texel == kAnchor3b[partition];
  return false;
}

inline uint8_t Interpolate(int a, int b, uint32_t index, int bits) {
  static const uint8_t w2[4] = {0, 21, 43, 64};
  static const uint8_t w3[8] = {0, 9, 18, 27, 37, 46, 55, 64};
  static const uint8_t w4[16] = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};
  const int w = bits == 2 ? w2[index] : bits == 3 ? w3[index] : w4[index];
  return static_cast<uint8_t>(((64 - w) * a + w * b + 32) >> 6);
}

}  // namespace block_detail

inline void DecodeBc1Block(const uint8_t* block, BlockTexels out) {
  block_detail::DecodeColourBlock(block, true, out);
}

// Eight bytes of alpha (two end points, 3-bit indices) before a four-colour block.
inline void DecodeBc3Block(const uint8_t* block, BlockTexels out) {
  block_detail::DecodeColourBlock(block + 8, false, out);
  const int a0 = block[0], a1 = block[1];
  int alphas[8] = {a0, a1};
  if (a0 > a1) {
    for (int i = 1; i < 7; i++) alphas[i + 1] = ((7 - i) * a0 + i * a1) / 7;
  } else {
    for (int i = 1; i < 5; i++) alphas[i + 1] = ((5 - i) * a0 + i * a1) / 5;
    alphas[6] = 0;
    alphas[7] = 255;
  }
  uint64_t bits = 0;
  for (int i = 0; i < 6; i++) bits |= static_cast<uint64_t>(block[2 + i]) << (8 * i);
  for (int i = 0; i < 16; i++) out[i][3] = static_cast<uint8_t>(alphas[bits >> (3 * i) & 7]);
}

// Any 16 bytes: the mode is the lowest set bit of the first byte; none set is the reserved mode,
// transparent black.
inline void DecodeBc7Block(const uint8_t* block, BlockTexels out) {
  using namespace block_detail;
  struct Mode {
    int subsets, partitionBits, rotationBits, selectorBits, colourBits, alphaBits, endPBits, sharedPBits,
        indexBits, index2Bits;
  };
  static const Mode kModes[8] = {{3, 4, 0, 0, 4, 0, 1, 0, 3, 0}, {2, 6, 0, 0, 6, 0, 0, 1, 3, 0},
                                 {3, 6, 0, 0, 5, 0, 0, 0, 2, 0}, {2, 6, 0, 0, 7, 0, 1, 0, 2, 0},
                                 {1, 0, 2, 1, 5, 6, 0, 0, 2, 3}, {1, 0, 2, 0, 7, 8, 0, 0, 2, 2},
                                 {1, 0, 0, 0, 7, 7, 1, 0, 4, 0}, {2, 6, 0, 0, 5, 5, 1, 0, 2, 0}};
  int mode = 0;
  while (mode < 8 && !(block[0] >> mode & 1)) mode++;
  if (mode == 8) {
    memset(out, 0, sizeof(BlockTexels));
    return;
  }
  const Mode& m = kModes[mode];
  BitReader bits{block, mode + 1};
  const int partition = static_cast<int>(bits.Read(m.partitionBits));
  const int rotation = static_cast<int>(bits.Read(m.rotationBits));
  const int selector = static_cast<int>(bits.Read(m.selectorBits));
  int ends[3][2][4] = {};  // subset, end point, channel
  for (int c = 0; c < 4; c++) {
    const int width = c < 3 ? m.colourBits : m.alphaBits;
    for (int s = 0; s < m.subsets; s++) {
      for (int e = 0; e < 2; e++) ends[s][e][c] = width ? static_cast<int>(bits.Read(width)) : 255;
    }
  }
  // One low bit per end point, or one per subset shared by its two, after all the end points.
  const bool pBits = m.endPBits || m.sharedPBits;
  for (int s = 0; s < m.subsets && pBits; s++) {
    int p[2];
    p[0] = static_cast<int>(bits.Read(1));
    p[1] = m.endPBits ? static_cast<int>(bits.Read(1)) : p[0];
    for (int e = 0; e < 2; e++) {
      for (int c = 0; c < 4; c++) {
        if (c < 3 || m.alphaBits) ends[s][e][c] = ends[s][e][c] << 1 | p[e];
      }
    }
  }
  for (int s = 0; s < m.subsets; s++) {
    for (int e = 0; e < 2; e++) {
      for (int c = 0; c < 4; c++) {
        const int width = (c < 3 ? m.colourBits : m.alphaBits) + (pBits ? 1 : 0);
        if (c == 3 && !m.alphaBits) continue;
        ends[s][e][c] = Expand(static_cast<uint32_t>(ends[s][e][c]), width);
      }
    }
  }
  uint32_t index[16], index2[16] = {};
  for (int i = 0; i < 16; i++) {
    index[i] = bits.Read(m.indexBits - (IsAnchor(m.subsets, partition, i) ? 1 : 0));
  }
  for (int i = 0; i < 16 && m.index2Bits; i++) index2[i] = bits.Read(m.index2Bits - (i == 0 ? 1 : 0));
  for (int i = 0; i < 16; i++) {
    const int s = Subset(m.subsets, partition, i);
    uint32_t colourIndex = index[i], alphaIndex = m.index2Bits ? index2[i] : index[i];
    int colourBits = m.indexBits, alphaBits = m.index2Bits ? m.index2Bits : m.indexBits;
    if (selector) {
      colourIndex = index2[i];
      alphaIndex = index[i];
      colourBits = m.index2Bits;
      alphaBits = m.indexBits;
    }
    for (int c = 0; c < 3; c++) out[i][c] = Interpolate(ends[s][0][c], ends[s][1][c], colourIndex, colourBits);
    out[i][3] = Interpolate(ends[s][0][3], ends[s][1][3], alphaIndex, alphaBits);
    if (rotation) {
      const uint8_t a = out[i][3];
      out[i][3] = out[i][rotation - 1];
      out[i][rotation - 1] = a;
    }
  }
}

// A small float of 5 exponent bits (bias 15) and 6 or 5 mantissa bits, no sign.
inline float UnpackSmallFloat(uint32_t v, int mantissaBits) {
  const uint32_t e = v >> mantissaBits, f = v & ((1u << mantissaBits) - 1);
  const float fraction = static_cast<float>(f) / static_cast<float>(1u << mantissaBits);
  if (e == 0) return std::ldexp(fraction, -14);
  if (e == 31) return f ? NAN : INFINITY;
  return std::ldexp(1.0f + fraction, static_cast<int>(e) - 15);
}

// Red in the low 11 bits, green in the next 11, blue in the top 10.
inline void UnpackR11G11B10(uint32_t packed, float out[3]) {
  out[0] = UnpackSmallFloat(packed & 0x7FF, 6);
  out[1] = UnpackSmallFloat(packed >> 11 & 0x7FF, 6);
  out[2] = UnpackSmallFloat(packed >> 22, 5);
}

inline float SrgbToLinear(float c) {
  return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

// A value in [0, 1] as an 8-bit unsigned normalised target stores it.
inline uint8_t ToUnorm8(float v) {
  v = v < 0 ? 0 : v > 1 ? 1 : v;
  return static_cast<uint8_t>(std::lround(v * 255.0f));
}

}  // namespace q7test
