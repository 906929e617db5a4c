#pragma once
// The bottom of the network layer: the one UDP game socket, an optional SOCKS 5 relay, and
// the routed path through the peer network's connection manager. Every packet that leaves or
// enters here for a non-loopback address ends with a 16-bit checksum of its payload.

#include <cstdint>

#include "net/net_adr.h"

struct NetMsg;

constexpr uint32_t NET_DVAR_NO_UDP = 0x840CF0FB;
constexpr uint32_t NET_DVAR_SOCKS_ENABLED = 0xB7F1FBE9;
constexpr uint32_t NET_DVAR_SOCKS_SERVER = 0xA3C79671;
constexpr uint32_t NET_DVAR_SOCKS_PORT = 0x0668BF7D;
constexpr uint32_t NET_DVAR_SOCKS_USERNAME = 0x95B1DD0A;
constexpr uint32_t NET_DVAR_SOCKS_PASSWORD = 0x40D0B20B;
constexpr uint32_t NET_DVAR_IP = 0xD6C5E15A;
constexpr uint32_t NET_DVAR_PORT = 0xC0AB30C2;
constexpr uint32_t NET_DVAR_STEAM_PORT = 0xEA388182;
constexpr uint32_t NET_DVAR_STEAM_QUERY_PORT = 0x3BF852B3;

// Mixed into every checksum: builds that play together share it.
constexpr uint32_t NET_CHECKSUM_BUILD_CONSTANT = 0x51375A17;
constexpr int NET_PORT_TRIES = 10;                // the game port and the next nine
constexpr int NET_PACKET_BUFFER_SIZE = 1280;       // payload and checksum
constexpr int NET_CHECKSUM_SIZE = 2;
constexpr int NET_MAX_PAYLOAD = NET_PACKET_BUFFER_SIZE - NET_CHECKSUM_SIZE;
constexpr int NET_MAX_ROUTED_PACKET = 1262;        // checksummed packet through the connection manager
constexpr int NET_ROUTED_HEADER_SIZE = 2;          // little-endian length of the checksummed packet
constexpr int NET_MAX_LOCAL_ADDRESSES = 16;
constexpr int NET_SOCKS_UDP_HEADER_SIZE = 10;
constexpr int NET_SOCKS_TIMEOUT_MS = 5000;

// NET_SendRouted and NET_ReceiveRouted results.
constexpr int NET_ROUTED_NOTHING = -2;
constexpr int NET_ROUTED_TOO_LONG = -6;
constexpr int NET_ROUTED_NO_HANDLE = -7;
constexpr int NET_ROUTED_NO_PEER_NETWORK = -9;
constexpr int NET_ROUTED_NOT_CONNECTED = -10;

// WinSock start (once) and the sockets.
void NET_Init();
void NET_Config(bool enable);
// Whether NET_Init has run (the network may still have no socket).
bool NET_IsStarted();
void NET_OpenIP();
// A datagram socket bound to portHost (host order; -1 any port) on bindAddress ("" or
// "localhost": every interface). -1 on failure.
int NET_IPSocket(const char* bindAddress, int portHost, int protocol);
void NET_OpenSocks(int portHost);
void NET_CloseSockets();
// The game socket's bound port (host order), 0 without a socket.
int NET_GetIPSocketPort();
bool NET_IsSocksRelayActive();

void NET_GetLocalAddress();
int NET_GetLocalAddressCount();
const uint8_t* NET_GetLocalAddressByIndex(int index);

// What a read of the sockets found: a packet, a datagram it took and refused (cut, a bad
// checksum or relay header, a routed datagram whose length word disagrees), or nothing waiting.
// A refused datagram says nothing of what waits behind it: readers go on.
enum NetPacketResult : int32_t {
  NET_PACKET_NONE = 0,
  NET_PACKET_RECEIVED = 1,
  NET_PACKET_REJECTED = 2,
};

// Packets. NET_GetPacket reads the game socket, and the peer network when the socket has
// nothing; NET_GetRoutedPacket the peer network alone.
NetPacketResult NET_GetPacket(NetAdr* from, NetMsg* msg);
NetPacketResult NET_GetRoutedPacket(NetAdr* from, NetMsg* msg);
bool NET_SendPacket(int length, const void* data, const NetAdr& to);
int NET_ReceiveRouted(NetAdr* from, uint8_t* buffer, int size);
int NET_SendRouted(int length, const uint8_t* packet, const NetAdr& to);
// The client's and the server's reads of the sockets.
NetPacketResult NET_GetClientPacket(NetAdr* from, NetMsg* msg);
NetPacketResult NET_GetServerPacket(NetAdr* from, NetMsg* msg);

// Checksum.
// The build's constant that every packet checksum mixes in.
uint32_t Net_GetChecksumSeed();
uint16_t NET_PacketChecksum(const uint8_t* data, int length);
uint16_t NET_CopyWithChecksum(uint8_t* dest, const uint8_t* data, int length);
int NET_PutShortBigEndian(uint8_t* buffer, int offset, uint16_t value);
bool NET_VerifyPacketChecksum(const uint8_t* data, int* inOutLength);

void NET_Sleep(int ms);
bool NET_IsAvailable();
