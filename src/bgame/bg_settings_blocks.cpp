/*
 * Registers large groups of settings, one row each with default, limits and flags. The shared
 * registration calls these functions and hands the numbered blocks a flags value, which goes only
 * to the rows that pass it on. Rows with a literal flag ignore it, so changing the caller's
 * constant doesn't touch them. The name lists serve the enum rows whose hash they carry in their
 * names. No row here reads another, so their order within a block carries no dependency.
 */
#include <cfloat>
#include <climits>

#include "bgame/bg_shared_rules.h"
#include "core/config/dvar.h"

// Most of these are read by the renderer and the client game, which look them up by hash;
// rows with their own flags keep them whatever the block is given.

static const char* const s_enum3E613F80[] = {"Upscale", "Downscale", "Hybrid Fast", "Hybrid Reference", nullptr};
// Entries are addressed by position from 0 and the null ends the list. Reordering names changes
// what a stored default means: 1 is Med here.
static const char* const s_enumA386EF0D[] = {"Low", "Med", "High", nullptr};
static const char* const s_enum60E80AEC[] = {"Linear", "Log", "Karis", nullptr};
static const char* const s_enumD30C9806[] = {"Default", "Default Clamp", "Small", nullptr};
static const char* const s_enum3DD16BAB[] = {"Fast", "PostSun", "PostSun HQ", "Scene HQ", nullptr};
// The enum row in block 4 picks position 3, Linear, not the first entry.
static const char* const s_enum17CAE392[] = {"Perceptual", "Reinhard", "Filmic", "Linear", "Luminance", nullptr};

// Takes no flags: its rows fix their own, 0x4 except for the last, which has 0.
void BG_RegisterMiscDvars() {
  Dvar_RegisterFloat(0xCC43111D, "", 100.0f, 0.0f, FLT_MAX, 0x4);
  Dvar_RegisterFloat(0x1CD0B316, "", 0.025f, 0.0f, 1.0f, 0x4);
  Dvar_RegisterFloat(0x655E24E7, "", 1.0f, 0.0f, 1.0f, 0x4);
  Dvar_RegisterFloat(0xC9F11714, "", 1.0f, 0.0f, 1.0f, 0x4);
  Dvar_RegisterFloat(0x9E4C5DF5, "", 0.01f, 0.0f, 1.0f, 0x4);
  Dvar_RegisterInt(0x5580051A, "", 300, 0, INT_MAX, 0x4);
  Dvar_RegisterFloat(0x1387083D, "", 10.0f, 0.0f, FLT_MAX, 0x4);
  // Limited to 0 and 1 but registered as an integer, so it must be read as one and not as a bool.
  Dvar_RegisterInt(BG_DVAR_PLACEMENT_GROUND, "", 1, 0, 1, 0);
}

