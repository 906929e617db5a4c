#pragma once
// Builds weapon definitions and attachments in code for the shared-rules tests and benchmarks.
// Fields are written by their stored byte offsets (the keys attachment overrides use), so a
// record built here is laid out as one read from a zone. The builders own every string, array
// and override record their records point at; keep a builder alive while its record is used.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "anim/xanim_types.h"
#include "bgame/weapons/bg_weapon_def.h"

class AttachmentBuilder {
 public:
  explicit AttachmentBuilder(const char* name, uint32_t type = 0);

  AttachmentBuilder& WeaponType(uint32_t type);
  AttachmentBuilder& WeaponClass(uint32_t weaponClass);
  AttachmentBuilder& StatLevel(uint32_t level);
  AttachmentBuilder& KeepsOthersInAltMode(bool on = true);
  AttachmentBuilder& MakesShield(bool on = true);
  // One override record of a WeaponDef field; records are kept sorted by key, then index.
  AttachmentBuilder& Override(int key, uint8_t op, float number, uint8_t kind = 0,
                              uint8_t index = 0);
  AttachmentBuilder& StringOverride(int key, uint8_t op, const char* text, uint8_t index = 0);

  AttachmentDef* def();
  // Registers a copy in the asset registry (the current zone) and returns the registered one.
  AttachmentDef* Register();

 private:
  struct Record {
    uint16_t key;
    AttachmentOverride override;
  };
  void Rebuild();
  const char* Keep(const char* text);

  std::unique_ptr<AttachmentDef> def_;
  std::vector<Record> records_;
  std::vector<uint16_t> keys_;
  std::vector<AttachmentOverride> overrides_;
  std::deque<std::string> strings_;
};

class WeaponBuilder {
 public:
  explicit WeaponBuilder(const char* name);

  // Raw writes at a stored offset.
  WeaponBuilder& Int(int key, int32_t value);
  WeaponBuilder& Float(int key, float value);
  WeaponBuilder& Byte(int key, uint8_t value);
  WeaponBuilder& Flag(int key, bool on = true);
  WeaponBuilder& String(int key, const char* text);
  WeaponBuilder& Pointer(int key, const void* pointer);

  WeaponBuilder& AltWeapon(const char* name);  // also sets the names-an-alternate flag
  WeaponBuilder& Ammo(const char* ammoName, const char* clipName, bool sharesByName = false);
  WeaponBuilder& SharedAmmoCap(const char* name, int32_t value);
  WeaponBuilder& Attachments(const std::vector<const AttachmentDef*>& list);
  WeaponBuilder& AnimOverride(uint8_t handSet, uint8_t attachment1, uint8_t attachment2,
                              uint8_t slot, uint32_t time, uint32_t altTime = 0,
                              const XAnim* anim = nullptr, const XAnim* altAnim = nullptr);
  WeaponBuilder& SoundOverride(uint8_t attachment1, uint8_t attachment2, uint8_t slot,
                               const void* sound, const void* altSound = nullptr);
  WeaponBuilder& TimeOverride(uint32_t attachment, uint32_t t1, uint32_t t2, uint32_t t3);
  // The 190 view animations; unset entries stay null.
  WeaponBuilder& Anim(int slot, const XAnim* anim);

  WeaponDef* def() { return def_.get(); }
  WeaponDef* Register();

 private:
  const char* Keep(const char* text);
  void Write(int key, const void* bytes, size_t size);

  std::unique_ptr<WeaponDef> def_;
  std::deque<std::string> strings_;
  std::vector<const AttachmentDef*> attachments_;
  std::vector<WeaponAnimOverride> animOverrides_;
  std::vector<WeaponAssetOverride> soundOverrides_;
  std::vector<WeaponTimeOverride> timeOverrides_;
  std::vector<const XAnim*> anims_;
};

// An animation with no data: the weapon's references to it are walked as whole animation records.
struct TestXAnim {
  const char* name;
  uint8_t rest[sizeof(XAnim) - sizeof(const char*)];
};

// Six weapons that the weapon and movement tests share, with the values a level's weapon
// files would give them.
namespace bg_test_weapons {
WeaponBuilder AutomaticRifle();    // "q7_ar_mp": full auto, 30 rounds
WeaponBuilder BurstRifle();        // "q7_burst_mp": 3-round burst
WeaponBuilder BoltActionSniper();  // "q7_bolt_mp": single shot, rechamber after each shot
WeaponBuilder SegmentedShotgun();  // "q7_shotgun_mp": spread, shells loaded one by one
WeaponBuilder CookableGrenade();   // "q7_frag_mp": offhand grenade with a fuse
WeaponBuilder RiotShield();        // "q7_riotshield_mp": riot shield, melee only
}  // namespace bg_test_weapons
