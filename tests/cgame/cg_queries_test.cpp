// The client game's small answers: lock-on blinking, centre prints, the timed scene effect, the
// frame fraction, offhand counts, colour packing, the view-model effect lists and the
// action-slot keys.

#include "cgame/cg_queries.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bgame/bg_action_slots.h"
#include "bgame/bg_player_util.h"
#include "bgame/weapons/bg_weapon_ammo.h"
#include "bgame/weapons/bg_weapon_builder.h"
#include "bgame/weapons/bg_weapons.h"
#include "cg_test_process.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_player_answers.h"
#include "cgame/view/cg_crosshair_target.h"
#include "cgame/weapons/cg_weapon_display.h"
#include "core/config/dvar.h"
#include "core/config/loc_message.h"
#include "core/memory/mem_file.h"

namespace {

// Checks the client game's query functions by writing their inputs straight into client 0's state
// and comparing the answers. Setup zeroes that state and resets the separate records, since they
// are shared by the whole test program and would carry over from one test to the next. Weapon
// definitions are owned by the fixture, and teardown clears the weapon table while they still
// exist. Two derived fixtures run this setup first and add action slots or attachment combos on
// top; colour packing, the effect lists and the HUD record are tested without it.
class CgQueriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    q7test::CgTestProcess();
    memset(&cgameGlob[0], 0, sizeof(cgameGlob[0]));
    // The memset has just nulled both snapshot pointers, so they are set after it; the frame
    // fraction test writes through them.
    cgameGlob[0].currentSnapshot = &cgameGlob[0].snapshots[0];
    cgameGlob[0].nextSnapshot = &cgameGlob[0].snapshots[1];
    *CG_GetActiveFrameState(0) = CgActiveFrameState{};
    *CG_GetCenterPrint(0) = CgCenterPrint{};
    *CG_GetSceneEffect(0) = CgSceneEffect{};
    *CG_GetHudWeaponSelection(0) = CgHudWeaponSelection{};
    CG_ClearLocalClientSlot(0);
    ps_ = &cgameGlob[0].localPredictedState;
  }
  void TearDown() override { BG_ClearWeaponTable(); }
  uint32_t AddWeapon(const char* name) {
    // Held by pointer so that a definition keeps its address when the vector grows with the next
    // weapon.
    defs_.push_back(std::make_unique<WeaponDef>());
    WeaponDef* def = defs_.back().get();
    // Ammo and clip share the weapon's name, so weapons with different names do not share either.
    def->internalName = def->ammoName = def->clipName = name;
    def->sharedAmmoCapName = def->altWeaponName = "";
    def->maxAmmo = 90;
    def->clipSize = 30;
    return BG_SetupWeaponDef(def, nullptr, true);
  }
  PlayerState* ps_ = nullptr;
  std::vector<std::unique_ptr<WeaponDef>> defs_;
};

