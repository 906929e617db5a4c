#pragma once
// The machine's way out to the online services.

#include <cstdint>

// Whether the internet can be reached: with a numeric IPv4 host, whether a UDP socket connects
// to it (connecting sends nothing, it only finds a route); otherwise whether the kernel's
// routing table has a default route that is up. Never waits on a name lookup.
bool PlatformClient_HasInternetRoute(const char* host, int port);
// Whether a routing table in the kernel's /proc/net/route form has a default route that is up.
bool PlatformClient_HasDefaultRoute(const char* routeTable);

// The platform service's link: TCP to host:port, frames of a u32 length (little-endian, at
// most PLATFORM_FRAME_MAX bytes) and that many bytes of text. Main thread only.
#include <cstdint>

constexpr uint32_t PLATFORM_FRAME_MAX = 65536;

// Assembles frames from the bytes as they come. A frame over the limit is skipped whole; an
// empty frame is dropped.
struct PlatformFrameReader {
  uint8_t header[4];
  uint32_t headerUsed;
  uint32_t length;    // of the frame being read
  uint32_t used;      // of its bytes
  bool skipping;      // an over-long frame is passed over
  uint32_t dropped;   // frames dropped so far
  char text[PLATFORM_FRAME_MAX + 1];
};

// Called with each whole frame, terminated (its text may be changed in place).
using PlatformFrameHandler = void (*)(char* text, uint32_t length, void* user);

void PlatformFrame_Reset(PlatformFrameReader* reader);
void PlatformFrame_Feed(PlatformFrameReader* reader, const uint8_t* bytes, uint32_t count,
                        PlatformFrameHandler handler, void* user);

// Connects within the patience; false when the host is no numeric IPv4 address or nothing
// answers.
bool PlatformClient_Connect(const char* host, int port, int patienceMs);
bool PlatformClient_IsConnected();
// Queues nothing: a frame that cannot be written whole closes the link.
bool PlatformClient_Send(const char* text, uint32_t length);
// Reads what has arrived and hands each frame over; false once the link is lost (then closed).
bool PlatformClient_Pump(PlatformFrameHandler handler, void* user);
void PlatformClient_Close();

// The same over either of the machine's links to the service: the platform client's (main
// thread) and the game server's (server thread); each link is used by one thread only.
constexpr int PLATFORM_LINK_CLIENT = 0;
constexpr int PLATFORM_LINK_GAME_SERVER = 1;
constexpr int PLATFORM_LINK_COUNT = 2;
bool PlatformLink_Connect(int link, const char* host, int port, int patienceMs);
bool PlatformLink_IsConnected(int link);
bool PlatformLink_Send(int link, const char* text, uint32_t length);
bool PlatformLink_Pump(int link, PlatformFrameHandler handler, void* user);
void PlatformLink_Close(int link);
