#include "online/platform/live_user.h"

#include "core/text/q_string.h"
#include "online/platform/qz_steam.h"

#include <cstdio>
#include <cstring>

// One local controller on this platform: controller 0 has the one record, any other
// controller (scripts pass any number) has no user.
namespace {
constexpr int LIVE_USER_NAME_SIZE = 32;
constexpr int LIVE_PERSONA_NAME_SIZE = 1024;
constexpr int LIVE_XUID_TEXT_SIZE = 17;

struct LiveUser {
  char name[LIVE_USER_NAME_SIZE];
  uint64_t playerId;
  char playerIdText[LIVE_XUID_TEXT_SIZE];
};
LiveUser s_user = {{}, 0, "0000000000000000"};
const LiveUser s_noUser = {{}, 0, "0000000000000000"};

// The id's text, high word first, made once when the id is set.
void SetPlayerId(uint64_t id) {
  s_user.playerId = id;
  snprintf(s_user.playerIdText, sizeof(s_user.playerIdText), "%08x%08x", static_cast<uint32_t>(id >> 32),
           static_cast<uint32_t>(id));
}

const LiveUser& User(int controller) { return controller == 0 ? s_user : s_noUser; }
}  // namespace

bool Live_GetPersonaName(int, char* buffer, int size) {
  if (!buffer || size <= 0) return false;
  if (QZSteam_GetPersonaName(buffer, size)) return true;
  memset(buffer, 0, static_cast<size_t>(size));
  return false;
}

void Live_InitLocalUser() {
  SetPlayerId(QZSteam_GetUserId());
  char persona[LIVE_PERSONA_NAME_SIZE];
  // Without a persona the name stays empty (the cleaner would make it "UnnamedPlayer").
  s_user.name[0] = '\0';
  if (Live_GetPersonaName(0, persona, sizeof(persona)) && persona[0]) {
    Com_CleanPlayerName(persona, s_user.name, sizeof(s_user.name));
  }
}

const char* Live_GetUserName(int controller) { return User(controller).name; }
uint64_t Live_GetXuid(int controller) { return User(controller).playerId; }
const char* Live_GetXuidString(int controller) { return User(controller).playerIdText; }
int Live_GetControllerForXuid(uint64_t xuid) { return xuid != 0 && xuid == s_user.playerId ? 0 : -1; }
bool Live_IsLocalXuid(uint64_t xuid) { return Live_GetControllerForXuid(xuid) >= 0; }
bool Live_IsGuest(int) { return false; }
bool Live_IsUserSignedIn(int) { return true; }

void Live_SetUserForTest(int, const char* name, uint64_t xuid) {
  SetPlayerId(xuid);
  I_strncpy(s_user.name, name ? name : "", sizeof(s_user.name));
}
