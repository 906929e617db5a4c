/*
 * Registers the shared settings with their defaults, limits and flags. A level start runs the
 * shared group, which pulls in the shellshock, perk, block, view and HUD groups and ends with the
 * team group, which in turn adds the match-type rows. The match-type rows can also be registered
 * alone with flags chosen by the caller. Hashes identify the rows, so a reader must use the same
 * hash and type as the row here.
 */
#include "bgame/bg_settings.h"

#include <cfloat>

#include "bgame/bg_perks.h"
#include "bgame/bg_shared_rules.h"
#include "bgame/bg_shellshock.h"
#include "bgame/weapons/bg_weapon_rules.h"
#include "core/config/dvar.h"
#include "core/config/script_client_data.h"

namespace {

// Kept as one list for both routes, so the team group and the public function can't drift apart in
// defaults or limits.
void RegisterMatchType(uint32_t flags) {
  // Default first, then the lowest and highest value, then flags: it starts at 0 and runs to 18.
  Dvar_RegisterInt(0x2903BDAB, "", 0, 0, 18, flags);
  Dvar_RegisterBool(0x5A64C58D, "", false, flags);
  Dvar_RegisterBool(0x0F2A5E83, "", false, flags);
  Dvar_RegisterBool(0x31746351, "", false, flags);
}

}  // namespace

void BG_RegisterTeamSettings() {
  const uint32_t f = BG_TEAM_SETTING_FLAGS;
  Dvar_RegisterBool(0x2C072E9B, "", false, f);
  Dvar_RegisterInt(0x64B2BAC4, "", 0, 0, 2, f);
  Dvar_RegisterBool(0x7AC25742, "", false, f);
  Dvar_RegisterString(0x64AEF35C, "", "faction_128_usmc", f);
  Dvar_RegisterString(0x15F25A31, "", "faction_128_arab", f);
  Dvar_RegisterString(0x8EBF7F8E, "", "", f);
  Dvar_RegisterString(0x5BB33F63, "", "", f);
  // The next four defaults are the two faction names above with a _blue or _red ending.
  Dvar_RegisterString(0xEDFA70B0, "", "faction_128_usmc_blue", f);
  Dvar_RegisterString(0xB05E69DD, "", "faction_128_arab_blue", f);
  Dvar_RegisterString(0x0402406E, "", "faction_128_usmc_red", f);
  Dvar_RegisterString(0x9B4AF483, "", "faction_128_arab_red", f);
  // Four colour components. This row and the next start equal but are separate settings, so a
  // change to one leaves the other alone.
  Dvar_RegisterColor(0xAADA9DAB, "", 0.4f, 0.6f, 0.85f, 1.0f, f);
  Dvar_RegisterColor(0x2E5D7415, "", 0.4f, 0.6f, 0.85f, 1.0f, f);
  Dvar_RegisterColor(0xB3293428, "", 0.9f, 0.7f, 0.3f, 1.0f, f);
  Dvar_RegisterColor(0x3B014F85, "", 0.75f, 0.25f, 0.25f, 1.0f, f);
  Dvar_RegisterColor(0x37DCB42B, "", 0.75f, 0.25f, 0.25f, 1.0f, f);
  Dvar_RegisterColor(0xB73026B3, "", 0.25f, 0.25f, 0.25f, 1.0f, f);
  Dvar_RegisterColor(0xC309CBCD, "", 0.25f, 0.25f, 0.25f, 1.0f, f);
  Dvar_RegisterColor(0xC72A361E, "", 0.76f, 0.78f, 0.1f, 1.0f, f);
  Dvar_RegisterColor(0x6959E42C, "", 0.09f, 0.46f, 0.07f, 1.0f, f);
  Dvar_RegisterColor(0x99B3D561, "", 0.69f, 0.07f, 0.05f, 1.0f, f);
  Dvar_RegisterString(0xAA34A498, "", "GAME_ALLIES", f);
  Dvar_RegisterString(0x95DFE0F5, "", "GAME_AXIS", f);
  Dvar_RegisterBool(0x016422B6, "", false, f);
  // Passes on the team flags, 0x8C, rather than a set of its own.
  RegisterMatchType(f);
}

void BG_RegisterMatchTypeSettings(uint32_t flags) { RegisterMatchType(flags); }

