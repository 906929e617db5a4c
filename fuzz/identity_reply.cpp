// The identity services' replies from any text, for every call: the parsers never leave the
// reply, keep every text inside its field, and never keep more than two accounts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "online/platform/zq_single_identity.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > ZQ_IDENTITY_BUFFER_SIZE + 1) return 0;
  const auto call = static_cast<zqIdentityCall>(data[0] % 5);
  std::vector<char> reply(data + 1, data + size);
  reply.push_back(0);
  uint32_t result = 0;
  const bool accepted = zqSingleIdentity_ParseReply(call, reply.data(), static_cast<uint32_t>(size - 1), &result);
  const TandemSession* t = zqSingleIdentity_GetTandemSession();
  const SorrelSession* s = zqSingleIdentity_GetSorrelSession();
  if (t->accountCount > ZQ_IDENTITY_MAX_ACCOUNTS) abort();
  if (strnlen(t->accessToken, sizeof(t->accessToken)) == sizeof(t->accessToken)) abort();
  if (strnlen(s->accessToken, sizeof(s->accessToken)) == sizeof(s->accessToken)) abort();
  if (strnlen(s->userName, sizeof(s->userName)) == sizeof(s->userName)) abort();
  for (const LinkedAccount& a : t->accounts)
    if (strnlen(a.username, sizeof(a.username)) == sizeof(a.username)) abort();
  // A refused reply names why: a Tandem result 4-5, a Sorrel one 6-16.
  if (!accepted && (result < ZQ_IDENTITY_TANDEM_FAILED || result > ZQ_IDENTITY_BAD_PASSWORD)) abort();
  return 0;
}
