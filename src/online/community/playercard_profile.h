#pragma once
// The public profile a player's card travels in: the profile's user id, then the card blob.

#include "online/community/playercard.h"
#include "online/services/qv_account_services.h"

class PublicProfileInfo : public qvProfileInfo {
 public:
  // False for a blob of any other length than the card's: a short blob is not a card.
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() override { return sizeof(*this); }
  bool serialize(qvByteBuffer& buffer) override;

  PlayerCardBlob blob = {};
};
