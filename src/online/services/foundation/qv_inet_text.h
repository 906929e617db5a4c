#pragma once
// Addresses between network form and text for families 2 (IPv4, a u32 in network order) and 23
// (IPv6, 16 bytes): the system's functions when present, else the middleware's own printer and
// parser. Any thread may call; the slots are filled once and a race only stores the same values.

#include <cstdint>

constexpr int QV_INET_FAMILY_IPV4 = 2;
constexpr int QV_INET_FAMILY_IPV6 = 23;
// The longest text the own parser reads; the rest is cut.
constexpr uint32_t QV_INET_TEXT_MAX = 65;

namespace qvPlatform {

using InetNtop = const char* (*)(int family, const void* address, char* out, uint32_t size);
using InetPton = int (*)(int family, const char* text, void* out);

void loadInetFunctions();
// The text's length, 0 on failure.
uint32_t addressToText(const void* address, int family, char* out, uint32_t outSize);
// 1 when the text is an address of the family (written to out), else 0.
int textToAddress(int family, const char* text, void* out);
const char* fallbackNtop(int family, const void* address, char* out, uint32_t outSize);
int fallbackPton(int family, const char* text, void* out);
// Tests: the functions the slots hold (null pairs: the system has none, so the own ones).
void setInetFunctionsForTest(InetNtop ntop, InetPton pton);
// Tests: the next call looks the system's functions up again.
void resetInetFunctionsForTest();

}  // namespace qvPlatform
