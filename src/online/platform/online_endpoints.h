#pragma once
// Where the online services are: the authentication server, the lobby server and the two
// identity web services. Each has one enciphered stored alternative that the developer switch
// (the "retaildev" setting) opens with its text as the AES key; otherwise the default is used.

#include <cstdint>

constexpr uint32_t ONLINE_ENDPOINTS_STORED_TEXT_SIZE = 256;
constexpr uint32_t ONLINE_ENDPOINTS_AUTH_PORT = 443;
constexpr uint32_t ONLINE_ENDPOINTS_TITLE_ID = 5636;
constexpr uint32_t ONLINE_ENDPOINTS_LOBBY_PORT = 3074;
constexpr uint32_t ONLINE_ENDPOINTS_RETAILDEV_FLAGS = 0x2000;

struct StoredEndpoint {
  uint8_t iv[16];
  uint8_t ciphertext[ONLINE_ENDPOINTS_STORED_TEXT_SIZE];
  uint32_t plainLength;  // the endpoint text; zero bytes follow it
};
static_assert(sizeof(StoredEndpoint) == 276);

enum OnlineEndpointKind : int {
  ONLINE_ENDPOINT_AUTH_HOST,
  ONLINE_ENDPOINT_LOBBY_HOST,
  ONLINE_ENDPOINT_TANDEM_URL,
  ONLINE_ENDPOINT_SORREL_URL,
  ONLINE_ENDPOINT_COUNT
};

// Registers "retaildev" (empty).
void OnlineEndpoints_Init();
// True when out (outSize bytes, at least 256) holds the opened alternative: the setting's text
// is a 16, 24 or 32-character key and the 16 bytes after the plain text decrypt to zero.
bool OnlineEndpoints_OpenStored(const StoredEndpoint* record, uint8_t* out, uint32_t outSize);
const char* OnlineEndpoints_GetAuthHost();
uint32_t OnlineEndpoints_GetAuthPort();
uint32_t OnlineEndpoints_GetTitleId();
const char* OnlineEndpoints_GetLobbyHost();
uint32_t OnlineEndpoints_GetLobbyPort();
const char* OnlineEndpoints_GetTandemBaseUrl();
const char* OnlineEndpoints_GetSorrelBaseUrl();

// The build carries no stored alternatives; tests put one in place (null takes it away).
void OnlineEndpoints_SetStoredForTest(OnlineEndpointKind kind, const StoredEndpoint* record);