TEST_F(CgQueriesTest, TheLockBlinksAtItsRateAndStaysOnWhenTooFastToShow) {
  // A phase lasts 1000 / rate ms, dark first: at rate 2 the times 0 to 499 are dark, 500 to 999
  // lit, and 1000 is dark again. At rate 5000 the phase comes to 0 whole milliseconds, and the
  // mark stays lit instead of dividing by it; rate 0 is lit as well. A locked target does not
  // blink, so it is lit at 499.
  const struct {
    uint32_t word;
    float rate;
    int32_t time;
    int lit;
  } cases[] = {
      {0, 2, 0, 0},    {CG_LOCK_LOCKED, 2, 499, 1}, {CG_LOCK_TARGET_HELD, 0, 499, 1},
      {1, 2, 0, 0},    {1, 2, 499, 0},             {1, 2, 500, 1},
      {1, 2, 999, 1},  {1, 2, 1000, 0},            {1, 5000, 7, 1},
      {1, 5000, 8, 1}, {1, 1000, 3, 1},            {1, 1000, 4, 0},  // period 1 ms
  };
  for (const auto& c : cases) {
    ps_->targetingFlags = c.word;
    cgameGlob[0].time = c.time;
    EXPECT_EQ(CG_LockBlink(0, c.rate), c.lit) << c.word << " rate " << c.rate << " at " << c.time;
  }
  ps_->targetingFlags = CG_LOCK_TARGET_HELD | CG_LOCK_ATTACK_TOP;
  EXPECT_TRUE(CG_LockAcquiring(0));
  EXPECT_TRUE(CG_LockAttackTop(0));
  EXPECT_FALSE(CG_LockAttackDirect(0));
  // The held bit is still set, but acquiring means held and not yet locked, so the locked bit ends
  // it.
  ps_->targetingFlags = CG_LOCK_TARGET_HELD | CG_LOCK_LOCKED | CG_LOCK_ATTACK_DIRECT | CG_LOCK_FLAG4;
  EXPECT_FALSE(CG_LockAcquiring(0));
  EXPECT_TRUE(CG_LockLocked(0));
  EXPECT_TRUE(CG_LockAttackDirect(0));
  EXPECT_TRUE(CG_LockFlag4(0));
}

TEST_F(CgQueriesTest, ACentrePrintGivesWayOnlyToOneOfAtLeastItsPriority) {
  cgameGlob[0].time = 100;
  CG_ShowCenterMessage(0, "second", 2);
  cgameGlob[0].time = 200;
  // Priority 1 is below the 2 on show, so both the text and the start time of 100 must stay. The
  // next call has an equal priority and replaces both, which moves the start to 200.
  CG_ShowCenterMessage(0, "first", 1);
  EXPECT_STREQ(CG_GetCenterPrint(0)->text, "second");
  EXPECT_EQ(CG_GetCenterPrint(0)->startTime, 100);
  CG_ShowCenterMessage(0, "again", 2);
  EXPECT_STREQ(CG_GetCenterPrint(0)->text, "again");
  EXPECT_EQ(CG_GetCenterPrint(0)->startTime, 200);
  const std::string longText(400, 'x');
  // 400 characters are cut to 255, which with the ending zero makes 256 bytes.
  CG_ShowCenterMessage(0, longText.c_str(), 5);
  EXPECT_EQ(strlen(CG_GetCenterPrint(0)->text), 255u) << "cut, never written past the record";
  *CG_GetCenterPrint(0) = CgCenterPrint{};
  // Without the reset above, the long message's priority 5 would still keep this one out.
  CG_ShowCenterMessage(0, "low", 0);
  EXPECT_STREQ(CG_GetCenterPrint(0)->text, "low") << "with none shown any priority shows";
}

TEST_F(CgQueriesTest, ASceneEffectWithANegativeDurationLastsThreeSeconds) {
  CgActiveFrameState* cg = CG_GetActiveFrameState(0);
  // The scene effect runs on the active frame state's time, not on the cgameGlob time that other
  // tests here set.
  cg->time = 1000;
  CG_StartSceneEffect(0, -1);
  EXPECT_EQ(CG_GetSceneEffect(0)->params[4], 0.3f);
  // Started at 1000 with 3000 ms to run: the end at 4000 still counts as active, 4001 does not.
  for (const auto& [time, active] : {std::pair{2000, true}, {4000, true}, {4001, false}}) {
    cg->time = time;
    CG_UpdateTimedScreenEffects(cg);
    EXPECT_EQ(CG_IsSceneEffectActive(0), active) << time;
  }
  cg->time = 5000;
  CG_StartSceneEffect(0, 200);
  // Only half of the 200 ms has passed, so it is the stop call and not the clock that ends the
  // effect.
  cg->time = 5100;
  CG_UpdateTimedScreenEffects(cg);
  EXPECT_TRUE(CG_IsSceneEffectActive(0));
  CG_StopSceneEffect(0);
  EXPECT_FALSE(CG_IsSceneEffectActive(0));
  EXPECT_EQ(CG_GetSceneEffect(0)->params[0], 0.0f);
}

