#pragma once
// Base64 text with the standard and the URL-safe alphabets; the output is always padded with
// "=" and 0-terminated.

#include <cstdint>

namespace qvBase64 {

// The output needs 4 x ceil(length / 3) + 1 bytes; a smaller one is cut and terminated at its
// last byte.
void encode(const void* input, uint32_t length, char* output, uint32_t outputSize);
// "-" and "_" for 62 and 63.
void encodeURLSafe(const void* input, uint32_t length, char* output, uint32_t outputSize);
// The bytes written. Whitespace is skipped; decoding ends at the end of the length, at "=" or at
// a 0 byte; a character outside the alphabet counts as 0. A group cut short by the length after
// its first character takes 0 for its second, which is not read.
uint32_t decode(const char* text, uint32_t length, void* output, uint32_t outputSize);

}  // namespace qvBase64
