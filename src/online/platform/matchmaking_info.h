#pragma once
// The game's session description as the matchmaking service carries it: the middleware's base
// record (host address, session id, the three values) and the game's eighteen fields, written as
// one blob in create and update requests and read inline from search answers.

#include <cstdint>

#include "online/services/qv_matchmaking.h"

constexpr uint32_t MATCHMAKING_INFO_KEY_SIZE = 16;
constexpr uint32_t MATCHMAKING_INFO_EXTRA_SIZE = 16;
// The eighteen fields as typed bytes: sixteen tagged 4-byte values and two 16-byte blobs (a tag
// and a tagged length each).
constexpr uint32_t MATCHMAKING_INFO_FIELDS_SIZE = 16 * 5 + 2 * (1 + 5 + 16);

class MatchMakingInfo : public qvMatchMakingInfo {
 public:
  // The base record, then the fields in order; a blob of another length than 16 fails.
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() override { return sizeof(*this); }
  // The base record (its values from the slot counts and mode below), then the fields as one blob.
  bool serialize(qvByteBuffer& buffer) override;

  // On the wire the base's first three values: the mode, the public total and the public used.
  uint32_t mode = 0;
  uint32_t publicSlots = 0;
  uint32_t publicSlotsUsed = 0;
  // The base's session id, as the session code copies it.
  uint8_t keyId[8] = {};

  int32_t playlist = 0;
  int32_t playlistVersion = 0;
  int32_t contentVersion = 0;
  int32_t mapPackFlags = 0;
  uint32_t openSlots = 0;  // joinable slots counted by the party host; sent as 0 unless advertised
  int32_t skill = 0;
  uint32_t countryCode = 0;  // the first letter in the low byte
  uint32_t asn = 0;
  float latitude = 0;
  float longitude = 0;
  uint32_t privateSlots = 0;
  uint32_t privateSlotsUsed = 0;
  // The session key (the base's first value, hidden by this name, is the mode's wire form).
  uint8_t key[MATCHMAKING_INFO_KEY_SIZE] = {};
  uint8_t extraData[MATCHMAKING_INFO_EXTRA_SIZE] = {};
  uint32_t dataCenterId = 0;
  uint32_t extraValue1 = 0;
  uint32_t extraValue2 = 0;
  int32_t skillTier = 0;

  // Kept on this machine only.
  bool advertised = false;
  bool advertiseServer = false;
  bool dirty = false;
  bool updatesEnabled = false;
  uint32_t updateTimer = 0;
};
