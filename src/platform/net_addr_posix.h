#pragma once
// IPv4 text parsing and host-name resolution of the operating system.

#include <cstdint>

constexpr int PLAT_MAX_RESOLVED_IPV4 = 16;

// Parses an IPv4 address written the way inet_addr reads it (dotted, short forms such as
// "10.1", octal and hexadecimal parts) into network byte order. False for any other text.
bool Plat_ParseIPv4(const char* text, uint8_t out[4]);

// Resolves a host name to up to max IPv4 addresses in network byte order; thread-safe.
// Returns how many were found, 0 when the name does not resolve.
int Plat_ResolveIPv4(const char* name, uint8_t (*out)[4], int max);
