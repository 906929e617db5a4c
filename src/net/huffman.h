#pragma once
// Huffman packet compression: one fixed, static code over byte values (4 to 11 bits a
// symbol), code words sent least significant bit first like MSG_WriteBits fills a byte.
// Both tables are constant; every function is re-entrant.

#include <cstdint>

constexpr int HUFF_SYMBOL_COUNT = 256;
constexpr int HUFF_MAX_CODE_BITS = 11;

// Encodes length bytes into dest (dest needs no clearing). Returns the number of bytes
// written (bits used rounded up; the unused high bits of the last byte are zero), or -1
// when the result would not fit in destSize bytes.
int Huff_Compress(const uint8_t* source, int length, uint8_t* dest, int destSize);

// Decodes symbols while the bit position is below 8 x length; bits past the end of the
// input read as zero. Returns the number of bytes produced, or -1 when the expansion would
// exceed destSize (the caller then drops the message as overflowed).
int Huff_Decompress(const uint8_t* source, int length, uint8_t* dest, int destSize);

// Writes one code word at bitPos (touching only the bytes that hold its bits) and returns
// the new bit position. The caller guarantees room for HUFF_MAX_CODE_BITS more bits.
int Huff_EncodeSymbol(int symbol, uint8_t* dest, int bitPos);

// Returns the symbol whose code word begins at *bitPos and advances *bitPos by its length;
// bits at or past 8 x length read as zero.
int Huff_DecodeSymbol(const uint8_t* source, int length, int* bitPos);

// The encode table entry of a symbol: code word (bits in sending order from bit 0 up)
// shifted left by 5, ORed with the word length.
uint32_t Huff_GetEncodeEntry(int symbol);
