#pragma once
// The facts of a monitor's EDID base block (its first 128 bytes) that the report carries.

#include <cstddef>
#include <cstdint>
#include <string>

#include "online/services/foundation/qv_json_node.h"

constexpr size_t EDID_BLOCK_SIZE = 128;

// Each decoder takes a whole base block.
void EdidGetManufacturer(const uint8_t* edid, std::string* out);
void EdidGetProductId(const uint8_t* edid, std::string* out);
uint32_t EdidGetYear(const uint8_t* edid);
uint32_t EdidGetSerialNumber(const uint8_t* edid);
// The monitor-name descriptor's text in UTF-8 (the block's own character set is code page 437);
// false without one.
bool EdidGetProductName(const uint8_t* edid, std::string* out);
// The preferred mode: the first detailed timing, else the first standard timing; false when
// neither gives one.
bool EdidGetPreferredResolution(const uint8_t* edid, uint32_t* width, uint32_t* height);
void EdidGetPhysicalSize(const uint8_t* edid, uint32_t* widthMm, uint32_t* heightMm);

// Writes the block's facts into a monitor record; false, writing nothing, for a block shorter
// than EDID_BLOCK_SIZE.
bool EdidDecodeBlock(const uint8_t* data, size_t length, qvJSONNode* monitor);
