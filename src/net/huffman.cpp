#include "net/huffman.h"

#include <array>
#include <cstring>

namespace {

// The code words of the byte values 0..255, each written as its bits in sending order.
constexpr const char* HUFF_CODE_WORDS[HUFF_SYMBOL_COUNT] = {
  "1101", "01010", "101000", "1110000", "111110", "1001101", "101011", "011000",
  "110000", "0011011", "10110011", "11110101", "1011010", "01101100", "11100111", "00101001",
  "100010", "0101110", "11000111", "111010010", "11001101", "110010001", "10001100", "11100100",
  "0000001", "0001010", "01111010", "011001000", "01110101", "00110000", "101101100", "00000000",
  "100101", "0011110", "10111100", "00111000", "10001101", "10101001", "11000110", "101001011",
  "11101111", "10011000", "111011001", "101001111", "111101001", "01111001", "00010010", "10100100",
  "0001110", "01101011", "11111100", "00010110", "01011000", "111101000", "100000100", "010010000",
  "00001000", "111011101", "00110011", "000101111", "111010011", "000011011", "011101110", "00101000",
  "000110", "1011101", "1000010", "10011001", "10010000", "00001100", "101110001", "00100001",
  "01110000", "110011101", "00101111", "111100000", "110011001", "1110100011", "1111011000", "011011110",
  "0011111", "00001011", "00001001", "001011010", "111010000", "101110011", "010110111", "011101111",
  "111001100", "101111111", "111011000", "101111100", "101111101", "110010111", "111000101", "10010011",
  "0011101", "01110110", "00101110", "111111101", "01100110", "01011110", "00111001", "010010100",
  "00100010", "100111010", "111011010", "100100100", "110011110", "000100011", "101100001", "001100100",
  "01001111", "000100111", "00001010", "010010110", "101111010", "110001011", "011100011", "010011100",
  "00101100", "100111110", "101100000", "10101010101", "111001011", "1111011001", "110010110", "10000000",
  "011111", "0111001", "0100110", "11110011", "1000111", "11001010", "00100101", "010110010",
  "01101101", "101111110", "111111100", "101010000", "111000111", "010110110", "100111111", "111010110",
  "0001111", "110010000", "111111010", "010110011", "01111000", "101001100", "111010111", "111101101",
  "00101010", "111001010", "100100101", "000101110", "010010111", "1110100010", "00000001", "10110111",
  "000001", "10011100", "00110101", "011101000", "110011100", "00100100", "101110000", "011001010",
  "01101001", "100100010", "110001010", "010111111", "101001101", "001101001", "011001111", "110001001",
  "01001001", "100111100", "101111011", "110001000", "111000100", "010111110", "100111101", "011100010",
  "101100100", "100001101", "010011101", "011010101", "111011011", "000100010", "111001101", "00110001",
  "0010011", "10110001", "11110001", "111111111", "00100000", "011110111", "100000101", "000100001",
  "10000001", "101001010", "111111110", "110010010", "111000110", "010110100", "001100101", "011001011",
  "11101010", "101010111", "100100011", "1111110110", "111100100", "011001001", "011010100", "100001110",
  "110011000", "011011111", "1111110111", "1110111000", "001101000", "1010101011", "010010001", "010110101",
  "0000111", "01101110", "100001111", "1110111001", "111100001", "101100101", "011001110", "001011011",
  "00100011", "101001110", "101110010", "100111011", "101101101", "000100000", "1111001010", "011101001",
  "11110111", "100001100", "101010110", "000100110", "110010011", "000011010", "1111001011", "010010101",
  "10000011", "011110110", "101010001", "101010100", "00101011", "110011111", "01101000", "01000",
};

// The one 11-bit pattern that no symbol owns (sent as 1,0,1,0,1,0,1,0,1,0,0) decodes as 0.
constexpr const char* HUFF_UNOWNED_PATTERN = "10101010100";
constexpr int HUFF_UNOWNED_SYMBOL = 0;

constexpr int HUFF_WINDOW_SIZE = 1 << HUFF_MAX_CODE_BITS;

struct HuffDecodeEntry {
  uint8_t symbol;
  uint8_t length;
};

struct HuffTables {
  std::array<uint32_t, HUFF_SYMBOL_COUNT> encode{};
  // Indexed by the next 11 bits of the stream (first bit in bit 0): every code is at most
  // 11 bits, so one look-up decodes any symbol.
  std::array<HuffDecodeEntry, HUFF_WINDOW_SIZE> decode{};
};

constexpr void HUFF_Parse(const char* text, uint32_t* bits, int* length) {
  uint32_t v = 0;
  int n = 0;
  for (; text[n] != 0; n++) v |= static_cast<uint32_t>(text[n] == '1') << n;
  *bits = v;
  *length = n;
}

constexpr void HUFF_FillWindows(HuffTables& t, uint32_t bits, int length, int symbol) {
  for (uint32_t high = 0; high < (1u << (HUFF_MAX_CODE_BITS - length)); high++) {
    HuffDecodeEntry& e = t.decode[bits | (high << length)];
    e.symbol = static_cast<uint8_t>(symbol);
    e.length = static_cast<uint8_t>(length);
  }
}

constexpr HuffTables HUFF_BuildTables() {
  HuffTables t;
  for (int s = 0; s < HUFF_SYMBOL_COUNT; s++) {
    uint32_t bits = 0;
    int length = 0;
    HUFF_Parse(HUFF_CODE_WORDS[s], &bits, &length);
    t.encode[s] = (bits << 5) | static_cast<uint32_t>(length);
    HUFF_FillWindows(t, bits, length, s);
  }
  uint32_t bits = 0;
  int length = 0;
  HUFF_Parse(HUFF_UNOWNED_PATTERN, &bits, &length);
  HUFF_FillWindows(t, bits, length, HUFF_UNOWNED_SYMBOL);
  return t;
}

constexpr HuffTables s_huff = HUFF_BuildTables();

// The wider table: for every 12-bit window, the one to three whole code words it begins with,
// their symbols and their total length. One look-up then decodes a pair of short codes, which
// is what delta-coded snapshots mostly are.
constexpr int HUFF_WIDE_BITS = 12;
constexpr int HUFF_WIDE_SIZE = 1 << HUFF_WIDE_BITS;
constexpr int HUFF_WIDE_MAX_SYMBOLS = 3;  // 12 bits hold at most three 4-bit codes

// Symbols in bits 0-23, total length in bits 24-27, count in bits 28-29.
constexpr uint32_t HUFF_WideEntry(uint32_t window) {
  uint32_t symbols = 0;
  int used = 0;
  int count = 0;
  while (count < HUFF_WIDE_MAX_SYMBOLS) {
    const HuffDecodeEntry& e = s_huff.decode[(window >> used) & (HUFF_WINDOW_SIZE - 1)];
    if (used + e.length > HUFF_WIDE_BITS) break;
    symbols |= static_cast<uint32_t>(e.symbol) << (8 * count);
    used += e.length;
    count++;
  }
  return symbols | static_cast<uint32_t>(used) << 24 | static_cast<uint32_t>(count) << 28;
}

struct HuffWideTable {
  std::array<uint32_t, HUFF_WIDE_SIZE> entries{};
};

constexpr HuffWideTable HUFF_BuildWideTable() {
  HuffWideTable t;
  for (uint32_t w = 0; w < static_cast<uint32_t>(HUFF_WIDE_SIZE); w++) t.entries[w] = HUFF_WideEntry(w);
  return t;
}

constexpr HuffWideTable s_huffWide = HUFF_BuildWideTable();
// Every code fits the window, so each entry decodes at least one symbol.
static_assert(HUFF_MAX_CODE_BITS <= HUFF_WIDE_BITS);

// Every 11-bit window is claimed exactly once: the code words with the unowned pattern
// fill the code space without overlap, so the code is prefix-free and decodes anything.
constexpr bool HUFF_WindowsClaimedOnce() {
  int claimed = 0;
  for (int s = 0; s < HUFF_SYMBOL_COUNT; s++) claimed += 1 << (HUFF_MAX_CODE_BITS - static_cast<int>(s_huff.encode[s] & 31));
  claimed += 1;
  if (claimed != HUFF_WINDOW_SIZE) return false;
  for (const HuffDecodeEntry& e : s_huff.decode) {
    if (e.length < 4 || e.length > HUFF_MAX_CODE_BITS) return false;
  }
  return true;
}
static_assert(HUFF_WindowsClaimedOnce(), "the code must fill the code space without overlap");

uint32_t HUFF_PeekWindow(const uint8_t* source, int length, int bitPos) {
  int byte = bitPos >> 3;
  uint32_t w = 0;
  if (byte + 2 < length) {
    w = source[byte] | (static_cast<uint32_t>(source[byte + 1]) << 8) | (static_cast<uint32_t>(source[byte + 2]) << 16);
  } else {
    for (int i = 0; i < 3 && byte + i < length; i++) w |= static_cast<uint32_t>(source[byte + i]) << (8 * i);
  }
  return (w >> (bitPos & 7)) & (HUFF_WINDOW_SIZE - 1);
}

}  // namespace