void BG_RegisterDvarBlock1(uint32_t flags) {
  Dvar_RegisterBool(0x17C4711C, "", false, 0x4);
  Dvar_RegisterBool(0x15CE2988, "", false, flags);
  // The two defaults add up to 1 (0.087 + 0.913), though the limits don't enforce that.
  Dvar_RegisterFloat(0x5CF42335, "", 0.087f, -10.0f, 10.0f, flags);
  Dvar_RegisterFloat(0x8D8B11D3, "", 0.913f, -10.0f, 10.0f, flags);
  // Three defaults, then one lowest and one highest value that apply to each component.
  Dvar_RegisterVec3(0x8F9C12F9, "", 0.25f, 0.75f, 1.5f, 0.0f, 10.0f, flags);
  Dvar_RegisterVec3(0x22F4D58A, "", 2.0f, 2.5f, 3.0f, 0.0f, 10.0f, flags);
  Dvar_RegisterFloat(0xC146DDF8, "", 8.0f, 0.0f, 100.0f, 0x4);
  Dvar_RegisterVec3(0x4C20E779, "", 1.0f, 1.0f, 1.0f, 0.0f, 8.0f, 0x4);
  Dvar_RegisterVec3(0xDF79AA0A, "", 1.0f, 1.0f, 1.0f, 0.0f, 8.0f, 0x4);
  // The defaults 0, 1 and 1 of these three rows pick Upscale, Med and Log.
  Dvar_RegisterEnum(0x3E613F80, "", s_enum3E613F80, 0, 0x4);
  Dvar_RegisterEnum(0xA386EF0D, "", s_enumA386EF0D, 1, 0x4);
  Dvar_RegisterEnum(0x60E80AEC, "", s_enum60E80AEC, 1, 0x4);
  Dvar_RegisterBool(0xAA1BCCA0, "", false, 0x4);
  Dvar_RegisterBool(0x27144D2B, "", true, flags);
  // Starts at its highest value, so it can only be lowered, to 0.25 at the least. The integer
  // below likewise starts at its top, 4.
  Dvar_RegisterFloat(0x4B5B6464, "", 1.0f, 0.25f, 1.0f, flags);
  Dvar_RegisterInt(0x56BCAF17, "", 4, 0, 4, flags);
  Dvar_RegisterBool(0xFBBDC489, "", true, flags);
  // The limits are powers of two, 1/64 to 32, with 1/4 as the default.
  Dvar_RegisterFloat(0x3F94C2B1, "", 0.25f, 0.015625f, 32.0f, flags);
  Dvar_RegisterFloat(0x96805472, "", 4.0f, 0.0f, 64.0f, 0x4);
  Dvar_RegisterFloat(0xA655B2BA, "", 4.0f, 0.0f, 64.0f, 0x4);
}

void BG_RegisterDvarBlock2(uint32_t flags) {
  Dvar_RegisterBool(0x81B27339, "", false, flags);
  // The limit of -1 admits negative values, so a reader can't assume a distance of zero or more.
  Dvar_RegisterFloat(0x17D5AF83, "", 256.0f, -1.0f, 100000.0f, flags);
  Dvar_RegisterVec3(0x3A4E8FB8, "", 1.0f, 1.0f, 1.0f, -1.0f, 1.0f, flags);
  Dvar_RegisterFloat(0xD103D9FA, "", 1.0f, 0.0f, 100.0f, flags);
  // This row and the next two allow negative values, unlike the one above, which stops at 0.
  Dvar_RegisterFloat(0xBCD821E0, "", 1.0f, -100.0f, 100.0f, flags);
  Dvar_RegisterFloat(0x2E97733E, "", 1.0f, -100.0f, 100.0f, flags);
  Dvar_RegisterFloat(0xAD1C57CB, "", 1.0f, -100.0f, 100.0f, flags);
  Dvar_RegisterFloat(0xB19DD5F8, "", 40.0f, 0.0f, 100.0f, flags);
  Dvar_RegisterFloat(0x91073FE2, "", 0.0f, -100.0f, 100.0f, flags);
  Dvar_RegisterFloat(0x65CF3428, "", 40.0f, 0.0f, 100.0f, flags);
  Dvar_RegisterFloat(0xAD6222A3, "", 0.5f, 0.0f, 10.0f, flags);
  Dvar_RegisterFloat(0x10DE046C, "", 2.0f, 0.0f, 10.0f, flags);
  Dvar_RegisterFloat(0x5F5BBA84, "", 50.0f, 0.0f, 1000.0f, flags);
  Dvar_RegisterInt(0xA0CC0529, "", 1, 0, 4, flags);
  Dvar_RegisterFloat(0x958381CC, "", 800.0f, 0.0f, 2400.0f, flags);
  Dvar_RegisterFloat(0x5F0D2F61, "", 5.0f, 0.0f, 100.0f, flags);
  // This row and the next keep 0x40 whatever flags the block receives.
  Dvar_RegisterFloat(0x6BDF806F, "", -55.0f, -100.0f, 100.0f, 0x40);
  Dvar_RegisterFloat(0xE25B375F, "", 0.0f, -100.0f, 100.0f, 0x40);
  // Zero is outside the limits; the default is the middle of 1 to 3.
  Dvar_RegisterInt(0xCD3D077C, "", 2, 1, 3, flags);
  Dvar_RegisterBool(0xFAC3781D, "", false, 0x4);
  Dvar_RegisterBool(0x1FA771C1, "", false, flags);
  Dvar_RegisterBool(0x6910C566, "", false, flags);
  // The lowest values of this row and the next three are above zero: 1, 1, 25 and 1.
  Dvar_RegisterFloat(0xC125AFDA, "", 10.0f, 1.0f, 50.0f, flags);
  Dvar_RegisterFloat(0x26BAE691, "", 1000.0f, 1.0f, 16384.0f, flags);
  Dvar_RegisterFloat(0x64DA9EF8, "", 50.0f, 25.0f, 16384.0f, flags);
  Dvar_RegisterFloat(0xD18BE96F, "", 900.0f, 1.0f, 16384.0f, flags);
  Dvar_RegisterFloat(0xCECCFC09, "", 1.0f, 0.0f, 1.0f, flags);
  Dvar_RegisterFloat(0x05979D0C, "", 1.0f, 0.0f, 1.0f, flags);
}

