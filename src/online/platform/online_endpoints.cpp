#include "online/platform/online_endpoints.h"

#include <cstring>

#include "core/config/dvar.h"
#include "online/platform/live_main.h"
#include "online/services/foundation/qv_cipher.h"

namespace {

constexpr uint32_t ONLINE_ENDPOINTS_CHECK_BYTES = 16;

const char* const s_defaultEndpoints[ONLINE_ENDPOINT_COUNT] = {
    "auth.q7mp.invalid",
    "lobby.q7mp.invalid",
    "https://tandem.q7mp.invalid/v1.0/",
    "https://sorrel.q7mp.invalid/v1.0/",
};

struct OnlineEndpointsGlobals {
  const StoredEndpoint* stored[ONLINE_ENDPOINT_COUNT];
  // Each getter keeps the opened alternative in a buffer of its own.
  char opened[ONLINE_ENDPOINT_COUNT][ONLINE_ENDPOINTS_STORED_TEXT_SIZE];
};
OnlineEndpointsGlobals s_endpoints;

const char* OnlineEndpoints_Get(OnlineEndpointKind kind) {
  auto* out = reinterpret_cast<uint8_t*>(s_endpoints.opened[kind]);
  if (!OnlineEndpoints_OpenStored(s_endpoints.stored[kind], out, ONLINE_ENDPOINTS_STORED_TEXT_SIZE))
    return s_defaultEndpoints[kind];
  return s_endpoints.opened[kind];
}

}  // namespace

void OnlineEndpoints_Init() {
  if (!Dvar_FindByHash(LIVE_DVAR_SERVICE_ENVIRONMENT))
    Dvar_RegisterString(LIVE_DVAR_SERVICE_ENVIRONMENT, "retaildev", "", ONLINE_ENDPOINTS_RETAILDEV_FLAGS);
}

bool OnlineEndpoints_OpenStored(const StoredEndpoint* record, uint8_t* out, uint32_t outSize) {
  if (!record || !out || outSize < ONLINE_ENDPOINTS_STORED_TEXT_SIZE) return false;
  const char* key = Dvar_GetStringByHash(LIVE_DVAR_SERVICE_ENVIRONMENT);
  if (!key || !key[0]) return false;
  // The check bytes must lie inside the text, and the text must stay terminated after them.
  if (record->plainLength > ONLINE_ENDPOINTS_STORED_TEXT_SIZE - ONLINE_ENDPOINTS_CHECK_BYTES) return false;
  qvAESCipher cipher;
  if (!cipher.init(reinterpret_cast<const uint8_t*>(key), static_cast<uint32_t>(strlen(key)))) return false;
  if (!cipher.decrypt(record->iv, record->ciphertext, out, ONLINE_ENDPOINTS_STORED_TEXT_SIZE)) return false;
  for (uint32_t i = 0; i < ONLINE_ENDPOINTS_CHECK_BYTES; i++)
    if (out[record->plainLength + i] != 0) return false;
  return true;
}

const char* OnlineEndpoints_GetAuthHost() { return OnlineEndpoints_Get(ONLINE_ENDPOINT_AUTH_HOST); }
uint32_t OnlineEndpoints_GetAuthPort() { return ONLINE_ENDPOINTS_AUTH_PORT; }
uint32_t OnlineEndpoints_GetTitleId() { return ONLINE_ENDPOINTS_TITLE_ID; }
const char* OnlineEndpoints_GetLobbyHost() { return OnlineEndpoints_Get(ONLINE_ENDPOINT_LOBBY_HOST); }
uint32_t OnlineEndpoints_GetLobbyPort() { return ONLINE_ENDPOINTS_LOBBY_PORT; }
const char* OnlineEndpoints_GetTandemBaseUrl() { return OnlineEndpoints_Get(ONLINE_ENDPOINT_TANDEM_URL); }
const char* OnlineEndpoints_GetSorrelBaseUrl() { return OnlineEndpoints_Get(ONLINE_ENDPOINT_SORREL_URL); }

void OnlineEndpoints_SetStoredForTest(OnlineEndpointKind kind, const StoredEndpoint* record) {
  if (kind >= 0 && kind < ONLINE_ENDPOINT_COUNT) s_endpoints.stored[kind] = record;
}
