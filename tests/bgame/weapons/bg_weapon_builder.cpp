/*
 * Fills zeroed attachment and weapon records through chained setters, then uses the same calls to
 * assemble the shared test weapons. Weapon fields are raw byte copies at an offset, so a later
 * write to the same offset replaces the earlier one; the guns rely on this to start from common
 * values and adjust them. Strings and arrays stay in the builder's own containers and the record
 * holds only pointers to them, so a setter that grows an array also stores its pointer and count
 * again. Register comes last: it passes the record to the asset database and returns the pointer
 * found in the header afterwards.
 */
#include "bg_weapon_builder.h"

#include <algorithm>
#include <cstring>

#include "bgame/bg_pmove_weapon.h"
#include "bgame/weapons/bg_weapon_keys.h"
#include "database/db_assettypes.h"
#include "database/db_link.h"

// ---- attachments ----

AttachmentBuilder::AttachmentBuilder(const char* name, uint32_t type)
    : def_(std::make_unique<AttachmentDef>()) {
  // Fields that no setter touches therefore read as 0 or null, including the override pointers and
  // count of an attachment without overrides.
  std::memset(def_.get(), 0, sizeof(AttachmentDef));
  def_->name = Keep(name);
  def_->type = type;
}

// The strings sit in a deque because adding at its end never moves the existing elements. In a
// vector, growth would move the string objects, and pointers to short texts stored inside them
// would dangle.
const char* AttachmentBuilder::Keep(const char* text) {
  strings_.emplace_back(text);
  return strings_.back().c_str();
}

AttachmentBuilder& AttachmentBuilder::WeaponType(uint32_t type) {
  def_->weapType = type;
  return *this;
}

AttachmentBuilder& AttachmentBuilder::WeaponClass(uint32_t weaponClass) {
  def_->weapClass = weaponClass;
  return *this;
}

AttachmentBuilder& AttachmentBuilder::StatLevel(uint32_t level) {
  def_->statLevel = level;
  return *this;
}

AttachmentBuilder& AttachmentBuilder::KeepsOthersInAltMode(bool on) {
  def_->keepsOthersInAltMode = on;
  return *this;
}

AttachmentBuilder& AttachmentBuilder::MakesShield(bool on) {
  def_->makesShield = on;
  return *this;
}

AttachmentBuilder& AttachmentBuilder::Override(int key, uint8_t op, float number, uint8_t kind,
                                               uint8_t index) {
  Record r{};
  // The key is narrowed to 16 bits, so the offset must lie between 0 and 65535.
  r.key = static_cast<uint16_t>(key);
  r.override.index = index;
  r.override.kind = kind;
  r.override.op = op;
  r.override.number = number;
  records_.push_back(r);
  // Rebuilding after each added record keeps the definition usable between calls, with no separate
  // finishing step.
  Rebuild();
  return *this;
}

AttachmentBuilder& AttachmentBuilder::StringOverride(int key, uint8_t op, const char* text,
                                                     uint8_t index) {
  Record r{};
  r.key = static_cast<uint16_t>(key);
  r.override.index = index;
  r.override.op = op;
  r.override.text = Keep(text);
  records_.push_back(r);
  Rebuild();
  return *this;
}

// Splits the sorted records into two parallel arrays: the key at position i belongs to the
// override at position i. Adding key 1340 index 1, key 1340 index 0 and key 88 index 0 gives 88/0,
// 1340/0, 1340/1. The sort is stable, so records with equal key and index keep the order in which
// they were added.
void AttachmentBuilder::Rebuild() {
  std::stable_sort(records_.begin(), records_.end(), [](const Record& a, const Record& b) {
    return a.key != b.key ? a.key < b.key : a.override.index < b.override.index;
  });
  keys_.clear();
  overrides_.clear();
  for (const Record& r : records_) {
    keys_.push_back(r.key);
    overrides_.push_back(r.override);
  }
  // Refilling the vectors can reallocate them, so both pointers are taken again each time.
  def_->overrideKeys = keys_.data();
  def_->overrides = overrides_.data();
  def_->overrideCount = static_cast<int32_t>(records_.size());
}

AttachmentDef* AttachmentBuilder::def() { return def_.get(); }

AttachmentDef* AttachmentBuilder::Register() {
  // The header is passed by address and read back after the call, so the caller gets whatever
  // record it points at by then rather than the builder's own.
  XAssetHeader header = def_.get();
  DB_AddXAsset(ASSET_TYPE_ATTACHMENT, &header);
  return static_cast<AttachmentDef*>(header);
}

