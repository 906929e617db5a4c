#include "online/platform/zq_user.h"

#include "online/platform/qz_steam.h"

namespace {
struct zqUserGlobals {
  uint64_t id;
  bool read;
};
zqUserGlobals s_zqUser;
}  // namespace

bool zqUser_GetId(int, uint64_t* out) {
  // An id of 0 (asked before the platform logged on) is not kept: the next call reads again.
  if (!s_zqUser.read) {
    s_zqUser.id = QZSteam_GetUserId();
    s_zqUser.read = s_zqUser.id != 0;
  }
  *out = s_zqUser.id;
  return true;
}

void zqUser_ResetForTest() { s_zqUser = {}; }