// The shared registration gives this block its own flags constant, apart from the other blocks.
void BG_RegisterDvarBlock3(uint32_t flags) {
  // Position 0 picks the entry named Default.
  Dvar_RegisterEnum(0xD30C9806, "", s_enumD30C9806, 0, flags);
  Dvar_RegisterBool(0x58193356, "", false, flags);
  Dvar_RegisterBool(0x6DD85E4F, "", true, flags);
  Dvar_RegisterBool(0xAEAAED1F, "", false, 0x4);
  Dvar_RegisterFloat(0xF00EBF7C, "", 1.0f, 0.0f, 25.0f, flags);
  Dvar_RegisterFloat(0x285B76ED, "", 1.0f, 0.0f, 10.0f, flags);
  Dvar_RegisterBool(0xB7A56426, "", false, flags);
  Dvar_RegisterFloat(0x76E5D5A7, "", 1.0f, 0.0f, 2.0f, flags);
  // Centred on 0 with equal room either way, so the sign matters to a reader.
  Dvar_RegisterFloat(0xA51DCD4A, "", 0.0f, -1.0f, 1.0f, flags);
  Dvar_RegisterInt(0xEFC39601, "", 0, 0, 3, flags);
  Dvar_RegisterBool(0xA6EC14F3, "", false, 0x40);
  // Each component starts at its upper limit, 131072 (2 to the 17th), and can go down to the same
  // figure below zero. The second vector two rows down is set up alike.
  Dvar_RegisterVec3(0x60DA7280, "", 131072.0f, 131072.0f, 131072.0f, -131072.0f, 131072.0f, 0x40);
  Dvar_RegisterBool(0x4FE58572, "", false, 0x40);
  Dvar_RegisterVec3(0x4F9164A9, "", 131072.0f, 131072.0f, 131072.0f, -131072.0f, 131072.0f, 0x40);
  Dvar_RegisterInt(0x482A46A8, "", 2, 0, 2, flags);
  Dvar_RegisterFloat(0x0006D120, "", 1.0f, 0.0f, 8.0f, flags);
  Dvar_RegisterInt(0xD34BFB26, "", 0, 0, 5, flags);
  // Position 0 picks Fast.
  Dvar_RegisterEnum(0x3DD16BAB, "", s_enum3DD16BAB, 0, flags);
  Dvar_RegisterFloat(0xB127BF43, "", 1.0f, 0.0f, 1.0f, flags);
  Dvar_RegisterFloat(0xA2CAD3F6, "", 0.001f, 0.0f, 1000.0f, flags);
  // The floor of 0.01 keeps this value from reaching zero.
  Dvar_RegisterFloat(0x478EEBD7, "", 1.0f, 0.01f, 5.0f, flags);
  Dvar_RegisterFloat(0xADA49B35, "", 1.0f, 0.0f, FLT_MAX, flags);
  Dvar_RegisterFloat(0x4550D504, "", 1.0f, 0.0f, FLT_MAX, flags);
  // Four defaults come first, 1, 0.8, 0.5 and 0; the next 0 is the lowest value for each component
  // and FLT_MAX the highest.
  Dvar_RegisterVec4(0x5682BA40, "", 1.0f, 0.8f, 0.5f, 0.0f, 0.0f, FLT_MAX, flags);
  Dvar_RegisterFloat(0x160C99C8, "", 6.5f, 0.0f, 100.0f, flags);
  Dvar_RegisterVec4(0xEA461894, "", 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, FLT_MAX, flags);
  Dvar_RegisterFloat(0xCEE1F7EC, "", 1.0f, 0.0f, 1.0f, flags);
  Dvar_RegisterBool(0x6A9B8414, "", false, flags);
}

