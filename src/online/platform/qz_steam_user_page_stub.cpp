#include "online/platform/qz_steam.h"

namespace {
uint64_t s_shownUserPage;
}  // namespace

// Not built yet: there is no platform client to open an overlay; the request is remembered.
void QZSteam_ShowUserPage(uint64_t playerId) { s_shownUserPage = playerId; }
uint64_t QZSteam_GetShownUserPageForTest() { return s_shownUserPage; }
