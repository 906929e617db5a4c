#pragma once
// The online middleware's account id: the account's type at the service ("steam", "pc", or the
// cross-platform account's own) and its id there.

#include <cstdint>

constexpr int QV_ACCOUNT_TYPE_SIZE = 16;

struct qvAccountId {
  char type[QV_ACCOUNT_TYPE_SIZE];
  uint64_t id;
};