uint32_t Huff_GetEncodeEntry(int symbol) {
  return s_huff.encode[static_cast<uint8_t>(symbol)];
}

int Huff_EncodeSymbol(int symbol, uint8_t* dest, int bitPos) {
  uint32_t entry = s_huff.encode[static_cast<uint8_t>(symbol)];
  int length = static_cast<int>(entry & 31);
  uint32_t bits = entry >> 5;
  int byte = bitPos >> 3;
  int used = bitPos & 7;
  // The first bit written into a byte replaces it, so dest needs no clearing.
  if (used == 0) dest[byte] = 0;
  dest[byte] |= static_cast<uint8_t>(bits << used);
  bits >>= 8 - used;
  for (int covered = 8 - used; covered < length; covered += 8) {
    dest[++byte] = static_cast<uint8_t>(bits);
    bits >>= 8;
  }
  return bitPos + length;
}

int Huff_DecodeSymbol(const uint8_t* source, int length, int* bitPos) {
  const HuffDecodeEntry& e = s_huff.decode[HUFF_PeekWindow(source, length, *bitPos)];
  *bitPos += e.length;
  return e.symbol;
}

int Huff_Compress(const uint8_t* source, int length, uint8_t* dest, int destSize) {
  int bitPos = 0;
  for (int i = 0; i < length; i++) {
    int next = bitPos + static_cast<int>(s_huff.encode[source[i]] & 31);
    if ((next + 7) / 8 > destSize) return -1;
    bitPos = Huff_EncodeSymbol(source[i], dest, bitPos);
  }
  return (bitPos + 7) / 8;
}