// ---- weapons ----

WeaponBuilder::WeaponBuilder(const char* name) : def_(std::make_unique<WeaponDef>()) {
  std::memset(def_.get(), 0, sizeof(WeaponDef));
  // Offset 0 holds the name. A weapon derived from another one is renamed with String(0, ...),
  // which has to happen before Register.
  Pointer(0, Keep(name));
  String(16, "");
  Float(1352, 1.0f);
}

const char* WeaponBuilder::Keep(const char* text) {
  strings_.emplace_back(text);
  return strings_.back().c_str();
}

// The key counts bytes from the start of the record, and key plus size must stay inside WeaponDef.
// The size must also match the stored field: an Int written to a one-byte flag would overwrite the
// three bytes after it.
void WeaponBuilder::Write(int key, const void* bytes, size_t size) {
  std::memcpy(reinterpret_cast<uint8_t*>(def_.get()) + key, bytes, size);
}

WeaponBuilder& WeaponBuilder::Int(int key, int32_t value) {
  Write(key, &value, sizeof(value));
  return *this;
}

WeaponBuilder& WeaponBuilder::Float(int key, float value) {
  Write(key, &value, sizeof(value));
  return *this;
}

WeaponBuilder& WeaponBuilder::Byte(int key, uint8_t value) {
  Write(key, &value, sizeof(value));
  return *this;
}

WeaponBuilder& WeaponBuilder::Flag(int key, bool on) { return Byte(key, on ? 1 : 0); }

// Null text is stored as a null pointer, because a std::string cannot be built from null.
WeaponBuilder& WeaponBuilder::String(int key, const char* text) {
  return Pointer(key, text ? Keep(text) : nullptr);
}

// Copies the pointer value itself, not what it points at, so the target must outlive the record.
WeaponBuilder& WeaponBuilder::Pointer(int key, const void* pointer) {
  Write(key, &pointer, sizeof(pointer));
  return *this;
}

// A null or empty name clears the flag, so the name and the flag cannot disagree.
WeaponBuilder& WeaponBuilder::AltWeapon(const char* name) {
  String(16, name);
  return Flag(3548, name && *name);
}

WeaponBuilder& WeaponBuilder::Ammo(const char* ammoName, const char* clipName, bool sharesByName) {
  String(1080, ammoName);
  String(1088, clipName);
  // Leaving out sharesByName writes 0, so a second Ammo call also clears a flag set by the first.
  return Flag(3477, sharesByName);
}

WeaponBuilder& WeaponBuilder::SharedAmmoCap(const char* name, int32_t value) {
  String(1096, name);
  return Int(1620, value);
}

// Replaces the earlier list instead of adding to it. The list is copied, but the attachments it
// names remain the caller's. The count is one byte, which limits the list to 255 entries.
WeaponBuilder& WeaponBuilder::Attachments(const std::vector<const AttachmentDef*>& list) {
  attachments_ = list;
  Pointer(88, attachments_.data());
  return Byte(1332, static_cast<uint8_t>(attachments_.size()));
}

WeaponBuilder& WeaponBuilder::AnimOverride(uint8_t handSet, uint8_t attachment1,
                                           uint8_t attachment2, uint8_t slot, uint32_t time,
                                           uint32_t altTime, const XAnim* anim,
                                           const XAnim* altAnim) {
  WeaponAnimOverride r{};
  r.handSet = handSet;
  r.attachment1 = attachment1;
  r.attachment2 = attachment2;
  r.slot = slot;
  r.anim = anim;
  r.altAnim = altAnim;
  r.time = time;
  r.altTime = altTime;
  animOverrides_.push_back(r);
  // The push may have moved the array, so the pointer is stored again along with the new count.
  Pointer(104, animOverrides_.data());
  return Byte(1333, static_cast<uint8_t>(animOverrides_.size()));
}

WeaponBuilder& WeaponBuilder::SoundOverride(uint8_t attachment1, uint8_t attachment2, uint8_t slot,
                                            const void* sound, const void* altSound) {
  WeaponAssetOverride r{};
  r.attachment1 = attachment1;
  r.attachment2 = attachment2;
  r.slot = slot;
  r.asset = sound;
  r.altAsset = altSound;
  soundOverrides_.push_back(r);
  Pointer(112, soundOverrides_.data());
  return Byte(1334, static_cast<uint8_t>(soundOverrides_.size()));
}