TEST_F(CgQueriesTest, TheFrameFractionPassesOneBeyondTheNextSnapshot) {
  cgameGlob[0].currentSnapshot->serverTime = 1000;
  cgameGlob[0].nextSnapshot->serverTime = 1050;
  // The snapshots are 50 ms apart: 1025 gives 25 / 50 = 0.5, and 1075 gives 1.5 because there is
  // no upper limit. 900 would give -2 and is held at 0.
  const struct {
    int32_t time;
    float fraction;
  } cases[] = {{1000, 0.0f}, {1025, 0.5f}, {1075, 1.5f}, {900, 0.0f}};
  for (const auto& c : cases) {
    cgameGlob[0].time = c.time;
    CG_UpdateFrameInterpolation(0);
    EXPECT_FLOAT_EQ(cgameGlob[0].snapshotLerpFraction, c.fraction) << c.time;
  }
  // The span is now 0, which leaves nothing to divide by; the fraction has to be 0.
  cgameGlob[0].nextSnapshot->serverTime = 1000;
  CG_UpdateFrameInterpolation(0);
  EXPECT_EQ(cgameGlob[0].snapshotLerpFraction, 0.0f) << "equal times";
}

TEST_F(CgQueriesTest, OffhandCountsHideWhileThePlayerCannotThrow) {
  const uint32_t frag = AddWeapon("q_frag");
  ps_->offHandPrimary = frag;
  // Ammo in the clip is stored by clip type, not by weapon index, so the type is looked up first.
  BG_SetClipAmmo(ps_, BG_GetWeaponClipType(frag, false), 0, 3);
  // Move type 6 still shows the count and 7 hides it; the eFlags bit and the weapFlags bit each
  // hide it without the other.
  const struct {
    uint8_t pmType;
    int32_t eFlags;
    uint32_t weapFlags;
    int32_t shown;
  } cases[] = {{0, 0, 0, 3}, {6, 0, 0, 3}, {7, 0, 0, 0}, {0, 0x200000, 0, 0}, {0, 0, 0x80, 0}};
  for (const auto& c : cases) {
    ps_->pm_type = c.pmType;
    ps_->eFlags = c.eFlags;
    ps_->weapFlags = c.weapFlags;
    EXPECT_EQ(CG_GetLethalAmmo(0, false), c.shown) << int(c.pmType);
    EXPECT_EQ(CG_GetLethalAmmo(0, true), 3) << "forced";
    // Forcing lifts only the hiding: with no tactical weapon in the zeroed player state there is
    // still nothing to count.
    EXPECT_EQ(CG_GetTacticalAmmo(0, true), 0) << "no tactical weapon";
  }
}

TEST_F(CgQueriesTest, ShadowsAreDroppedOnlyInTheStateThatAsksForIt) {
  struct Case {
    uint32_t status;
    bool suppressed;
  };
  // Bits 0x8 and 0x2 must both be set. Either one alone is not enough, and further bits do no
  // harm, as the last row shows.
  const Case cases[] = {{0, false}, {0x8, false}, {0x2, false}, {0x8 | 0x2, true}, {0xFFFFFFFF, true}};
  for (const Case& c : cases) {
    ps_->statusFlags = c.status;
    EXPECT_EQ(CG_IsShadowSuppressed(0), c.suppressed) << std::hex << c.status;
  }
}