void BG_RegisterSharedSettings() {
  Dvar_RegisterFloat(0x5655CC22, "", 0.1f, 0.0f, 1.0f, 0);
  Dvar_RegisterFloat(0x3B42522E, "", 0.4f, 0.0f, 1.0f, 0);
  Dvar_RegisterFloat(0x57D4832F, "", 0.2f, 0.0f, 1.0f, 0);
  Dvar_RegisterFloat(0xC7C61A5D, "", 1.0f, 0.0f, 100.0f, 0);
  Dvar_RegisterFloat(0x8458A4D6, "", 250.0f, 0.0f, 10000.0f, 0);
  Dvar_RegisterFloat(0x8E615D14, "", 500.0f, 0.0f, 10000.0f, 0);
  Dvar_RegisterFloat(0x38704AD5, "", 2.0f, 0.0f, 100.0f, 0);
  Dvar_RegisterFloat(0x79EA41FB, "", 1.0f, 0.0f, 2.0f, 0);
  // FLT_MAX as the highest value leaves this row and the next without a practical upper limit.
  Dvar_RegisterFloat(0x75A9D11A, "", 15.0f, 0.0f, FLT_MAX, 0);
  Dvar_RegisterFloat(0xCF6FD58B, "", 20.0f, 0.0f, FLT_MAX, 0);
  Dvar_RegisterBool(0xD18B6A59, "", false, 0);
  // Own flags here; most neighbours pass 0. A row copied from this list carries its flags along.
  Dvar_RegisterBool(0xF45FD723, "", true, 0x40);
  Dvar_RegisterBool(0xB34B90F8, "", true, 0x40);
  Dvar_RegisterBool(0xA45C8AC3, "", false, 0x10040);
  Dvar_RegisterBool(BG_DVAR_SILENCED_FLASH, "", true, 0);
  Dvar_RegisterBool(0x47D99701, "", false, 0);
  Dvar_RegisterBool(0x21403B97, "", false, 0);
  Dvar_RegisterBool(0x16547DF6, "", true, 0x40);
  // Two defaults, one per component, then a single range that holds for both.
  Dvar_RegisterVec2(0xF1BF32D1, "", -14.0f, 14.0f, -FLT_MAX, FLT_MAX, 0);
  Dvar_RegisterVec2(0xD3029C48, "", -25.0f, 20.0f, -FLT_MAX, FLT_MAX, 0);
  Dvar_RegisterVec2(0x3B9946F8, "", -16.0f, 16.0f, -FLT_MAX, FLT_MAX, 0);
  Dvar_RegisterVec2(0x405485B9, "", -10.0f, 10.0f, -FLT_MAX, FLT_MAX, 0);
  Dvar_RegisterVec2(0xEC0C7367, "", 1.0f, 87.0f, -180.0f, 180.0f, 0);
  BG_RegisterShellshockSettings();
  BG_RegisterPerkSettings();
  BG_RegisterMiscDvars();
  BG_RegisterDvarBlock1(BG_DVAR_BLOCK_FLAGS);
  BG_RegisterDvarBlock2(BG_DVAR_BLOCK_FLAGS);
  // Block 3 takes a separate flags constant; the other numbered blocks share one, so a change to
  // that one doesn't reach block 3.
  BG_RegisterDvarBlock3(BG_DVAR_BLOCK3_FLAGS);
  BG_RegisterDvarBlock4(BG_DVAR_BLOCK_FLAGS);
  BG_RegisterDvarBlock5(BG_DVAR_BLOCK_FLAGS);
  CG_RegisterViewRuleDvars(BG_DVAR_BLOCK_FLAGS);
  CG_RegisterHudRuleDvars(BG_DVAR_BLOCK_FLAGS);
  // The other group the shared rules read.
  BG_RegisterTeamSettings();
}

// The client game's view and HUD settings that the shared rules register with theirs.
void CG_RegisterViewRuleDvars(uint32_t flags) {
  // The default is also the lowest value, so the setting can only go up, to 90. Its flag is fixed
  // at 0x1, while the scale below takes the caller's flags.
  Dvar_RegisterFloat(0x8572B2C7, "cg_fieldOfView", 65.0f, 65.0f, 90.0f, 0x1);
  Dvar_RegisterFloat(0x79A1090F, "cg_fieldOfViewScale", 1.0f, 0.2f, 5.0f, flags);
}

void CG_RegisterHudRuleDvars(uint32_t flags) {
  Dvar_RegisterFloat(0xEDAF9171, "cg_hudArcRange", 90.0f, 0.0f, 512.0f, flags);
  Dvar_RegisterFloat(0x0FE263EB, "cg_hudArcWidthA", 37.0f, 0.0f, 512.0f, flags);
  Dvar_RegisterFloat(0x43555892, "cg_hudArcWidthB", 37.0f, 0.0f, 512.0f, flags);
  Dvar_RegisterFloat(0x3BE6E623, "cg_hudArcInset", 18.0f, 0.0f, 512.0f, flags);
  Dvar_RegisterFloat(0xE155793A, "cg_hudArcSize", 37.0f, 0.0f, 512.0f, flags);
  // Starts at 18 and 40, with 0 to 512 allowed for each component.
  Dvar_RegisterVec2(0xD57AB040, "cg_hudArcOffset", 18.0f, 40.0f, 0.0f, 512.0f, flags);
  Dvar_RegisterBool(0xEA39F18D, "cg_clientOptionA", false, flags);
  Dvar_RegisterBool(0xDDFE6C2C, "cg_clientOptionB", false, flags);
  Dvar_RegisterBool(0xEB3678B8, "cg_clientOptionC", false, flags);
  Dvar_RegisterBool(0x7BC58504, "cg_clientOptionD", false, flags);
  Dvar_RegisterBool(0x8C8D65ED, "cg_clientOptionE", false, flags);
  Dvar_RegisterBool(0xE0219494, "cg_hudShowA", true, flags);
  Dvar_RegisterBool(0x65916340, "cg_eventShowA", true, flags);
  Dvar_RegisterFloat(0x99836A85, "cg_hudHoldMs", 250.0f, 0.0f, 1000.0f, flags);
  // Registered through the header's constant so that readers elsewhere can share the same hash.
  Dvar_RegisterBool(CG_DVAR_OVERHEAD_ALWAYS, "cg_overheadAlways", false, flags);
  Dvar_RegisterBool(0x3E7B8763, "cg_hudShowB", false, flags);
  // The null entry ends the list. The default is a position counted from 0, so 1 picks ALL; a name
  // put in front would shift it.
  static const char* const kVoiceIconFilters[] = {"NONE", "ALL", "FRIENDLY", "ENEMY", nullptr};
  Dvar_RegisterEnum(0x4D1C373A, "voiceIconFilter", kVoiceIconFilters, 1, flags);
  // The lowest value is just above zero, which keeps the range positive.
  Dvar_RegisterFloat(0x9B0DD580, "cg_hudRangeA", 1500.0f, 0.0001f, FLT_MAX, flags);
}

// Use this for a level start: registering the shared group alone doesn't reset the script's
// per-client data.
void BG_RegisterLevelDvars() {
  BG_RegisterSharedSettings();
  ScriptClientData_ResetAll();
}
