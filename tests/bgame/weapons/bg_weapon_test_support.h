#pragma once
// A fresh weapon table for each test: an empty asset database with the "none" weapon and the
// default weapon registered, the weapon table cleared and the combinations reset.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "bgame/weapons/bg_weapon_builder.h"
#include "bgame/weapons/bg_weapons.h"
#include "core/memory/hunk.h"
#include "core/platform/sys_thread.h"
#include "core/text/parse.h"
#include "database/db_test_support.h"

class WeaponTableTest : public DatabaseTest {
 protected:
  void SetUp() override {
    // Names are parsed on the main thread.
    static bool mainThreadReady = false;
    if (!mainThreadReady) {
      Sys_InitMainThread();
      mainThreadReady = true;
    }
    Com_ResetParseSessions();
    // Zone batches finished by the fixture relink the weapon table: keep it empty meanwhile.
    BG_ClearWeaponTable();
    DatabaseTest::SetUp();
    BeginZone(1, "common_mp", 0x4);
    // Loading the weapons reads the player animation types into the hunk.
    static const bool hunkReady = (Hunk_Init(), true);
    (void)hunkReady;
    TestRegisterRawFile("mp/playeranimtypes.txt", "none\nrifle\npistol\n");
    Keep(WeaponBuilder("defaultweapon_mp")).Register();
    Keep(WeaponBuilder("none")).Register();
    BG_ClearWeaponTable();
    BG_LoadWeaponDefs(false);
  }

  void TearDown() override {
    BG_ClearWeaponTable();
    DatabaseTest::TearDown();
  }

  // Takes the builder over (also from the reference a chain of setters returns): builders must
  // outlive the records that point into them.
  WeaponBuilder& Keep(WeaponBuilder& builder) {
    weapons_.push_back(std::make_unique<WeaponBuilder>(std::move(builder)));
    return *weapons_.back();
  }
  WeaponBuilder& Keep(WeaponBuilder&& builder) { return Keep(builder); }
  AttachmentBuilder& Keep(AttachmentBuilder& builder) {
    attachments_.push_back(std::make_unique<AttachmentBuilder>(std::move(builder)));
    return *attachments_.back();
  }
  AttachmentBuilder& Keep(AttachmentBuilder&& builder) { return Keep(builder); }

  // Registers the weapon in the registry and the weapon table; its table index.
  uint32_t Add(WeaponBuilder& builder) {
    Keep(builder).Register();
    return BG_GetOrRegisterWeaponIndex(weapons_.back()->def()->internalName, nullptr);
  }
  uint32_t Add(WeaponBuilder&& builder) { return Add(builder); }

 private:
  std::vector<std::unique_ptr<WeaponBuilder>> weapons_;
  std::vector<std::unique_ptr<AttachmentBuilder>> attachments_;
};