TEST(CgColorToBytesTest, ComponentsRoundClampAndStoreBlueFirst) {
  // A component is clamped to 0..1, scaled by 255 and rounded: 0.5 gives 127.5 and so 128, 0.002
  // gives 0.51 and so 1. Red lands in byte 2 and blue in byte 0, so red 1.0 in the first row is
  // the 255 in third place.
  const struct {
    float rgba[4];
    uint8_t bytes[4];
  } cases[] = {
      {{1.0f, 0.5f, 0.0f, 2.0f}, {0, 128, 255, 255}},
      {{-1.0f, 0.25f, 0.75f, 0.0f}, {191, 64, 0, 0}},
      {{0.001f, 0.002f, 0.998f, 1.0f}, {254, 1, 0, 255}},
  };
  for (const auto& c : cases) {
    uint8_t out[4];
    CG_ColorToBytes(c.rgba[0], c.rgba[1], c.rgba[2], c.rgba[3], out);
    for (int i = 0; i < 4; i++) EXPECT_EQ(out[i], c.bytes[i]) << i;
  }
}

TEST(CgViewModelEffectsTest, EachHandRemembersSixtyFourDistinctPairs) {
  // There is no fixture here, so whatever earlier tests noted is dropped by resetting the counts.
  for (int hand = 0; hand < 2; hand++) CG_GetViewModelEffects(0, hand)->count = 0;
  // Effects 100 to 169 are offered and the first 64 stay: entry 63 is 163, and the last six are
  // dropped without overwriting older ones.
  for (int i = 0; i < 70; i++) CG_NoteViewModelEffect(0, 100 + i, 2048, 3);
  const CgViewModelEffectList* right = CG_GetViewModelEffects(0, 0);
  EXPECT_EQ(right->count, CG_VIEW_MODEL_EFFECTS);
  EXPECT_EQ(right->effects[63].effect, 163u);
  EXPECT_EQ(right->effects[0].effect, 100u);
  CG_NoteViewModelEffect(0, 7, 2049, 1);
  CG_NoteViewModelEffect(0, 7, 2049, 1);
  // The last argument is part of the pair: effect 7 with 1, noted twice, is one entry, and effect
  // 7 with 2 is another.
  CG_NoteViewModelEffect(0, 7, 2049, 2);
  EXPECT_EQ(CG_GetViewModelEffects(0, 1)->count, 2) << "the same pair once";
  // Entity 2048 fed hand 0 and 2049 hand 1; their direct neighbours 2047 and 2050 must reach
  // neither list.
  for (int entity : {0, 2047, 2050, 2247}) CG_NoteViewModelEffect(0, 9, entity, 1);
  EXPECT_EQ(CG_GetViewModelEffects(0, 1)->count, 2) << "other entities are ignored";
  EXPECT_EQ(right->count, CG_VIEW_MODEL_EFFECTS);
}

class ActionSlotTest : public CgQueriesTest {
 protected:
  void SetUp() override {
    // The base setup comes first because it zeroes the player state that the lines below fill in.
    CgQueriesTest::SetUp();
    rifle_ = AddWeapon("q_rifle");
    pistol_ = AddWeapon("q_pistol");
    ps_->weapons[0] = rifle_;
    ps_->weapons[1] = pistol_;
    ps_->weapon = pistol_;
    ps_->statusFlags = 0x8000;
    // The player state counts slots from 1 and the keys count from 0: key 0 picks the rifle in
    // slot 1, key 1 the night vision in slot 2.
    BG_ActionSlotKind(ps_, 1) = ACTIONSLOT_WEAPON;
    BG_ActionSlotWeapon(ps_, 1) = rifle_;
    BG_ActionSlotKind(ps_, 2) = ACTIONSLOT_NIGHTVISION;
    // The selection is kept apart from the weapon in the player state. It starts as the pistol,
    // which is what a second press has to return to.
    CG_GetActiveFrameState(0)->weaponSelect = pistol_;
  }
  uint32_t rifle_ = 0, pistol_ = 0;
};

