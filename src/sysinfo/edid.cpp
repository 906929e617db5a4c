#include "sysinfo/edid.h"

#include "sysinfo/hardware_report.h"

void EdidGetManufacturer(const uint8_t* edid, std::string* out) {
  const uint32_t word = static_cast<uint32_t>(edid[8]) << 8 | edid[9];
  out->clear();
  for (int shift : {10, 5, 0}) out->push_back(static_cast<char>(((word >> shift) & 0x1F) + 64));
}

void EdidGetProductId(const uint8_t* edid, std::string* out) {
  static const char digits[] = "0123456789ABCDEF";
  const uint32_t code = static_cast<uint32_t>(edid[11]) << 8 | edid[10];
  out->clear();
  for (int shift : {12, 8, 4, 0}) out->push_back(digits[(code >> shift) & 0xF]);
}

uint32_t EdidGetYear(const uint8_t* edid) { return edid[17] + 1990u; }

uint32_t EdidGetSerialNumber(const uint8_t* edid) {
  return edid[12] | static_cast<uint32_t>(edid[13]) << 8 | static_cast<uint32_t>(edid[14]) << 16 |
         static_cast<uint32_t>(edid[15]) << 24;
}

// Code page 437 in Unicode: the glyphs its control bytes show, then its upper half.
static const uint16_t s_cp437Low[32] = {0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
                                        0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
                                        0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
                                        0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
static const uint16_t s_cp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

static void Edid_AppendUtf8(std::string* out, uint32_t code) {
  if (code < 0x80) {
    out->push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out->push_back(static_cast<char>(0xC0 | code >> 6));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xE0 | code >> 12));
    out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

bool EdidGetProductName(const uint8_t* edid, std::string* out) {
  out->clear();
  for (size_t offset : {54u, 72u, 90u, 108u}) {
    const uint8_t* d = edid + offset;
    if (d[0] || d[1] || d[2] || d[4] || d[3] != 0xFC) continue;
    for (size_t i = 5; i < 18 && d[i] != 0x0A && d[i] != 0; ++i) {
      const uint8_t c = d[i];
      Edid_AppendUtf8(out, c < 0x20 ? s_cp437Low[c] : c == 0x7F ? 0x2302u : c < 0x80 ? c : s_cp437High[c - 0x80]);
    }
    return true;
  }
  return false;
}

namespace {
struct StandardTiming {
  uint8_t first;
  uint8_t second[5];
  uint8_t secondCount;
  uint16_t width, height;
};
}  // namespace

static const StandardTiming StandardTimingTable[] = {
    {0x31, {0x19}, 1, 640, 400},
    {0x31, {0x40, 0x4C, 0x4F, 0x59}, 4, 640, 480},
    {0x45, {0x40, 0x4C, 0x4F, 0x59}, 4, 800, 600},
    {0x61, {0x40, 0x4A, 0x4F, 0x59}, 4, 1024, 768},
    {0x71, {0x4F}, 1, 1152, 864},
    {0x81, {0x00, 0x0F, 0x19}, 3, 1280, 800},
    {0x81, {0x40, 0x59}, 2, 1280, 960},
    {0x81, {0x80, 0x8F, 0x99}, 3, 1280, 1024},
    {0x90, {0x40, 0x4F, 0x59}, 3, 1400, 1050},
    {0x95, {0x00, 0x0F, 0x19}, 3, 1440, 900},
    {0xA9, {0x40, 0x45, 0x4A, 0x4F, 0x59}, 5, 1600, 1200},
    {0xB3, {0x00, 0x0F, 0x19}, 3, 1680, 1050},
    {0xC1, {0x40, 0x4F}, 2, 1792, 1344},
    {0xC9, {0x40, 0x4F}, 2, 1856, 1392},
    {0xD1, {0x00, 0x0F, 0x19}, 3, 1920, 1200},
    {0xD1, {0x40, 0x4F}, 2, 1920, 1440},
};

static bool Edid_HasDetailedTiming(const uint8_t* edid) {
  return (edid[54] | edid[55]) != 0 || edid[56] != 0 || edid[58] != 0;
}

bool EdidGetPreferredResolution(const uint8_t* edid, uint32_t* width, uint32_t* height) {
  if (Edid_HasDetailedTiming(edid)) {
    *width = edid[56] | static_cast<uint32_t>(edid[58] & 0xF0) << 4;
    *height = edid[59] | static_cast<uint32_t>(edid[61] & 0xF0) << 4;
    return true;
  }
  for (const StandardTiming& row : StandardTimingTable) {
    if (row.first != edid[38]) continue;
    for (uint8_t i = 0; i < row.secondCount; ++i) {
      if (row.second[i] != edid[39]) continue;
      *width = row.width;
      *height = row.height;
      return true;
    }
  }
  if (edid[38] == 0) return false;
  const uint32_t w = edid[38] * 8u + 248u;
  const uint32_t version = static_cast<uint32_t>(edid[18]) << 8 | edid[19];
  switch (edid[39] >> 6) {
    case 0: *height = version >= 0x0103 ? w * 10 / 16 : w; break;
    case 1: *height = w * 3 / 4; break;
    case 2: *height = w * 4 / 5; break;
    default: *height = w * 9 / 16; break;
  }
  *width = w;
  return true;
}

void EdidGetPhysicalSize(const uint8_t* edid, uint32_t* widthMm, uint32_t* heightMm) {
  if (Edid_HasDetailedTiming(edid)) {
    *widthMm = edid[66] | static_cast<uint32_t>(edid[68] & 0xF0) << 4;
    *heightMm = edid[67] | static_cast<uint32_t>(edid[68] & 0x0F) << 8;
    return;
  }
  *widthMm = edid[21] * 10u;
  *heightMm = edid[22] * 10u;
}

bool EdidDecodeBlock(const uint8_t* data, size_t length, qvJSONNode* monitor) {
  if (length < EDID_BLOCK_SIZE) return false;
  std::string text;
  if (EdidGetProductName(data, &text)) HardwareReport_WriteString(monitor, "product_name", text.c_str());
  EdidGetManufacturer(data, &text);
  HardwareReport_WriteString(monitor, "manufacturer", text.c_str());
  EdidGetProductId(data, &text);
  HardwareReport_WriteString(monitor, "product_id", text.c_str());
  HardwareReport_WriteUInt64(monitor, "year_manufactured", EdidGetYear(data));
  HardwareReport_WriteUInt64(monitor, "serial_number", EdidGetSerialNumber(data));
  uint32_t w = 0, h = 0;
  if (EdidGetPreferredResolution(data, &w, &h)) {
    HardwareReport_WriteUInt64(monitor, "preferred_width", w);
    HardwareReport_WriteUInt64(monitor, "preferred_height", h);
  }
  EdidGetPhysicalSize(data, &w, &h);
  HardwareReport_WriteUInt64(monitor, "physical_width_mm", w);
  HardwareReport_WriteUInt64(monitor, "physical_height_mm", h);
  return true;
}
