#pragma once
// The networked client record that every game client carries and snapshots send for each
// player in the match. The numbered members are in declaration order at the widths the
// snapshot code sends; the record keeps 36 further bytes that never travel.

#include <cstddef>
#include <cstdint>

struct ClientState {
  uint8_t clientNum;  // coded as the list index, not as a field
  uint8_t csMember01;
  uint8_t csMember02;
  int16_t csMember03;
  uint8_t csMember04;
  uint8_t csMember05;
  uint32_t csMember06;
  int16_t csMember07;
  int16_t csMember08;
  uint16_t csMember09;
  uint16_t csMember10;
  uint16_t csMember11;
  uint16_t csMember12;
  uint16_t csMember13;
  uint16_t csMember14;
  uint16_t csMember15;
  uint16_t csMember16;
  uint16_t csMember17;
  uint16_t csMember18;
  uint16_t csMember19;
  uint16_t csMember20;
  uint16_t csMember21;
  uint16_t csMember22;
  uint16_t csMember23;
  uint16_t csMember24;
  uint16_t csMember25;
  uint16_t csMember26;
  uint16_t csMember27;
  uint16_t csMember28;
  uint16_t csMember29;
  uint32_t csMember30;
  uint32_t csMember31;
  uint8_t csMember32;
  uint8_t csMember33;
  uint8_t csMember34;
  uint8_t csMember35;
  uint8_t csMember36;
  uint8_t csMember37;
  uint8_t csMember38;
  uint8_t csMember39;
  uint8_t csMember40;
  uint8_t csMember41;
  uint8_t csMember42;
  uint8_t csMember43;
  uint8_t csMember44;
  uint8_t csMember45;
  uint8_t csMember46;
  uint8_t csMember47;
  int8_t csMember48;
  int8_t csMember49;
  int8_t csMember50;
  int8_t csMember51;
  int8_t csMember52;
  int8_t csMember53;
  int8_t csMember54;
  int8_t csMember55;
  int8_t csMember56;
  int8_t csMember57;
  int8_t csMember58;
  int8_t csMember59;
  int8_t csMember60;
  int8_t csMember61;
  int8_t csMember62;
  int8_t csMember63;
  int8_t csMember64;
  int8_t csMember65;
  int8_t csMember66;
  int8_t csMember67;
  int8_t csMember68;
  int8_t csMember69;
  int8_t csMember70;
  int8_t csMember71;
  int8_t csMember72;
  int8_t csMember73;
  int8_t csMember74;
  int8_t csMember75;
  int8_t csMember76;
  int8_t csMember77;
  int8_t csMember78;
  int8_t csMember79;
  uint32_t csMember80;
  uint32_t csMember81;
  uint32_t csMember82;
  int32_t csMember83;
  int32_t csMember84;
  int32_t csMember85;
  int32_t csMember86;
  int32_t csMember87;
  int32_t csMember88;
  int32_t csMember89;
  int32_t csMember90;
  uint16_t csMember91;
  uint16_t csMember92;
  uint32_t csMember93;
  int8_t csMember94;
  int8_t csMember95;
  int32_t csMember96;
  uint32_t csMember97;
  uint32_t csMember98;
  uint32_t csMember99;
  uint32_t csMember100;
  int32_t csMember101;
  uint8_t csMember102;
  uint8_t csMember103;
  int32_t csMember104;
  uint8_t csMember105;
  uint8_t unsent[36];
};
static_assert(sizeof(ClientState) == 244, "ClientState is 244 bytes");
static_assert(offsetof(ClientState, csMember06) == 8);
static_assert(offsetof(ClientState, csMember48) == 84);
static_assert(offsetof(ClientState, csMember105) == 204);

// The player's name in a client state: its 32 bytes from byte 84, which a full-length name
// leaves without a terminator, copied into a buffer of the calling thread that the next call
// reuses.
constexpr int G_CLIENT_STATE_NAME_SIZE = 32;
const char* G_GetClientStateName(const ClientState* cs);
