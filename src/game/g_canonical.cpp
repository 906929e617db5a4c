/*
 * Interns the game's fixed script strings into the global scr_const and gives means-of-death
 * numbers a route to their names. G_InitCanonicalStrings has to run before a name is read through
 * g_modNames.
 */
#include "game/g_init.h"

#include "script/scr_stringlist.h"

GameCanonicalStrings scr_const;

// Holds addresses rather than values, so the table can be built before the strings are interned.
uint32_t* const g_modNames[MOD_NUM] = {
    &scr_const.MOD_UNKNOWN,        &scr_const.MOD_PISTOL_BULLET,     &scr_const.MOD_RIFLE_BULLET,
    &scr_const.MOD_EXPLOSIVE_BULLET, &scr_const.MOD_GRENADE,         &scr_const.MOD_GRENADE_SPLASH,
    &scr_const.MOD_PROJECTILE,     &scr_const.MOD_PROJECTILE_SPLASH, &scr_const.MOD_MELEE,
    &scr_const.MOD_HEAD_SHOT,      &scr_const.MOD_MELEE_DOG,         &scr_const.MOD_MELEE_ALIEN,
    &scr_const.MOD_CRUSH,          &scr_const.MOD_FALLING,           &scr_const.MOD_SUICIDE,
    &scr_const.MOD_TRIGGER_HURT,   &scr_const.MOD_EXPLOSIVE,         &scr_const.MOD_IMPACT,
    &scr_const.MOD_ENERGY,
};

void G_InitCanonicalStrings() {
  scr_const.noString = SL_GetString("", SL_USER_FIXED);
#define G_CANONICAL_STRING(ident, text) scr_const.ident = SL_GetString(text, SL_USER_FIXED);
#include "game/g_canonical_strings.inc"
#undef G_CANONICAL_STRING
}
