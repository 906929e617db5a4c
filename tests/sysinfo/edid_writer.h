#pragma once
// A small writer of EDID base blocks for the tests: each field set where the block keeps it.

#include <cstdint>
#include <cstring>
#include <string>

namespace q7test {

struct EdidWriter {
  uint8_t b[128] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

  EdidWriter() { version(1, 4); }
  EdidWriter& manufacturer(uint16_t word) { return put(8, word >> 8), put(9, word & 0xFF); }
  EdidWriter& product(uint8_t low, uint8_t high) { return put(10, low), put(11, high); }
  EdidWriter& serial(uint32_t value) {
    for (int i = 0; i < 4; ++i) put(12 + i, (value >> (8 * i)) & 0xFF);
    return *this;
  }
  EdidWriter& year(uint8_t sinceNineteenNinety) { return put(17, sinceNineteenNinety); }
  EdidWriter& version(uint8_t major, uint8_t minor) { return put(18, major), put(19, minor); }
  EdidWriter& sizeCm(uint8_t width, uint8_t height) { return put(21, width), put(22, height); }
  EdidWriter& standardTiming(uint8_t first, uint8_t second) { return put(38, first), put(39, second); }
  // The first descriptor as a detailed timing of that mode and image size.
  EdidWriter& detailedTiming(uint32_t width, uint32_t height, uint32_t widthMm, uint32_t heightMm) {
    put(54, 0x48), put(55, 0x3F);  // 162 MHz
    put(56, width & 0xFF), put(58, (width >> 8) << 4);
    put(59, height & 0xFF), put(61, (height >> 8) << 4);
    put(66, widthMm & 0xFF), put(67, heightMm & 0xFF), put(68, ((widthMm >> 8) << 4) | (heightMm >> 8));
    return *this;
  }
  // A display descriptor of a kind at one of the four places (0-3) holding up to 13 bytes.
  EdidWriter& descriptor(int slot, uint8_t kind, const std::string& text) {
    uint8_t* d = b + 54 + 18 * slot;
    memset(d, 0, 18);
    d[3] = kind;
    memset(d + 5, ' ', 13);
    memcpy(d + 5, text.data(), text.size() < 13 ? text.size() : 13);
    return *this;
  }
  EdidWriter& put(int offset, uint32_t value) {
    b[offset] = static_cast<uint8_t>(value);
    return *this;
  }
  std::string bytes(size_t length = 128) const { return std::string(reinterpret_cast<const char*>(b), length); }
};

}  // namespace q7test