WeaponBuilder& WeaponBuilder::TimeOverride(uint32_t attachment, uint32_t t1, uint32_t t2,
                                           uint32_t t3) {
  timeOverrides_.push_back({attachment, {t1, t2, t3}});
  Pointer(128, timeOverrides_.data());
  return Byte(1336, static_cast<uint8_t>(timeOverrides_.size()));
}

WeaponBuilder& WeaponBuilder::Anim(int slot, const XAnim* anim) {
  // The first call creates the full table with every entry null, and it never grows later, so its
  // address stays the same. The slot must lie between 0 and WEAPON_ANIM_COUNT - 1. Without any
  // Anim call the table pointer itself stays null.
  if (anims_.empty()) anims_.assign(WEAPON_ANIM_COUNT, nullptr);
  anims_[slot] = anim;
  return Pointer(96, anims_.data());
}

WeaponDef* WeaponBuilder::Register() {
  XAssetHeader header = def_.get();
  DB_AddXAsset(ASSET_TYPE_WEAPON, &header);
  return static_cast<WeaponDef*>(header);
}

// ---- the shared weapons ----

namespace bg_test_weapons {

// Fields every gun below has: view-model times, ADS and melee.
static WeaponBuilder Gun(const char* name, uint32_t weaponClass, uint32_t fireType, int clip) {
  WeaponBuilder b(name);
  // The ammunition numbers follow from the clip: 30 rounds store 30, 90 and 210; the sniper's 5
  // store 5, 15 and 35.
  b.Int(1340, WEAPTYPE_BULLET)
      .Int(1344, static_cast<int32_t>(weaponClass))
      .Int(1360, WEAPINVENTORY_PRIMARY)
      .Int(1364, static_cast<int32_t>(fireType))
      .Int(1608, clip)
      .Int(1580, clip * 3)
      .Int(1600, clip * 7)
      .Int(1604, 1)
      .Int(1748, 500)   // drop
      .Int(1752, 600)   // raise
      .Int(1764, 300)   // quick drop
      .Int(1768, 300)   // quick raise
      .Int(1772, 1000)  // first raise
      .Int(1788, 250)   // sprint in
      .Int(1792, 700)   // sprint loop
      .Int(1796, 250)   // sprint out
      .Int(1632, 500)   // melee
      .Int(1684, 600)
      .Int(1644, 150)
      .Int(2464, 250)  // aim in
      .Int(2472, 200)  // aim out
      .Int(2656, 3000)
      .Int(3440, 1)  // rounds per shot
      .Float(WEAPON_KEY_MOVE_SPEED_SCALE, 1.0f)
      .Float(WEAPON_KEY_ADS_MOVE_SPEED_SCALE, 0.5f)
      .Float(WEAPON_KEY_SPRINT_DURATION_SCALE, 1.0f)
      .Flag(3489)   // aims down the sights
      .Flag(3490);  // can hold breath
  // Returning by value is fine for the stored pointers: a move hands over the heap record and the
  // containers' storage without relocating them.
  return b;
}

WeaponBuilder AutomaticRifle() {
  WeaponBuilder b = Gun("q7_ar_mp", WEAPCLASS_RIFLE, WEAPON_FIRETYPE_FULLAUTO, 30);
  // The chain yields a reference to b, so b is returned separately; returning the chain's result
  // would need a copy, which the unique_ptr member rules out.
  b.Ammo("ammo_556", "q7_ar_mp")
      .Int(1656, 100)  // fire time
      .Int(1640, 0)
      .Int(2648, 100)
      .Int(1692, 2000)  // reload
      .Int(1700, 2500)  // reload from empty
      .Int(1624, 30)
      .Int(3232, 25)
      .Int(3236, 20)
      .Float(3248, 800.0f)
      .Float(3252, 1600.0f)
      .Int(1348, PENETRATE_TYPE_MEDIUM);
  return b;
}

WeaponBuilder BurstRifle() {
  WeaponBuilder b = Gun("q7_burst_mp", WEAPCLASS_RIFLE, WEAPON_FIRETYPE_BURSTFIRE3, 24);
  // The pause between bursts is stored as a float, unlike the other times. Written with Int, the
  // bits of 200 would read back as a number close to zero.
  b.Ammo("ammo_556", "q7_burst_mp")
      .Int(1656, 60)
      .Float(1376, 200.0f)  // between bursts, ms
      .Int(2648, 60)
      .Int(1692, 2200)
      .Int(1700, 2700)
      .Int(1624, 35)
      .Int(3236, 25)
      .Int(1348, PENETRATE_TYPE_MEDIUM);
  return b;
}

WeaponBuilder BoltActionSniper() {
  WeaponBuilder b = Gun("q7_bolt_mp", WEAPCLASS_SNIPER, WEAPON_FIRETYPE_SINGLESHOT, 5);
  // Flag 3488 and time 1660 belong together, here for the bolt and in the shotgun for the pump.
  // The brass time of 400 has to fall within the 1200 of the rechamber.
  b.Ammo("ammo_338", "q7_bolt_mp")
      .Int(1656, 150)
      .Int(1660, 1200)  // rechamber
      .Int(1668, 400)   // brass ejected this far into it
      .Flag(3488)       // rechambers after each shot
      .Int(1692, 3000)
      .Int(1700, 3600)
      .Int(1624, 98)
      .Int(3236, 70)
      .Int(1348, PENETRATE_TYPE_LARGE)
      .Flag(3566)   // scope overlay
      .Flag(3504);  // thermal sight
  return b;
}

WeaponBuilder SegmentedShotgun() {
  WeaponBuilder b = Gun("q7_shotgun_mp", WEAPCLASS_SPREAD, WEAPON_FIRETYPE_SINGLESHOT, 8);
  // Offset 1692 is the whole reload in the rifles but the time of one shell here, next to flag
  // 3510. The shell counts as loaded at 300, inside those 450.
  b.Ammo("ammo_12g", "q7_shotgun_mp")
      .Int(1656, 250)
      .Int(1660, 700)  // pump
      .Flag(3488)
      .Flag(3510)      // loads shell by shell
      .Int(1712, 500)  // reload start
      .Int(1692, 450)  // one shell
      .Int(1704, 300)  // the shell is in
      .Int(1720, 600)  // reload end
      .Int(2660, 1)    // shells per segment
      .Int(2664, 1)
      .Int(1624, 18)
      .Int(3236, 8)
      .Int(1348, PENETRATE_TYPE_SMALL);
  return b;
}

WeaponBuilder CookableGrenade() {
  // Starts from a bare builder instead of Gun, so the sprint, sight and movement-scale fields stay
  // 0.
  WeaponBuilder b("q7_frag_mp");
  b.Int(1340, WEAPTYPE_GRENADE)
      .Int(1344, WEAPCLASS_GRENADE)
      .Int(1360, WEAPINVENTORY_OFFHAND)
      .Int(1364, WEAPON_FIRETYPE_SINGLESHOT)
      .Ammo("q7_frag_mp", "q7_frag_mp")
      .Int(1608, 1)
      .Int(1580, 2)
      .Int(1600, 2)
      .Int(1604, 1)
      .Int(1836, 3500)  // fuse
      .Int(1840, 3500)
      .Int(WEAPON_KEY_COOK_HOLD_TIME, 2000)
      .Flag(WEAPON_KEY_FUSE_IN_HAND)
      .Int(WEAPON_KEY_OFFHAND_CLASS, 1)
      .Int(1672, 300)  // prepare
      .Int(1676, 200)  // offhand start
      .Int(1656, 600)   // throw
      .Int(1640, 150)   // leaves the hand
      .Int(1748, 250)
      .Int(1752, 300)
      .Int(1624, 130)
      .Int(2684, 256);  // explosion radius
  return b;
}

WeaponBuilder RiotShield() {
  WeaponBuilder b("q7_riotshield_mp");
  // Also built without Gun: clip and ammunition counts stay 0, and of the three scales Gun sets
  // only the movement speed is written.
  b.Int(1340, WEAPTYPE_RIOTSHIELD)
      .Int(1344, WEAPCLASS_SHIELD)
      .Int(1360, WEAPINVENTORY_PRIMARY)
      .Int(1364, WEAPON_FIRETYPE_SINGLESHOT)
      .Ammo("", "")
      .Int(1632, 800)  // melee
      .Int(1684, 900)
      .Int(1644, 250)
      .Int(1748, 600)
      .Int(1752, 700)
      .Int(1624, 50)
      .Flag(3474)  // its own melee values
      .Float(3416, 48.0f)
      .Float(WEAPON_KEY_MOVE_SPEED_SCALE, 1.0f);
  return b;
}

}  // namespace bg_test_weapons
