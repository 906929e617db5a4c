#pragma once
// The content version stamp: peers play together only with the same content.

#include <cstdint>

// Low half of every stamp, and the build number whose low byte the server stamp carries.
constexpr uint32_t CONTENT_STAMP_BASE = 0x243A;
constexpr uint32_t CONTENT_BUILD_NUMBER = 814118;

// Connect and join requests: the fast file of the day's online version byte, bit 31 set.
uint32_t Content_GetVersionStamp();
// The host-migration archive header: the offline version byte, bit 31 set.
uint32_t Content_GetVersionStampOffline();
// The dedicated-server request: the build number's low byte, bit 31 clear.
uint32_t Content_GetServerStamp();
// The stamp of a manifest status word and a version byte, bit 31 set or not.
uint32_t Content_MakeStamp(uint32_t statusWord, uint32_t versionByte, bool top);
// Not built yet: the two numbers of the first content-version record, 0 while it is not set.
int Content_GetVersionMajor();
int Content_GetVersionMinor();