int Huff_Decompress(const uint8_t* source, int length, uint8_t* dest, int destSize) {
  if (length <= 0) return 0;
  // Compressed packets are at most a few hundred kilobytes; the bit count must fit an int.
  if (length > (0x7FFFFFFF >> 3) - HUFF_MAX_CODE_BITS) return -1;
  int bitEnd = 8 * length;
  int bitPos = 0;
  int produced = 0;
  // Four wide look-ups (48 bits at most) from one 64-bit load while eight whole bytes remain:
  // every symbol they decode starts before the end. Each look-up stores its entry whole (the
  // symbols, then a byte the next store overwrites), so twelve bytes and one must fit.
  constexpr int lookups = 4;
  constexpr int room = lookups * HUFF_WIDE_MAX_SYMBOLS + 1;
  while (bitPos + 64 <= bitEnd && produced + room <= destSize) {
    uint64_t bits;
    std::memcpy(&bits, source + (bitPos >> 3), 8);
    bits >>= bitPos & 7;
    for (int k = 0; k < lookups; k++) {
      const uint32_t e = s_huffWide.entries[bits & (HUFF_WIDE_SIZE - 1)];
      std::memcpy(dest + produced, &e, 4);
      produced += static_cast<int>(e >> 28);
      const int used = static_cast<int>((e >> 24) & 15);
      bits >>= used;
      bitPos += used;
    }
  }
  while (bitPos < bitEnd) {
    if (produced >= destSize) return -1;
    dest[produced++] = static_cast<uint8_t>(Huff_DecodeSymbol(source, length, &bitPos));
  }
  return produced;
}
