#pragma once
// The byte-order conversion table, filled once for the host by Swap_Init.

#include <cstdint>

struct ByteOrderTable {
  int16_t (*bigShort)(int16_t value);  // network order of ports
  uint16_t (*bigUShort)(uint16_t value);
  int32_t (*bigLong)(int32_t value);
  int64_t (*littleLong64)(int64_t value);  // message streams are little-endian
  int64_t (*bigLong64)(int64_t value);
  float (*floatFromBits)(uint32_t bits);
  uint32_t (*floatToBits)(float value);
};

extern ByteOrderTable g_byteOrder;

void Swap_Init();