TEST_F(ActionSlotTest, ASecondPressOfTheSelectedSlotSwitchesBack) {
  CgActiveFrameState* cg = CG_GetActiveFrameState(0);
  CG_ActionSlotDown(0, 0);
  EXPECT_EQ(cg->weaponSelect, rifle_);
  EXPECT_EQ(CG_GetActionSlotPressed(0)[0], 1);
  CG_ActionSlotUp(0, 0);
  EXPECT_EQ(CG_GetActionSlotPressed(0)[0], 0);
  // The release cleared only the pressed mark and left the rifle selected, so this counts as the
  // second press.
  CG_ActionSlotDown(0, 0);
  EXPECT_EQ(cg->weaponSelect, pistol_) << "back to the weapon selected before";
  EXPECT_EQ(CG_GetActionSlotPressed(0)[0], 1);
}

TEST_F(ActionSlotTest, KeysCountOnlyWhileThePlayerMayUseThem) {
  CgActiveFrameState* cg = CG_GetActiveFrameState(0);
  // The first row is the allowed state, and each later row spoils one thing: the status bit is
  // missing, the weapon state is 3, or weapFlags has 0x400.
  const struct {
    uint32_t status, weaponState, weapFlags;
    bool counted;
  } cases[] = {{0x8000, 0, 0, true}, {0, 0, 0, false}, {0x8000, 3, 0, false}, {0x8000, 0, 0x400, false}};
  for (const auto& c : cases) {
    // The pressed marks and the buttons are cleared for each row, or the counted press of the
    // first row would show up in the others.
    CG_ClearLocalClientSlot(0);
    cg->extraButtons = 0;
    ps_->statusFlags = c.status;
    ps_->hands[0].weaponState = c.weaponState;
    ps_->weapFlags = c.weapFlags;
    CG_ActionSlotDown(0, 1);
    EXPECT_EQ(CG_GetActionSlotPressed(0)[1], c.counted ? 1 : 0) << c.status << " " << c.weaponState;
    EXPECT_EQ((cg->extraButtons & 0x40000) != 0, c.counted);
  }
  CG_ClearLocalClientSlot(0);
  ps_->statusFlags = 0x8000;
  ps_->hands[0].weaponState = 0;
  ps_->weapFlags = 0;
  CG_ActionSlotUp(0, 1);
  EXPECT_EQ(CG_GetActionSlotPressed(0)[1], 0) << "a release without a press stays released";
  // Both slots lie just outside the valid range. Nothing is compared afterwards; the calls only
  // have to return without harm.
  for (int slot : {-1, 8}) {
    CG_ActionSlotDown(0, slot);
    CG_ActionSlotUp(0, slot);
  }
}

}  // namespace

