#pragma once
// Small weapon operations of the client game: shell ejection, the fly-by record of a missile,
// the removal of a spent clip-only weapon, the alternate-mode toggle and weapon predicates.

#include <cstdint>

struct ClientEntity;
struct PlayerState;
struct SndAlias;

constexpr uint32_t CG_DVAR_EJECT_BRASS = 0x7E58C449;
// The weapon's shell effects: normal (variant set, clear) and special (variant set, clear).
constexpr int CG_FIELD_BRASS_EFFECT = 936;
constexpr int CG_FIELD_BRASS_EFFECT_ALT = 944;
constexpr int CG_FIELD_BRASS_SPECIAL = 952;
constexpr int CG_FIELD_BRASS_SPECIAL_ALT = 960;
// A missile's fly-by. Its two alias lists take the spare pair of sounds by name, which loading
// resolves: a pointer in plain bytes would come out of a zone as whatever numbers lay there.
constexpr int CG_FIELD_FLYBY_ALIAS_A = 1296;
constexpr int CG_FIELD_FLYBY_ALIAS_B = 1304;
constexpr int CG_FIELD_FLYBY_NEAR_RADIUS = 3344;
constexpr int CG_FIELD_FLYBY_FAR_RADIUS = 3348;
constexpr int CG_FIELD_FLYBY_LENGTH = 3352;
constexpr int CG_FIELD_FLYBY_OFFSET = 3356;
constexpr int CG_FIELD_FLYBY_VOLUME_LINE = 3360;
constexpr int CG_FIELD_FLYBY_VOLUME_EDGE = 3364;
constexpr int CG_FIELD_FLYBY_INNER = 3368;
constexpr int CG_FIELD_FLYBY_PITCH_START = 3372;
constexpr int CG_FIELD_FLYBY_PITCH_END = 3376;
constexpr int CG_FIELD_FLYBY_PITCH_MARGINS = 3380;  // start, end
constexpr int CG_FIELD_FLYBY_BLEND_MARGINS = 3388;  // start, end
constexpr int CG_FIELD_FLYBY_PITCH_ON = 3539;
constexpr int CG_FIELD_FLYBY_BLEND_ON = 3540;
constexpr int CG_FIELD_SPECIAL_PROJECTILE_KIND = 2796;
constexpr int CG_FIELD_KEEP_WHEN_SPENT = 3524;  // and 3525

// Shell ejection: nothing when it is off or the weapon index is 0; an index past the weapon
// table is a drop error.
void WeaponEjectBrass(int localClientNum, int entityNum, uint32_t weapon, bool alternate, bool useSpecial,
                      bool variant, const char* tag);
void WeaponEjectBrassLeftHand(int localClientNum, int entityNum, uint32_t weapon, bool alternate, bool useSpecial);

// The line a missile's fly-by sound follows and how it sounds along it. Margins are 0..1 and a
// switch whose two margins add up to more than 1 is off.
struct CgMissileFlyby {
  float lineStart[3];
  float direction[3];
  const SndAlias* aliasA;
  const SndAlias* aliasB;
  float nearRadius;
  float farRadius;
  float length;
  float volumeLine;
  float volumeEdge;
  float innerFraction;
  bool pitchOn;
  float pitchStart;
  float pitchEnd;
  float pitchMargins[2];
  bool blendOn;
  float blendMargins[2];
};
// False when the missile's weapon has no first fly-by alias or a line of length 0.
bool CG_GetMissileFlybyRecord(const ClientEntity* cent, CgMissileFlyby* out);

// After the local player fired: a clip-only weapon with nothing left anywhere is taken away and
// the automatic weapon change starts.
void CG_CheckSpentWeapon(int localClientNum, PlayerState* ps);
// A grenade whose special projectile kind is set (other than 5 and 6).
bool CG_IsSpecialProjectileWeapon(uint32_t weapon, bool alternate);
// The alternate-mode toggle of the held weapon; true when a weapon change was requested.
bool CG_ToggleAltWeapon(int localClientNum);

constexpr int CG_FIELD_THERMAL_SIGHT = 3533;
constexpr int CG_FIELD_THERMAL_TOGGLE = 3534;
// The weapon of the vehicle the player rides or of the turret he uses; 0 without one.
uint32_t CG_GetMountedWeapon(int localClientNum, const PlayerState* ps);
// The mounted weapon has a thermal sight.
bool CG_LinkedWeaponHasThermal(int localClientNum);
// The player looks through a thermal sight: the mounted weapon's, else the held weapon's scope
// (a toggled sight only while its record has it on).
bool CG_IsUsingThermalSight(int localClientNum, const PlayerState* ps);
