#include "online/services/foundation/qv_base64.h"

namespace {

const char s_qvBase64Standard[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const char s_qvBase64URLSafe[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

void qvBase64_Encode(const char* alphabet, const uint8_t* in, uint32_t length, char* output, uint32_t outputSize) {
  if (!output || outputSize == 0) return;
  const uint32_t room = outputSize - 1;
  uint32_t n = 0;
  auto put = [&](char c) {
    if (n < room) output[n++] = c;
  };
  for (uint32_t i = 0; i < length && n < room; i += 3) {
    const uint32_t left = length - i;
    const uint32_t group = (in[i] << 16) | (left > 1 ? in[i + 1] << 8 : 0) | (left > 2 ? in[i + 2] : 0);
    put(alphabet[(group >> 18) & 63]);
    put(alphabet[(group >> 12) & 63]);
    put(left > 1 ? alphabet[(group >> 6) & 63] : '=');
    put(left > 2 ? alphabet[group & 63] : '=');
  }
  output[n] = 0;
}

bool qvBase64_IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

uint32_t qvBase64_Value(char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<uint32_t>(c - 'A');
  if (c >= 'a' && c <= 'z') return static_cast<uint32_t>(c - 'a' + 26);
  if (c >= '0' && c <= '9') return static_cast<uint32_t>(c - '0' + 52);
  if (c == '+') return 62;
  if (c == '/') return 63;
  return 0;
}

}  // namespace

namespace qvBase64 {

void encode(const void* input, uint32_t length, char* output, uint32_t outputSize) {
  qvBase64_Encode(s_qvBase64Standard, static_cast<const uint8_t*>(input), length, output, outputSize);
}

void encodeURLSafe(const void* input, uint32_t length, char* output, uint32_t outputSize) {
  qvBase64_Encode(s_qvBase64URLSafe, static_cast<const uint8_t*>(input), length, output, outputSize);
}

uint32_t decode(const char* text, uint32_t length, void* output, uint32_t outputSize) {
  uint8_t* out = static_cast<uint8_t*>(output);
  uint32_t written = 0;
  uint32_t i = 0;
  // The next character within the length after any whitespace; false at the end.
  auto next = [&](char& c) {
    while (i < length && qvBase64_IsSpace(text[i])) i++;
    if (i >= length) return false;
    c = text[i++];
    return true;
  };
  auto emit = [&](uint32_t byte) {
    if (written >= outputSize) return false;
    out[written++] = static_cast<uint8_t>(byte);
    return true;
  };
  char c;
  while (next(c) && c != '=' && c != 0) {
    const uint32_t v1 = qvBase64_Value(c);
    // Past the length the second character is the text's terminator, counted as 0 unread.
    const uint32_t v2 = next(c) ? qvBase64_Value(c) : 0;
    if (!emit((v1 << 2) | (v2 >> 4))) break;
    if (!next(c) || c == '=' || c == 0) break;
    const uint32_t v3 = qvBase64_Value(c);
    if (!emit(((v2 & 15) << 4) | (v3 >> 2))) break;
    if (!next(c) || c == '=' || c == 0) break;
    const uint32_t v4 = qvBase64_Value(c);
    if (!emit(((v3 & 3) << 6) | v4)) break;
  }
  return written;
}

}  // namespace qvBase64

