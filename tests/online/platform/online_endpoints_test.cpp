#include "online/platform/online_endpoints.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/config/dvar.h"
#include "online/platform/live_main.h"
#include "online/services/foundation/qv_cipher.h"

namespace {

constexpr char KEY16[] = "0123456789abcdef";
constexpr char KEY24[] = "0123456789abcdefGHIJKLMN";
constexpr char KEY32[] = "0123456789abcdefGHIJKLMNopqrstuv";

// An alternative sealed as the build would carry it: the text, zero bytes to 256, enciphered.
StoredEndpoint Seal(const char* key, const char* text, uint32_t plainLength) {
  StoredEndpoint record{};
  for (int i = 0; i < 16; i++) record.iv[i] = static_cast<uint8_t>(0xA0 + i);
  uint8_t plain[ONLINE_ENDPOINTS_STORED_TEXT_SIZE] = {};
  memcpy(plain, text, strlen(text));
  record.plainLength = plainLength;
  qvAESCipher cipher;
  EXPECT_TRUE(cipher.init(reinterpret_cast<const uint8_t*>(key), static_cast<uint32_t>(strlen(key))));
  EXPECT_TRUE(cipher.encrypt(record.iv, plain, record.ciphertext, sizeof(plain)));
  return record;
}

class OnlineEndpointsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Dvar_Init();
    OnlineEndpoints_Init();
  }
  void TearDown() override {
    for (int kind = 0; kind < ONLINE_ENDPOINT_COUNT; kind++)
      OnlineEndpoints_SetStoredForTest(static_cast<OnlineEndpointKind>(kind), nullptr);
    Dvar_Shutdown();
  }
  static void SetKey(const char* key) { Dvar_SetStringByHash(LIVE_DVAR_SERVICE_ENVIRONMENT, "", key); }
};

TEST_F(OnlineEndpointsTest, RegistersTheSwitchEmpty) {
  Dvar* dvar = Dvar_FindByHash(LIVE_DVAR_SERVICE_ENVIRONMENT);
  ASSERT_NE(dvar, nullptr);
  EXPECT_STREQ(Dvar_GetString(dvar), "");
  EXPECT_EQ(dvar->flags & ONLINE_ENDPOINTS_RETAILDEV_FLAGS, ONLINE_ENDPOINTS_RETAILDEV_FLAGS);
  EXPECT_EQ(OnlineEndpoints_GetAuthPort(), 443u);
  EXPECT_EQ(OnlineEndpoints_GetTitleId(), 5636u);
  EXPECT_EQ(OnlineEndpoints_GetLobbyPort(), 3074u);
}

TEST_F(OnlineEndpointsTest, KeyOpensTheAlternativeOrTheDefaultStays) {
  const std::string lobbyDefault = OnlineEndpoints_GetLobbyHost();
  const std::string authDefault = OnlineEndpoints_GetAuthHost();
  ASSERT_FALSE(lobbyDefault.empty());
  struct Case {
    const char* sealedWith;
    const char* setting;
    uint32_t plainLength;
    bool opens;
  } cases[] = {
      {KEY16, KEY16, 17, true},
      {KEY24, KEY24, 17, true},
      {KEY32, KEY32, 17, true},
      {KEY16, "", 17, false},
      {KEY16, "0123456789abcde", 17, false},                    // 15 characters
      {KEY32, "0123456789abcdefGHIJKLMNopqrstuvw", 17, false},  // 33 characters
      {KEY16, "fedcba9876543210", 17, false},                   // wrong key: check bytes not zero
      {KEY16, KEY16, 10, false},                                // check bytes cover the text's end
      {KEY16, KEY16, 241, false},                               // check bytes would pass the end
      {KEY16, KEY16, 0xFFFFFFF0u, false},
  };
  for (const Case& c : cases) {
    StoredEndpoint lobby = Seal(c.sealedWith, "lobby.dev.example", c.plainLength);
    OnlineEndpoints_SetStoredForTest(ONLINE_ENDPOINT_LOBBY_HOST, &lobby);
    SetKey(c.setting);
    EXPECT_EQ(OnlineEndpoints_GetLobbyHost(), c.opens ? "lobby.dev.example" : lobbyDefault)
        << c.setting << " length " << c.plainLength;
    EXPECT_EQ(OnlineEndpoints_GetAuthHost(), authDefault) << "no stored authentication host";
    uint8_t out[ONLINE_ENDPOINTS_STORED_TEXT_SIZE];
    EXPECT_EQ(OnlineEndpoints_OpenStored(&lobby, out, sizeof(out)), c.opens);
  }
}

TEST_F(OnlineEndpointsTest, EachGetterKeepsItsOwnText) {
  StoredEndpoint auth = Seal(KEY16, "auth.dev.example", 16);
  StoredEndpoint lobby = Seal(KEY16, "lobby.dev.example", 17);
  OnlineEndpoints_SetStoredForTest(ONLINE_ENDPOINT_AUTH_HOST, &auth);
  OnlineEndpoints_SetStoredForTest(ONLINE_ENDPOINT_LOBBY_HOST, &lobby);
  SetKey(KEY16);
  const char* authHost = OnlineEndpoints_GetAuthHost();
  const char* lobbyHost = OnlineEndpoints_GetLobbyHost();
  EXPECT_STREQ(authHost, "auth.dev.example");
  EXPECT_STREQ(lobbyHost, "lobby.dev.example");
  // Too small an output is refused rather than overrun.
  uint8_t small[64];
  EXPECT_FALSE(OnlineEndpoints_OpenStored(&lobby, small, sizeof(small)));
  EXPECT_FALSE(OnlineEndpoints_OpenStored(nullptr, small, sizeof(small)));
}

TEST_F(OnlineEndpointsTest, DefaultUrlsEndInTheVersion) {
  for (const char* url : {OnlineEndpoints_GetTandemBaseUrl(), OnlineEndpoints_GetSorrelBaseUrl()}) {
    std::string text = url;
    EXPECT_EQ(text.rfind("https://", 0), 0u) << text;
    EXPECT_EQ(text.substr(text.size() - 6), "/v1.0/") << text;
  }
}

}  // namespace
