/*
 * Packs small event fields into one 32-bit word and splits them again, with an encoder and a
 * decoder for each layout, A to D. The two sides share no constants, so a shift or width changed
 * in one must change in the other. A, B and D also set four one bits on top, which their decoders
 * return as a field.
 */
#include "bgame/bg_shared_rules.h"

uint32_t BG_PackEventParmA(const PlayerState*, uint32_t a, uint32_t b) {
  return (a & 0x3Fu) | (b & 0x1Fu) << 6 | 0xFu << 11;
}

uint32_t BG_PackEventParmB(const PlayerState*, uint32_t b, bool flag, uint32_t a) {
  // Bit 13 is shared by the flag and b's bit 7; b's bits 8-11 sit above it.
  return (a & 0x3Fu) | (b & 0xFFu) << 6 | (flag ? 1u : 0u) << 13 | (b >> 8 & 0xFu) << 14 | 0xFu << 18;
}

uint32_t BG_PackEventParmC(const PlayerState*, float f, uint32_t a, uint32_t c) {
  // Fixed point with 14 fraction bits: 1.5 is stored as 24576. f must not be negative, and 4.0
  // wraps to 0.
  const uint32_t fraction = static_cast<uint32_t>(f * 16384.0f) & 0xFFFFu;
  return (a & 0xFu) | fraction << 4 | (c & 0x3Fu) << 20;
}

uint32_t BG_PackEventParmD(const PlayerState*, uint32_t b, uint32_t a) {
  return (a & 0x3Fu) | (b & 0x1FFu) << 6 | 0xFu << 15;
}

void BG_UnpackEventParmA(uint32_t parm, uint32_t* bits7to10, uint32_t* bits11to14, uint32_t* bit6,
                         uint32_t* a) {
  *bits7to10 = parm >> 7 & 0xFu;
  *bits11to14 = parm >> 11 & 0xFu;
  *bit6 = parm >> 6 & 1u;
  *a = parm & 0x3Fu;
}

void BG_UnpackEventParmB(uint32_t parm, uint32_t* bits6to12, uint32_t* bit13, uint32_t* bits14to17,
                         uint32_t* bits18to21, uint32_t* a) {
  *bits6to12 = parm >> 6 & 0x7Fu;
  *bit13 = parm >> 13 & 1u;
  *bits14to17 = parm >> 14 & 0xFu;
  *bits18to21 = parm >> 18 & 0xFu;
  *a = parm & 0x3Fu;
}

void BG_UnpackEventParmC(uint32_t parm, uint32_t* c, float* f, uint32_t* a) {
  *c = parm >> 20 & 0x3Fu;
  *f = static_cast<float>(parm >> 4 & 0xFFFFu) * (1.0f / 16384.0f);
  *a = parm & 0xFu;
}

// b returns in two parts: 0x1A3 gives 3 and 13.
void BG_UnpackEventParmD(uint32_t parm, uint32_t* bits6to10, uint32_t* bits11to14, uint32_t* bits15to18,
                         uint32_t* a) {
  *bits6to10 = parm >> 6 & 0x1Fu;
  *bits11to14 = parm >> 11 & 0xFu;
  *bits15to18 = parm >> 15 & 0xFu;
  *a = parm & 0x3Fu;
}