void BG_RegisterDvarBlock4(uint32_t flags) {
  Dvar_RegisterFloat(0x9C07468A, "", 0.0f, 0.0f, 10000.0f, flags);
  Dvar_RegisterFloat(0x97EAADB4, "", 30.0f, 0.0f, 10000.0f, flags);
  // 0x44 joins the bits 0x40 and 0x4 that other rows use singly.
  Dvar_RegisterBool(0xBE9F3EB1, "", true, 0x44);
  Dvar_RegisterBool(0x307544A6, "", false, 0x4);
  Dvar_RegisterEnum(0x17CAE392, "", s_enum17CAE392, 3, flags);
  Dvar_RegisterBool(0x04A20065, "", true, 0x44);
  Dvar_RegisterBool(0xDDAD0983, "", true, 0x44);
  Dvar_RegisterBool(0x41ACA818, "", true, flags);
}

void BG_RegisterDvarBlock5(uint32_t flags) {
  // Limits alternate over these four rows: -20 to 20, then -10 to 32. The fourth row's default,
  // -10, sits on its lower limit.
  Dvar_RegisterFloat(0x329E738B, "", 0.0f, -20.0f, 20.0f, flags);
  Dvar_RegisterFloat(0xA764D6B1, "", 10.0f, -10.0f, 32.0f, flags);
  Dvar_RegisterFloat(0x0B7C41FC, "", 0.0f, -20.0f, 20.0f, flags);
  Dvar_RegisterFloat(0xC7BB2C0D, "", -10.0f, -10.0f, 32.0f, flags);
  Dvar_RegisterFloat(0xE5F0390D, "", 0.02f, 0.0001f, 1.0f, flags);
  // Three rows share one range, with defaults rising in nearly even steps of 4.983 and 4.987.
  Dvar_RegisterFloat(0xBD320E15, "", 2.84f, -10.16f, 28.81f, flags);
  Dvar_RegisterFloat(0x1D536CC1, "", 7.823f, -10.16f, 28.81f, flags);
  Dvar_RegisterFloat(0x880103DF, "", 12.81f, -10.16f, 28.81f, flags);
  // This row and the next four share the range -7.5 to 7.5, so their defaults can be compared
  // directly.
  Dvar_RegisterFloat(0xB0417920, "", -3.17f, -7.5f, 7.5f, flags);
  Dvar_RegisterFloat(0xF3E72334, "", -0.0651f, -7.5f, 7.5f, flags);
  Dvar_RegisterFloat(0xC7885FBA, "", 1.47f, -7.5f, 7.5f, flags);
  Dvar_RegisterFloat(0x9089753E, "", -3.17f, -7.5f, 7.5f, flags);
  Dvar_RegisterFloat(0xB740DB60, "", 2.3f, -7.5f, 7.5f, flags);
  Dvar_RegisterFloat(0xC4A5221D, "", 0.0f, 0.0f, 4096.0f, flags);
  Dvar_RegisterFloat(0x7A92F215, "", 512.0f, 0.0f, 4096.0f, flags);
  Dvar_RegisterFloat(0xFDB5511A, "", 2.0f, 0.0f, 4096.0f, flags);
  // The upper limit stops short of 1 here and in the next row, so one minus the value stays above
  // zero, about 0.0001 at the least.
  Dvar_RegisterFloat(0xB6675DD4, "", 0.95f, 0.0f, 0.9999f, flags);
  Dvar_RegisterFloat(0xD1C22694, "", 0.2f, 0.0f, 0.9999f, flags);
  // The literal equals the team group's flags but isn't tied to that constant; changing one leaves
  // the other as it was.
  Dvar_RegisterFloat(0x46F2937D, "", 16.0f, 0.0f, 32.0f, 0x8C);
}
