/*
 * Copies one user's identity, rank, clan, costume and party standing into an info string, one
 * hashed key at a time. Values are fetched from the platform, party and player-data calls, turned
 * into text and set under their keys. Numbers go through a helper that caps their length, and
 * yes/no values become "1" or "0". Nothing is kept between calls, so a later change shows only
 * after the keys are added again.
 */
#include "client/cl_userinfo.h"

#include <cstdint>

#include "client/cl_gamer_profile.h"
#include "core/config/dvar.h"
#include "core/text/info_string.h"
#include "core/text/q_string.h"
#include "online/community/clan.h"
#include "online/community/wayfarer.h"
#include "online/party/party_members.h"
#include "online/platform/live_main.h"
#include "online/platform/live_user.h"
#include "playerdata/costume.h"
#include "playerdata/live_storage.h"

constexpr uint32_t CL_DVAR_PARTY_HOST_KEY_ENABLED = 0x345BB354;

// Keys of the user's own values in the user-info string.
constexpr uint32_t INFO_KEY_NAME = 0xCE3A6324;
constexpr uint32_t INFO_KEY_XUID = 0xEF268943;
constexpr uint32_t INFO_KEY_GUEST = 0xED9B7D63;
constexpr uint32_t INFO_KEY_NAT_TYPE = 0xE939BB28;
constexpr uint32_t INFO_KEY_RANK = 0x2B6047BD;
constexpr uint32_t INFO_KEY_PRESTIGE = 0xD4F748B0;
constexpr uint32_t INFO_KEY_PARTY_MEMBER = 0x0A98E993;
constexpr uint32_t INFO_KEY_CLAN_TAG_CHOICE = 0xDF003E16;
constexpr uint32_t INFO_KEY_CLAN_TAG_TEXT = 0xF3BFC0C5;
constexpr uint32_t INFO_KEY_CLAN_LEVEL = 0x0B2B4094;
constexpr uint32_t INFO_KEY_CLAN_WARS = 0x19762AB8;
// This id and the linked account's are written in hexadecimal, while the rank and levels are
// decimal, so a reader must parse the two in base 16.
constexpr uint32_t INFO_KEY_CLAN_ID = 0x0A5C6E67;
constexpr uint32_t INFO_KEY_LINKED_ACCOUNT = 0x30B3543B;
constexpr uint32_t INFO_KEY_COSTUME = 0xACE0D86E;
constexpr uint32_t INFO_KEY_PARTY_HOST = 0xCF5E30AB;
constexpr uint32_t INFO_KEY_AUTO_MANTLE = 0x2861799B;

// maxChars is at most 127.
static void CL_SetInfoNumber(char* info, uint32_t key, const char* format, long long value,
                             int maxChars) {
  // Holds 127 characters and the terminator; a larger maxChars would give the print a size beyond
  // this array.
  char text[128];
  // A text cut at maxChars is still sent; only the rest is lost.
  I_snprintf(text, maxChars + 1, format, value);
  Info_SetValueForKey(info, key, text);
}

void CL_AddUserInfo(char* info, int controller) {
  const uint64_t xuid = Live_GetXuid(controller);
  Info_SetValueForKey(info, INFO_KEY_NAME, Live_GetUserName(controller));
  Info_SetValueForKey(info, INFO_KEY_XUID, Live_GetXuidString(controller));
  Info_SetValueForKey(info, INFO_KEY_GUEST, Live_IsGuest(controller) ? "1" : "0");
  CL_SetInfoNumber(info, INFO_KEY_NAT_TYPE, "%lld", Live_GetNatType(), 1);
  CL_SetInfoNumber(info, INFO_KEY_RANK, "%lld", LiveStorage_GetRank(controller), 127);
  // Three characters at most: 12 is sent as "12", but 1234 would become "123", a cut number and
  // not a clamped one.
  CL_SetInfoNumber(info, INFO_KEY_PRESTIGE, "%lld", LiveStorage_GetPrestige(controller), 3);
  // The sign-in test comes first, so the party is not searched for a user who is signed out.
  const bool partyMember =
      Live_IsUserSignedIn(controller) && Party_GetMemberFlagForXuid(xuid) != 0;
  Info_SetValueForKey(info, INFO_KEY_PARTY_MEMBER, partyMember ? "1" : "0");
  // Only the low byte is sent: -1 would go out as 255.
  CL_SetInfoNumber(info, INFO_KEY_CLAN_TAG_CHOICE, "%lld",
                     GamerProfile_UseCobaltClanTag(controller) & 0xFF, 127);
  Info_SetValueForKey(info, INFO_KEY_CLAN_TAG_TEXT, GamerProfile_GetCobaltClanTagText(controller));
  CL_SetInfoNumber(info, INFO_KEY_CLAN_LEVEL, "%lld", GamerProfile_GetCobaltClanLevel(controller), 3);
  CL_SetInfoNumber(info, INFO_KEY_CLAN_WARS, "%lld", Clan_GetWarsNodeValue(controller, "", 0), 127);
  CL_SetInfoNumber(info, INFO_KEY_CLAN_ID, "%llx", static_cast<long long>(Clan_GetClanId(controller)),
                     127);
  CL_SetInfoNumber(info, INFO_KEY_LINKED_ACCOUNT, "%llx",
                     static_cast<long long>(Wayfarer_GetLinkedAccountId(controller)), 127);
  uint32_t costume[4];
  char costumeText[128];
  LiveStorage_GetActiveCostume(controller, costume);
  Costume_ToText(costume, costumeText, sizeof(costumeText));
  Info_SetValueForKey(info, INFO_KEY_COSTUME, costumeText);
  // Unless both conditions hold the key is left untouched, which a reader can tell apart from an
  // explicit "0".
  if (Dvar_GetBoolByHash(CL_DVAR_PARTY_HOST_KEY_ENABLED) && Live_IsOnlineGame()) {
    Info_SetValueForKey(info, INFO_KEY_PARTY_HOST, Party_IsHostXuid(xuid) ? "1" : "0");
  }
  Info_SetValueForKey(info, INFO_KEY_AUTO_MANTLE,
                      GamerProfile_GetAutoMantle(controller) ? "1" : "0");
}