namespace {

class WeaponDisplayNameTest : public CgQueriesTest {
 protected:
  void SetUp() override {
    CgQueriesTest::SetUp();
    CG_ClearWeaponNames();  // the table's own names, whatever an earlier test's level localized
  }
  void TearDown() override {
    // Combo names restart at dn_combo1 with each fixture object, so the registered ones are
    // removed before another test uses the same names.
    BG_ResetAttachmentCombos();
    CgQueriesTest::TearDown();
  }
  WeaponValue With(uint32_t index, const std::vector<const AttachmentDef*>& list) {
    const uint32_t combo = BG_AddAttachmentCombo(("dn_combo" + std::to_string(++combos_)).c_str(),
                                                 static_cast<int>(list.size()), list.data());
    // The weapon index fills the low 22 bits and the combo starts at bit 22: index 1 with combo 1
    // is 0x400001. The shift binds tighter than the or.
    return index | combo << 22;
  }
  int combos_ = 0;
};

TEST_F(WeaponDisplayNameTest, NamedAttachmentsFollowTheWeaponsName) {
  const uint32_t rifle = AddWeapon("q_rifle");
  AttachmentBuilder acog("acog"), grip("grip"), unnamed(""), launcher("gl", 1);
  launcher.Override(3513, 0, 1.0f);
  // The custom-attachment text as the localization gives it.
  const std::string custom = std::string("q_rifle ") + Loc_LocalizeTextMessage("WEAPON_CUSTOM_ATTACHMENT", "", 0);
  // One named attachment is appended, an unnamed one adds nothing, and two named ones give the
  // custom text. The launcher counts only in the alternate mode, so beside the grip it is left out
  // normally and makes two with alt set. Sizes include the ending zero: 10 leaves nine characters,
  // "q_rifle a", and 1 leaves none.
  const struct {
    WeaponValue weapon;
    bool alt;
    int size;
    std::string name;
  } cases[] = {
      {rifle, false, 64, "q_rifle"},
      {With(rifle, {acog.def()}), false, 64, "q_rifle acog"},
      {With(rifle, {acog.def(), unnamed.def()}), false, 64, "q_rifle acog"},
      {With(rifle, {acog.def(), grip.def()}), false, 64, custom},
      {With(rifle, {launcher.def(), grip.def()}), false, 64, "q_rifle grip"},
      {With(rifle, {launcher.def(), grip.def()}), true, 64, custom},
      {With(rifle, {acog.def()}), false, 8, "q_rifle"},
      {With(rifle, {acog.def()}), false, 10, "q_rifle a"},
      {With(rifle, {acog.def()}), false, 1, ""},
      {0, false, 64, ""},
  };
  for (const auto& c : cases) {
    char out[64];
    memset(out, 'z', sizeof(out));
    CG_GetWeaponDisplayName(c.weapon, c.alt, out, c.size);
    EXPECT_EQ(std::string(out), c.name) << c.size;
    // A size of 64 fills the whole buffer, so there is no byte behind it to look at.
    if (c.size < 64) {
      EXPECT_EQ(out[c.size], 'z') << "nothing written past the size";
    }
  }
}

}  // namespace

namespace {

// The saved part of a HUD record goes through the file's transfer and reads back the same; the
// first word stays out.
TEST(CgHudRecordTest, TheSavedPartRoundTripsAndTheFirstWordStaysOut) {
  CgHudRecord saved{};
  saved.first = 0xDEAD;
  for (int i = 0; i < 3; i++) saved.values[i] = 10u + static_cast<uint32_t>(i);
  // Element i goes to row i / 3, column i % 3: i = 5 puts 2.5 at [1][2]. The values differ, so
  // swapped elements would be noticed.
  for (int i = 0; i < 9; i++) saved.vectors[i / 3][i % 3] = 0.5f * static_cast<float>(i);
  saved.tail[0] = 7, saved.tail[1] = 8;
  static uint8_t bytes[4096];
  MemFile file;
  MemFile_InitForWriting(&file, sizeof(bytes), bytes, true, false);
  CG_SerializeHudRecord(&file, &saved);
  MemFile_StartSegment(&file, -1, 0);
  ASSERT_FALSE(file.failed);
  // One MemFile serves both directions; file.size is passed from the finished writing before the
  // call sets the object up again for reading.
  MemFile_InitForReading(&file, file.size, bytes, false);
  MemFile_BeginSegmentRead(&file, 0);
  CgHudRecord loaded{};
  // Differs from both the saved word and zero, so reading is shown to leave it alone and not
  // merely to clear it.
  loaded.first = 3;
  CG_SerializeHudRecord(&file, &loaded);
  MemFile_BeginSegmentRead(&file, -1);
  EXPECT_FALSE(file.failed);
  EXPECT_EQ(loaded.first, 3u);
  // Compares everything behind the first word. The 4 is that word's size, so this holds only while
  // it stays the one field in front of values.
  EXPECT_EQ(memcmp(&loaded.values, &saved.values, sizeof(CgHudRecord) - 4), 0);
  // Unlike the transfer, clearing includes the first word, hence the comparison over the whole
  // record.
  CG_ClearHudRecord(&loaded);
  const CgHudRecord zero{};
  EXPECT_EQ(memcmp(&loaded, &zero, sizeof(zero)), 0);
}

}  // namespace
