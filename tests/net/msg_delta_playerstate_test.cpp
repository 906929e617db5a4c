// The player-state delta: the default state, header bits, the table's special rows, each
// section, refused input and a round trip over random states.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <memory>

#include "msg_delta_support.h"
#include "net/msg_delta.h"
#include "net/msg_delta_local.h"

namespace {

using deltatest::Rng;
using deltatest::Wire;

// Looks a row up by its index in the table, which is also the index that the lc in a message
// refers to.
const NetField* PsRow(int row) { return &NetFieldTableList[NETF_TABLE_PLAYERSTATE].rows[row]; }

// Copies the default state byte by byte, padding included, so two states made here compare equal
// with memcmp until a test changes one.
std::unique_ptr<PlayerState> NewState() {
  auto ps = std::make_unique<PlayerState>();
  std::memcpy(static_cast<void*>(ps.get()), MSG_DefaultPlayerState(), sizeof(PlayerState));
  return ps;
}

// Reads a written message into a state of its own. The message is kept as a member, so a test can
// still check it for overflow and for its read position after the call.
struct Reader {
  MsgClientContext client = {0, 0};
  std::unique_ptr<PlayerState> out = std::make_unique<PlayerState>();
  NetMsg msg;
  void Read(const Wire& w, const PlayerState* from, bool clientFlag = true) {
    // Takes a new reader from the start of the buffer, so this also works after a test has looked
    // at the header bits through another one. The time is fixed at 1000, and the writer must be
    // given the same.
    msg = w.Reader();
    MSG_ReadDeltaPlayerstate(&client, &msg, 1000, from, out.get(), clientFlag);
  }
};

TEST(MsgPlayerStateDefaults, HoldTheirValuesByMemberAndByRow) {
  const PlayerState* ps = MSG_DefaultPlayerState();
  // The ten entity members are checked by name, and ten rows below are read through the table.
  // Together they catch a wrong default as well as a row that points at the wrong member.
  for (int16_t v : {ps->heldGrenadeEntity, ps->usedEntityNum, ps->psMember028, ps->psMember025, ps->throwbackEntity,
                    ps->moverEntityNum, ps->psMember032, ps->meleeChargeEnt, ps->psMember024, ps->psMember035}) {
    EXPECT_EQ(v, 2047);
  }
  for (int row : {59, 63, 70, 79, 84, 98, 99, 113, 183, 185}) EXPECT_EQ(deltatest::Raw(ps, PsRow(row)), 2047u) << row;
  EXPECT_EQ(ps->groundEntityNum, 2046);
  EXPECT_EQ(ps->corpseIndex, 15);
  EXPECT_EQ(ps->gravity, 800);
  for (float v : {ps->breathSwayScale, ps->moveSpeedScale, ps->weaponSpeedScale, ps->psMember150, ps->aimSpreadCap}) {
    EXPECT_EQ(v, 1.0f);
  }
  EXPECT_EQ(ps->psMember155, 6.0f);
  EXPECT_EQ(ps->psMember156, 1.8f);
  EXPECT_EQ(ps->psMember160, 22.0f);
  EXPECT_EQ(ps->psMember164, 22.0f);
  EXPECT_EQ(ps->psMember161, 29.301f);
  EXPECT_EQ(ps->psMember165, 29.301f);
  EXPECT_EQ(ps->psMember162, 2.0f);
  EXPECT_EQ(ps->psMember163, 4.0f);
  EXPECT_EQ(ps->unsentDefaults[0], 29.301f);
  EXPECT_EQ(ps->unsentDefaults[1], 29.301f);
  for (const ObjectiveSlot& s : ps->subRecords) EXPECT_EQ(s.entityNum, 2047);
  // Members without a default of their own are zero.
  EXPECT_EQ(ps->commandTime, 0);
  EXPECT_EQ(ps->origin[0], 0.0f);
}

TEST(MsgPlayerStateDefaults, SettingThemKeepsOtherMembersAndClearsTheListedOnes) {
  auto ps = std::make_unique<PlayerState>();
  // Filling the state with 0x11 first tells three groups apart: commandTime keeps the pattern,
  // gravity gets its default, and the members checked below must become 0.
  std::memset(static_cast<void*>(ps.get()), 0x11, sizeof(PlayerState));
  MSG_SetDefaultPlayerState(ps.get());
  EXPECT_EQ(ps->commandTime, 0x11111111);
  EXPECT_EQ(ps->gravity, 800);
  EXPECT_EQ(ps->spreadOverride, 0);
  EXPECT_EQ(ps->throwbackFuseTime, 0);
  EXPECT_EQ(ps->throwbackWeapon, 0u);
  EXPECT_EQ(ps->legsTimer, 0);
  EXPECT_EQ(ps->torsoTimer, 0);
  EXPECT_EQ(ps->psMember048, 0u);
  EXPECT_EQ(ps->lastProneSoundTime, 0);
  EXPECT_EQ(ps->psMember159, 0u);
}

class MsgPlayerStateDelta : public ::testing::Test {
 protected:
  // Omnvars and the client origin base are global. Removing them before each test gives a known
  // start, also after a test of this fixture that returns with omnvars still installed.
  void SetUp() override {
    deltatest::RemoveOmnvars();
    MSG_SetClientOriginBase(nullptr);
  }
  // All zero: no archive mode, no prediction shortcut and no default mode. Tests that need one of
  // these build their own context.
  SnapshotWriteContext ctx_ = {};
};

// Two header bits, lc + 1 = 0, then one closing bit for each section and the omnvars.
TEST_F(MsgPlayerStateDelta, NothingChangedCostsSeventeenBits) {
  auto ps = NewState();
  // A non-zero value that is never sent, so it can reach the output only from the reader's old
  // state.
  ps->commandTime = 500;
  for (bool omnvars : {false, true}) {
    // The cost stays at 17 bits whether or not omnvars are installed, so the closing bit of that
    // section is written even when there are none.
    if (omnvars) deltatest::InstallOmnvars();
    Wire w;
    MSG_WriteDeltaPlayerstate(&ctx_, &w.msg, 1000, ps.get(), ps.get());
    EXPECT_EQ(w.Bits(), 2 + 8 + 6 + 1) << omnvars;
    Reader r;
    r.Read(w, ps.get());
    EXPECT_FALSE(r.msg.overflowed);
    EXPECT_EQ(std::memcmp(r.out.get(), ps.get(), sizeof(PlayerState)), 0);
  }
}

// Nothing changed sends lc + 1 = 0; once anything is sent, row 10 travels with it.
TEST_F(MsgPlayerStateDelta, RowTenTravelsWithEveryDeltaThatSendsRows) {
  auto from = NewState();
  auto to = NewState();
  to->hands[0].weaponTime = 40;  // row 3
  // Equal on both sides, so only row 3 has changed. On that change alone lc + 1 would be 4, yet
  // the message carries 11.
  to->swayTime = 990;
  from->swayTime = 990;
  Wire w;
  MSG_WriteDeltaPlayerstate(&ctx_, &w.msg, 1000, from.get(), to.get());
  NetMsg r = w.Reader();
  // Skips the two header bits, for the prediction shortcut and for keep mode, to get to lc + 1.
  MSG_ReadBits(&r, 2);
  EXPECT_EQ(MSG_ReadBits(&r, 8), 11u);
  Reader out;
  out.Read(w, from.get());
  EXPECT_EQ(out.out->hands[0].weaponTime, 40);
  EXPECT_EQ(out.out->swayTime, 990u);
}

// One state tested against one prediction. The offset is how far the predicted x lies from the
// real one, and the last member is the first header bit that the writer should send.
struct ShortcutCase {
  const char* name;
  // 2047 stands for not being on a mover.
  int16_t mover;
  float offset;
  bool archive;
  bool spectating;
  bool shortcut;
};

TEST_F(MsgPlayerStateDelta, PredictionShortcutHoldsThePredictedMembersBack) {
  // The allowed error is smaller on a mover: an offset of 0.05 passes with mover 2047 but not with
  // 500, where 0.005 passes. Archive mode and a spectating old state rule the shortcut out even
  // when the prediction is exact.
  const ShortcutCase cases[] = {
      {"matching prediction", 2047, 0.05f, false, false, true},
      {"off by more than 0.1", 2047, 0.2f, false, false, false},
      {"on a mover, off by 0.05", 500, 0.05f, false, false, false},
      {"on a mover, off by 0.005", 500, 0.005f, false, false, true},
      {"archive mode", 2047, 0.0f, true, false, false},
      {"old state spectating", 2047, 0.0f, false, true, false},
  };
  for (const ShortcutCase& c : cases) {
    auto from = NewState();
    from->commandTime = 900;
    from->origin[0] = 10.0f;
    from->velocity[0] = 0.0f;
    from->moverEntityNum = c.mover;
    // Set before the state is copied, so the old and the new state both carry the flag.
    if (c.spectating) from->statusFlags = 0x4000;
    auto to = NewState();
    std::memcpy(static_cast<void*>(to.get()), from.get(), sizeof(PlayerState));
    to->commandTime = 950;
    to->origin[0] = 11.0f;
    to->velocity[0] = 190.0f;
    // A change beyond the predicted members. It makes row 30 the last changed row in every case,
    // so lc + 1 is 31 whether or not the shortcut is taken.
    to->eFlags = 0x4;  // row 30
    SnapshotWriteContext ctx = {};
    ctx.archiveMode = c.archive;
    ctx.allowPredictionShortcut = true;
    // Equal to the new commandTime in every case, so the time never decides the outcome and only
    // the offset, the mover, the mode and the flag do.
    ctx.predictedCommandTime = 950;
    ctx.predictedOrigin[0] = 11.0f + c.offset;
    Wire w;
    MSG_WriteDeltaPlayerstate(&ctx, &w.msg, 1000, from.get(), to.get());
    // A separate reader for the header, since the full read further down starts again at the first
    // bit.
    NetMsg head = w.Reader();
    EXPECT_EQ(MSG_ReadBit(&head), c.shortcut ? 1 : 0) << c.name;
    EXPECT_EQ(MSG_ReadBit(&head), 1) << c.name;
    EXPECT_EQ(MSG_ReadBits(&head, 8), 31u) << c.name;  // the last changed row is eFlags
    Reader r;
    r.Read(w, from.get(), !c.archive);
    EXPECT_FALSE(r.msg.overflowed) << c.name;
    EXPECT_EQ(r.out->eFlags, 0x4) << c.name;
    // Without a prediction of its own the client keeps the old predicted members.
    EXPECT_EQ(r.out->origin[0], c.shortcut ? 10.0f : 11.0f) << c.name;
    EXPECT_EQ(r.out->velocity[0], c.shortcut ? 0.0f : 190.0f) << c.name;
    // The old state holds 900, so commandTime arrives even when the shortcut holds origin and
    // velocity back.
    EXPECT_EQ(r.out->commandTime, 950) << c.name;
  }
}

// Rows flagged as predicted are coded against 0 outside archive mode.
TEST_F(MsgPlayerStateDelta, PredictedRowsAreCodedAgainstZero) {
  auto from = NewState();
  from->origin[1] = 64.0f;
  auto to = NewState();
  std::memcpy(static_cast<void*>(to.get()), from.get(), sizeof(PlayerState));
  to->origin[1] = 65.0f;
  Wire w;
  MSG_WriteDeltaPlayerstate(&ctx_, &w.msg, 1000, from.get(), to.get());
  // The reader's old value is far from the writer's 64. Getting exactly 65 shows that neither old
  // value took part in the coding; a change sent relative to 64 would have landed elsewhere.
  auto otherOld = NewState();
  otherOld->origin[1] = -3000.0f;
  Reader r;
  r.Read(w, otherOld.get());
  EXPECT_EQ(r.out->origin[1], 65.0f);
}

// One reason for sending or withholding the view angles. Apart from the archive case, the members
// describe how the new state differs from the old one or who is in control of the view.
struct ViewCase {
  const char* name;
  // Bits flipped in eFlags between the old and the new state. What matters is that the bit
  // differs, not whether it is set.
  int toggleEFlags;
  bool spectateStarts;
  // The entity in use before and after, where 2047 means none.
  int16_t usedFrom;
  int16_t usedTo;
  uint8_t pmType;
  int16_t linkFlags;
  bool archive;
  float yawTo;  // the old yaw is 10
  bool sent;
};

TEST_F(MsgPlayerStateDelta, ViewAnglesTravelOnlyWhenTheClientCannotSteerThem) {
  // The angle and the reason are varied separately. An angle of 20 is withheld while the client
  // steers, and an unchanged 10 is still sent on a teleport, when spectating starts or when a
  // turret is taken. Once on the turret, only a change counts.
  const ViewCase cases[] = {
      {"steering itself", 0, false, 2047, 2047, 0, 0, false, 20.0f, false},
      {"held", 0, false, 2047, 2047, 1, 0, false, 20.0f, true},
      {"frozen", 0, false, 2047, 2047, 6, 0, false, 20.0f, true},
      {"view follows a link", 0, false, 2047, 2047, 0, 4, false, 20.0f, true},
      {"teleported, unchanged angle", 2, false, 2047, 2047, 0, 0, false, 10.0f, true},
      {"spectating starts", 0, true, 2047, 2047, 0, 0, false, 10.0f, true},
      {"starts using a turret, unchanged angle", 0, false, 2047, 300, 0, 0, false, 10.0f, true},
      {"on a turret, angle changed", 0, false, 300, 300, 0, 0, false, 20.0f, true},
      {"on a turret, unchanged", 0, false, 300, 300, 0, 0, false, 10.0f, false},
      {"archive: plain change test", 0, false, 2047, 2047, 0, 0, true, 20.0f, true},
  };
  for (const ViewCase& c : cases) {
    auto from = NewState();
    from->viewAngles[1] = 10.0f;
    // Set before the copy, so a case with equal values describes a player who was on the turret
    // already.
    from->usedEntityNum = c.usedFrom;
    auto to = NewState();
    std::memcpy(static_cast<void*>(to.get()), from.get(), sizeof(PlayerState));
    to->viewAngles[1] = c.yawTo;
    to->eFlags ^= c.toggleEFlags;
    if (c.spectateStarts) to->statusFlags |= 0x4000;
    to->usedEntityNum = c.usedTo;
    to->pm_type = c.pmType;
    to->linkFlags = c.linkFlags;
    SnapshotWriteContext ctx = {};
    ctx.archiveMode = c.archive;
    Wire w;
    MSG_WriteDeltaPlayerstate(&ctx, &w.msg, 1000, from.get(), to.get());
    // A reader whose old yaw differs shows whether the angle came from the message.
    auto otherOld = NewState();
    std::memcpy(static_cast<void*>(otherOld.get()), from.get(), sizeof(PlayerState));
    otherOld->viewAngles[1] = -45.0f;
    Reader r;
    r.Read(w, otherOld.get(), !c.archive);
    EXPECT_FALSE(r.msg.overflowed) << c.name;
    // Angles travel as 16-bit steps of 360 / 65536 degrees. 20 becomes 3640.9, rounded to 3641,
    // and comes back as 20.0006; 10 becomes 1820 and comes back as 9.9976. The second is further
    // than the tolerance from 10, so the expected value must be rounded in the same way.
    float expected = c.sent ? std::round(c.yawTo * 182.04445f) * 0.005493164f : -45.0f;
    EXPECT_NEAR(r.out->viewAngles[1], expected, 1e-3) << c.name;
  }
}

// One condition for default mode. The last member is the second header bit: 1 keeps the reader's
// old values for unsent rows, 0 lets rows with a default return to it.
struct ModeCase {
  const char* name;
  bool allow;
  int8_t clientNum;
  int32_t commandTime;
  bool ownEntity;
  uint32_t entityTime;
  bool keep;
};

TEST_F(MsgPlayerStateDelta, DefaultModeNeedsTheClientsOwnCurrentState) {
  // The first case meets every condition and each of the others breaks one. With a commandTime of
  // 0 the entity's time matches as well, and keep mode is still chosen.
  const ModeCase cases[] = {
      {"all conditions", true, 4, 700, true, 700, false},
      {"not allowed", false, 4, 700, true, 700, true},
      {"another client's state", true, 5, 700, true, 700, true},
      {"command time 0", true, 4, 0, true, 0, true},
      {"no own entity", true, 4, 700, false, 700, true},
      {"entity behind", true, 4, 700, true, 650, true},
  };
  for (const ModeCase& c : cases) {
    auto ps = NewState();
    ps->clientNum = c.clientNum;
    ps->commandTime = c.commandTime;
    EntityState own = {};
    // The writer compares this word of the player's own entity with commandTime. With 650 against
    // 700 the entity lags behind the state, and default mode is refused.
    own.typeData[7] = c.entityTime;
    SnapshotWriteContext ctx = {};
    ctx.clientNum = 4;
    ctx.allowDefaultMode = c.allow;
    ctx.playerEntity = c.ownEntity ? &own : nullptr;
    Wire w;
    // The same state is passed as old and new, so nothing but the header can differ between the
    // cases.
    MSG_WriteDeltaPlayerstate(&ctx, &w.msg, 1000, ps.get(), ps.get());
    NetMsg r = w.Reader();
    MSG_ReadBit(&r);
    EXPECT_EQ(MSG_ReadBit(&r), c.keep ? 1 : 0) << c.name;
  }
}

// In default mode rows with a default go back to it unless sent, whatever the reader held.
TEST_F(MsgPlayerStateDelta, DefaultModeRestoresDefaultsOfUnsentRows) {
  auto from = NewState();
  from->clientNum = 4;
  from->commandTime = 700;
  from->eventSequence = 9;    // row 1, default 0
  from->psMember028 = 12;     // row 70, default 2047
  auto to = NewState();
  std::memcpy(static_cast<void*>(to.get()), from.get(), sizeof(PlayerState));
  // Both members change from a value of their own to the default. The reader still holds 9 and 12,
  // so keeping its old values would give the wrong result.
  to->eventSequence = 0;
  to->psMember028 = 2047;
  to->moverEntityNum = 300;   // row 98, default 2047: sent although the reader's old holds it
  EntityState own = {};
  own.typeData[7] = 700;
  SnapshotWriteContext ctx = {};
  ctx.clientNum = 4;
  ctx.allowDefaultMode = true;
  ctx.playerEntity = &own;
  Wire w;
  MSG_WriteDeltaPlayerstate(&ctx, &w.msg, 1000, from.get(), to.get());
  Reader r;
  // The row of the client number has the reader's own number as its default, so the reader must
  // know that it is client 4. The final check on clientNum depends on it.
  r.client.clientNum = 4;
  r.Read(w, from.get());
  EXPECT_FALSE(r.msg.overflowed);
  EXPECT_EQ(r.out->eventSequence, 0u);
  EXPECT_EQ(r.out->psMember028, 2047);
  EXPECT_EQ(r.out->moverEntityNum, 300);
  EXPECT_EQ(r.out->clientNum, 4);
}

// The weapon section: an emptied slot in default mode is two bits; the checkpoints at slots
// 4, 8 and 12 end the section when nothing changed follows.
TEST_F(MsgPlayerStateDelta, WeaponSlotsCostWhatTheyChange) {
  // The cost covers the whole weapon section, its leading flag included.
  struct Case {
    const char* name;
    int slot;
    bool keep;
    bool empty;
    int sectionBits;
  };
  // Slots 4, 8 and 12 are each followed by a checkpoint bit. For slot 6 that gives the flag, four
  // bits for slots 0 to 3, two for slot 4, one for 5, two for the emptied slot, one for 7 and two
  // for slot 8, where the section ends: 13 bits. The totals for the other cases are 8, 8 and 70.
  const Case cases[] = {
      // flag, slots 0..slot-1 unchanged (with checkpoint bits), the slot
      {"slot 0 emptied, default mode", 0, false, true, 1 + 2 + 4 + 1},
      {"slot 2 emptied, default mode", 2, false, true, 1 + 2 + 2 + 2 + 1},
      {"slot 6 emptied, default mode", 6, false, true, 1 + 4 + 2 + 1 + 2 + 1 + 2},
      // changed, weapon flag and 31 bits, 3 bits, 2 rechamber bits (keep mode), reload, 2 zoom
      // bits, scope and placement, the own-item bit and the item byte; then slot 14
      {"slot 13 weapon changed, keep mode", 13, true, false,
       1 + 4 + 2 + 3 + 2 + 3 + 2 + (1 + 1 + 31 + 3 + 2 + 1 + 2 + 1 + 1 + 1 + 8) + 1},
  };
  for (const Case& c : cases) {
    auto from = NewState();
    from->clientNum = 4;
    from->commandTime = 700;
    from->weapons[c.slot] = 0x1234;
    // Gives the old record some content, so an emptied slot has to clear the record as well as the
    // weapon.
    from->weaponRecords[c.slot].hasBeenRaised = 1;
    auto to = NewState();
    std::memcpy(static_cast<void*>(to.get()), from.get(), sizeof(PlayerState));
    if (c.empty) {
      to->weapons[c.slot] = 0;
      to->weaponRecords[c.slot] = {};
    } else {
      to->weapons[c.slot] = 0x5678;
    }
    // The entity is current in every case, so the choice of mode rests on allowDefaultMode alone.
    EntityState own = {};
    own.typeData[7] = 700;
    SnapshotWriteContext ctx = {};
    ctx.clientNum = 4;
    ctx.allowDefaultMode = !c.keep;
    ctx.playerEntity = &own;
    Wire w;
    MSG_WriteDeltaPlayerstate(&ctx, &w.msg, 1000, from.get(), to.get());
    // A delta of the old state against itself gives the price of everything outside the weapon
    // section. It already contains one bit for closing that section, hence the 1 taken off the
    // expected number.
    Wire same;
    MSG_WriteDeltaPlayerstate(&ctx, &same.msg, 1000, from.get(), from.get());
    EXPECT_EQ(w.Bits() - same.Bits(), c.sectionBits - 1) << c.name;
    Reader r;
    r.client.clientNum = 4;
    r.Read(w, from.get());
    EXPECT_EQ(r.out->weapons[c.slot], to->weapons[c.slot]) << c.name;
    EXPECT_EQ(std::memcmp(&r.out->weaponRecords[c.slot], &to->weaponRecords[c.slot], sizeof(PlayerWeaponRecord)), 0) << c.name;
  }
}

TEST_F(MsgPlayerStateDelta, CountersClipsAndAmmunitionRoundTripClampedToTheirWires) {
  auto from = NewState();
  auto to = NewState();
  // The first three counters hold signed 16-bit values and the fourth a value from 0 to 255. The
  // second is left alone, so a gap between changed counters is covered too.
  to->stats[0] = -5;
  to->stats[2] = 30000;
  to->stats[3] = 200;
  // Uses the last slot, since an index of 15 is refused. The first clip of 300 does not fit and
  // arrives as 255, while the 7 beside it is unchanged.
  to->clipRecords[14] = {{0x7000001, 1}, {300, 7}, {0, 0}};
  // The two forms of an ammo key: one with a weapon, and below it one without a weapon that is
  // told apart by its alt value. The count of 5000 is clamped to 1023, the count of 40 fits.
  to->ammoRecords[0] = {{0x55, 0, 1}, 5000};
  to->ammoRecords[3] = {{0, 2, 1}, 40};
  Wire w;
  MSG_WriteDeltaPlayerstate(&ctx_, &w.msg, 1000, from.get(), to.get());
  Reader r;
  r.Read(w, from.get());
  EXPECT_FALSE(r.msg.overflowed);
  EXPECT_EQ(r.out->stats[0], -5);
  EXPECT_EQ(r.out->stats[1], 0);
  EXPECT_EQ(r.out->stats[2], 30000);
  EXPECT_EQ(r.out->stats[3], 200);
  EXPECT_EQ(r.out->clipRecords[14].key.weapon, 0x7000001u);
  EXPECT_EQ(r.out->clipRecords[14].key.alt, 1);
  EXPECT_EQ(r.out->clipRecords[14].clip[0], 255);
  EXPECT_EQ(r.out->clipRecords[14].clip[1], 7);
  EXPECT_EQ(r.out->ammoRecords[0].key.weapon, 0x55u);
  EXPECT_EQ(r.out->ammoRecords[0].key.second, 1);
  EXPECT_EQ(r.out->ammoRecords[0].count, 1023);
  EXPECT_EQ(r.out->ammoRecords[3].key.weapon, 0u);
  EXPECT_EQ(r.out->ammoRecords[3].key.alt, 2);
  EXPECT_EQ(r.out->ammoRecords[3].key.second, 1);
  EXPECT_EQ(r.out->ammoRecords[3].count, 40);
}

// A message with every section after the table; the test writes the bits of one section and
// closes the others, so a refused index must stop the reader there.
struct BadSection {
  // A name for the failure message and a function that writes a message up to and including the
  // refused value.
  const char* name;
  void (*write)(NetMsg*);
};

// Writes the start of a message that changes no rows: no shortcut, keep mode and lc + 1 = 0. What
// follows belongs to the sections after the table.
void NoTable(NetMsg* m) {
  MSG_WriteBit0(m);
  MSG_WriteBit1(m);
  MSG_WriteBits(m, 0, 8);
}

TEST_F(MsgPlayerStateDelta, ReaderRefusesIndicesCountsAndLcsBeyondTheirTables) {
  // Each zero after the table closes one section in the order the reader takes them: one comes
  // before the clips, three before the ammunition, four before the objectives and five before the
  // HUD elements. Every bad value fits its bit field, so only a range check can stop it: an 8-bit
  // field can carry 248 and a 4-bit field 15.
  const BadSection cases[] = {
      {"lc + 1 of 248", [](NetMsg* m) { MSG_WriteBit0(m); MSG_WriteBit1(m); MSG_WriteBits(m, 248, 8); }},
      {"clip record 15", [](NetMsg* m) { NoTable(m); MSG_WriteBit0(m); MSG_WriteBit1(m); MSG_WriteBits(m, 15, 4); }},
      {"ammo record 15",
       [](NetMsg* m) { NoTable(m); MSG_WriteBit0(m); MSG_WriteBit0(m); MSG_WriteBit0(m); MSG_WriteBit1(m); MSG_WriteBits(m, 15, 4); }},
      {"objective lc 7",
       [](NetMsg* m) {
         NoTable(m);
         for (int i = 0; i < 4; i++) MSG_WriteBit0(m);
         MSG_WriteBit1(m);
         MSG_WriteBits(m, 1, 3);
         MSG_WriteBit1(m);
         MSG_WriteBits(m, 7, 3);
       }},
      {"31 HUD elements",
       [](NetMsg* m) {
         NoTable(m);
         for (int i = 0; i < 5; i++) MSG_WriteBit0(m);
         MSG_WriteBit1(m);
         // The list with a 4-bit count comes first, so it is given as empty here and the 31 goes
         // into the 5-bit count of the second list.
         MSG_WriteBits(m, 0, 4);
         MSG_WriteBits(m, 31, 5);
       }},
      {"HUD element lc + 1 of 45",
       [](NetMsg* m) {
         NoTable(m);
         for (int i = 0; i < 5; i++) MSG_WriteBit0(m);
         MSG_WriteBit1(m);
         MSG_WriteBits(m, 1, 4);
         // The key of the element, 16 bits, comes before its lc.
         MSG_WriteShort(m, 3);
         MSG_WriteBits(m, 45, 6);
       }},
  };
  for (const BadSection& c : cases) {
    Wire w;
    c.write(&w.msg);
    // Another 128 bytes of ones follow the bad value, so the reader is not out of data when it
    // gets there.
    for (int i = 0; i < 64; i++) MSG_WriteBits(&w.msg, 0xFFFF, 16);  // never read
    auto from = NewState();
    Reader r;
    r.Read(w, from.get());
    EXPECT_TRUE(r.msg.overflowed) << c.name;
    // After a refusal nothing is left to read, so later reads cannot take the following bits for
    // data.
    EXPECT_EQ(r.msg.cursize, r.msg.readcount) << c.name;
  }
}

// ---------------------------------------------------------------------------------------
// HUD elements

HudElem Elem(uint16_t key) {
  // The default element with a key, which is what a key without an old element is coded against.
  // Such an element has no changed rows until a test edits it.
  HudElem e;
  HudElem_SetDefaults(&e);
  e.index = key;
  return e;
}

TEST(MsgHudElems, ElementsFindTheirReferenceByKey) {
  HudElem from[PS_HUD_ELEMS] = {};
  HudElem to[PS_HUD_ELEMS] = {};
  from[0] = Elem(10);
  from[0].label = 55;
  from[1] = Elem(20);
  from[1].time = 900;
  // Putting key 5 in front moves the two old elements up by one. Compared by position, all three
  // would look changed; compared by key, none does, and the total is 5 + 3 * 22 = 71 bits.
  to[0] = Elem(5);
  to[1] = from[0];
  to[2] = from[1];
  const float base[3] = {};
  Wire w;
  MSG_WriteDeltaHudElems(&w.msg, 1000, from, to, PS_HUD_ELEMS, 5, base);
  // count, then per element its key and lc + 1 = 0: the new one equals the default element,
  // the others their old selves.
  EXPECT_EQ(w.Bits(), 5 + 3 * (16 + 6));
  // The positions after the count must end up zero, as they are in the written list.
  HudElem out[PS_HUD_ELEMS] = {};
  NetMsg r = w.Reader();
  MSG_ReadDeltaHudElems(&r, 1000, from, out, PS_HUD_ELEMS, 5, base);
  EXPECT_FALSE(r.overflowed);
  EXPECT_EQ(std::memcmp(out, to, sizeof(to)), 0);
}

TEST(MsgHudElems, ReaderClearsElementsAfterTheCount) {
  HudElem from[PS_HUD_ELEMS] = {};
  HudElem to[PS_HUD_ELEMS] = {};
  // Three old elements with the keys 1, 2 and 3, of which only the first stays in the new list.
  for (int i = 0; i < 3; i++) from[i] = Elem(static_cast<uint16_t>(i + 1));
  to[0] = from[0];
  const float base[3] = {};
  Wire w;
  MSG_WriteDeltaHudElems(&w.msg, 1000, from, to, PS_HUD_ELEMS, 5, base);
  HudElem out[PS_HUD_ELEMS];
  // The output begins with the old elements in it. The message names one element, so the reader
  // itself must clear positions 1 and 2.
  std::memcpy(out, from, sizeof(out));
  NetMsg r = w.Reader();
  MSG_ReadDeltaHudElems(&r, 1000, from, out, PS_HUD_ELEMS, 5, base);
  EXPECT_EQ(std::memcmp(out, to, sizeof(to)), 0);
}

// ---------------------------------------------------------------------------------------
// Omnvars

class MsgOmnvars : public ::testing::Test {
 protected:
  // Definitions are global, so each test installs them and takes them away again.
  void SetUp() override { deltatest::InstallOmnvars(); }
  void TearDown() override { deltatest::RemoveOmnvars(); }
  // Slot i of these tests belongs to definition 5 + i: slot 3 is the bool of definition 8, and
  // slot 5 the signed 12-bit int of definition 10.
  static constexpr int kFirst = 5;  // the player-state omnvars after 2 global and 3 per client
  static constexpr int kCount = 6;
  // Three bits can carry an index of 0 to 7 for six slots, so 6 and 7 can be written and have to
  // be refused by the reader.
  static constexpr int kBits = 3;
};

TEST_F(MsgOmnvars, ARunOfSlotsSendsOneIndex) {
  OmnvarSlot from[kCount] = {}, to[kCount] = {};
  to[3].value = 1;                            // bool
  // As a word this is 0xFFFFFF38. The low 12 bits, 0xF38, are sent, and the reader extends the
  // sign to get -200 back.
  to[5].value = static_cast<uint32_t>(-200);  // signed 12 bits
  Wire w;
  MSG_WriteDeltaOmnvars(&w.msg, 1000, kCount, kBits, from, to, kFirst);
  // a run at 3: flag, index, bool; slot 4 unchanged ends it; a run at 5: flag, index, 12 bits;
  // closing bits of both runs and of the section
  EXPECT_EQ(w.Bits(), (1 + 3 + 1 + 1) + (1 + 3 + 12 + 1) + 1);

  // Joining the two runs makes the section shorter, 21 bits instead of 24, although one more slot
  // has changed. Slot 4 adds only the bit that continues the run.
  to[4].value = 1;  // three changed slots in a row: one index, three values
  Wire run;
  MSG_WriteDeltaOmnvars(&run.msg, 1000, kCount, kBits, from, to, kFirst);
  EXPECT_EQ(run.Bits(), 1 + 3 + 1 + 1 + 0 + 1 + 12 + 1 + 1);
  OmnvarSlot out[kCount];
  NetMsg r = run.Reader();
  MSG_ReadDeltaOmnvars(&r, 1000, kCount, kBits, from, out, kFirst);
  EXPECT_FALSE(r.overflowed);
  EXPECT_EQ(out[3].value, 1u);
  EXPECT_EQ(out[4].value, 0u);  // a string omnvar of 0 bits has only index 0
  EXPECT_EQ(out[5].value, static_cast<uint32_t>(-200));
}

TEST_F(MsgOmnvars, EveryTypeRoundTrips) {
  OmnvarSlot from[kCount] = {}, to[kCount] = {};
  // A non-zero old value, so slot 1 has to replace what the reader holds rather than fill an empty
  // slot.
  from[1].value = 3;
  to[0].value = 1234567;                                // time
  to[1].time = 880;                                     // timed int of 5 bits
  to[1].value = 17;
  to[2].value = std::bit_cast<uint32_t>(-2.5f);         // float
  // The lowest number that fits in 12 signed bits; only the sign bit of the field is set.
  to[5].value = static_cast<uint32_t>(-2048);           // signed 12 bits
  Wire w;
  MSG_WriteDeltaOmnvars(&w.msg, 1000, kCount, kBits, from, to, kFirst);
  OmnvarSlot out[kCount];
  NetMsg r = w.Reader();
  MSG_ReadDeltaOmnvars(&r, 1000, kCount, kBits, from, out, kFirst);
  EXPECT_FALSE(r.overflowed);
  EXPECT_EQ(std::memcmp(out, to, sizeof(to)), 0);
}

TEST_F(MsgOmnvars, ValueChangesFollowTheType) {
  struct Case {
    const char* name;
    int def;
    OmnvarSlot from;
    OmnvarSlot to;
    bool changed;
  };
  // Slots are given as time and value. For the bool only the low byte counts, so 0x100 and 0x200
  // both read as 0. Floats are compared as numbers: NaN differs from itself and is sent each time,
  // while -0 equals 0 and is not sent despite its different bits.
  const Case cases[] = {
      {"bool by its byte", 8, {0, 0x100}, {0, 0x200}, false},
      {"bool byte differs", 8, {0, 0}, {0, 1}, true},
      {"timed: the time counts", 6, {1, 2}, {3, 2}, true},
      {"untimed: the time does not", 7, {1, 0}, {3, 0}, false},
      {"float NaN always changes", 7, {0, 0x7FC00000}, {0, 0x7FC00000}, true},
      {"float -0 equals 0", 7, {0, 0}, {0, 0x80000000}, false},
      {"int by its word", 10, {0, 1}, {0, 2}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(Omnvar_ValueChanged(Omnvar_GetDef(c.def), &c.from, &c.to), c.changed) << c.name;
  OmnvarDef other = {};
  // For a type outside the known ones the function reports no change, even with values 1 and 2, so
  // such a slot is never sent.
  other.type = 9;
  OmnvarSlot a = {0, 1}, b = {0, 2};
  EXPECT_FALSE(Omnvar_ValueChanged(&other, &a, &b));
}

TEST_F(MsgOmnvars, ReaderRefusesSlotsBeyondTheCount) {
  struct Case {
    const char* name;
    void (*write)(NetMsg*);
  };
  // The count has to be checked in two places: when an index is read, and whenever a run moves on
  // to the next slot without an index. The second case starts at a valid slot 4 and only then runs
  // past the end.
  const Case cases[] = {
      {"index 6 of 6", [](NetMsg* m) { MSG_WriteBit1(m); MSG_WriteBits(m, 6, 3); }},
      {"a run past the last slot",
       [](NetMsg* m) {
         MSG_WriteBit1(m);
         MSG_WriteBits(m, 4, 3);  // slot 4: a string of 0 bits
         MSG_WriteBit1(m);        // slot 5: 12 bits, 4 as a field and a whole byte
         MSG_WriteBits(m, 0, 4);
         MSG_WriteByte(m, 0);
         MSG_WriteBit1(m);        // slot 6
       }},
  };
  for (const Case& c : cases) {
    Wire w;
    c.write(&w.msg);
    // Gives the reader 64 more bits, so the overflow flag comes from the refused slot and not from
    // the end of the data.
    for (int i = 0; i < 4; i++) MSG_WriteBits(&w.msg, 0, 16);  // never read
    OmnvarSlot from[kCount] = {}, out[kCount];
    NetMsg r = w.Reader();
    MSG_ReadDeltaOmnvars(&r, 1000, kCount, kBits, from, out, kFirst);
    EXPECT_TRUE(r.overflowed) << c.name;
    EXPECT_EQ(r.cursize, r.readcount) << c.name;
  }
}

}  // namespace

namespace {

TEST(MsgObjectiveCopies, RoundTripAndCostOneBitEachWhenUnchanged) {
  auto from = NewState();
  auto to = NewState();
  std::memcpy(static_cast<void*>(to.get()), from.get(), sizeof(PlayerState));
  to->subRecords[2].type = 3;
  to->subRecords[2].origin[0] = 640.0f;
  to->subRecords[2].entityNum = 12;
  // The old state holds 0 here, so the reader keeps 0 although the writer's state says 77.
  to->subRecords[2].visibilityValue = 77;  // never travels
  SnapshotWriteContext ctx = {};
  Wire w;
  MSG_WriteDeltaPlayerstate(&ctx, &w.msg, 1000, from.get(), to.get());
  Wire same;
  MSG_WriteDeltaPlayerstate(&ctx, &same.msg, 1000, from.get(), from.get());
  // 36 type words of 3 bits and 35 unchanged records of one bit, and record 2: changed, lc 4
  // in 3 bits, a unary step and origin x (640 units: the 16-bit form), a step of 4 and the
  // entity number (flag, 3 bits and a byte).
  int record2 = 1 + 3 + 1 + 17 + 4 + (1 + 3 + 8);
  EXPECT_EQ(w.Bits() - same.Bits(), 36 * 3 + 35 + record2);
  Reader r;
  r.Read(w, from.get());
  EXPECT_FALSE(r.msg.overflowed);
  EXPECT_EQ(r.out->subRecords[2].type, 3u);
  EXPECT_EQ(r.out->subRecords[2].origin[0], 640.0f);
  EXPECT_EQ(r.out->subRecords[2].entityNum, 12);
  EXPECT_EQ(r.out->subRecords[2].visibilityValue, 0u);
}

// ---------------------------------------------------------------------------------------
// Round trip: random player states against random bases in every mode.

void RandomHudList(Rng& rng, const HudElem* from, HudElem* to, int capacity, int time) {
  const NetFieldTable& t = NetFieldTableList[NETF_TABLE_HUDELEM];
  // The whole list is cleared first, since a type of 0 marks the end of the elements in use.
  std::memset(to, 0, sizeof(HudElem) * static_cast<size_t>(capacity));
  int count = static_cast<int>(rng.Below(static_cast<uint32_t>(capacity + 1)));
  // Keys start between 0 and 3 and grow by 1 to 3 per element. They are therefore unique and
  // rising, and small enough that many also occur in the old list.
  uint16_t key = static_cast<uint16_t>(rng.Below(4));
  for (int j = 0; j < count; j++) {
    key = static_cast<uint16_t>(key + 1 + rng.Below(3));
    const HudElem* same = nullptr;
    // Looks for the old element with this key, the same match by key that the delta uses, and
    // stops at the first unused element.
    for (int k = 0; k < capacity && from[k].type; k++) {
      if (from[k].index == key) same = &from[k];
    }
    // An element starts from what the reader will code it against: its old self or the
    // default element (an opaque alpha of 255 only travels from 0, so it cannot be set anew).
    if (same) {
      to[j] = *same;
    } else {
      HudElem_SetDefaults(&to[j]);
      to[j].index = key;
    }
    for (int i = 0; i < t.rowCount; i++) {
      if (rng.Chance(20)) deltatest::SetCanonical(rng, &t.rows[i], &to[j], nullptr, false, time);
    }
    // The random rows may have set the type to 0, which would end the list early and drop the
    // elements after it. Such a type is replaced by one from 1 to 31.
    if (!to[j].type) to[j].type = 1 + rng.Below(31);
  }
}

void RandomSections(Rng& rng, const PlayerState* from, PlayerState* to, bool defaultMode, int clientNum,
                    int percent, int time) {
  // All values here are drawn within what the message can carry: signed 16 bits for the first
  // three counters and 0 to 255 for the fourth. A larger one would be cut on the way, and the
  // states would differ.
  for (int i = 0; i < 4; i++) {
    if (rng.Chance(percent)) to->stats[i] = i < 3 ? static_cast<int16_t>(rng.Next()) : static_cast<int32_t>(rng.Below(256));
  }
  for (int i = 0; i < PS_WEAPON_SLOTS; i++) {
    if (rng.Chance(percent)) {
      PlayerClipRecord& c = to->clipRecords[i];
      c.key.weapon = rng.Next() & 0x7FFFFFFF;
      c.key.alt = static_cast<uint8_t>(rng.Below(2));
      c.clip[0] = static_cast<int32_t>(rng.Below(256));
      // Half the time the second clip is set to its old value, so records with one changed clip
      // occur next to those with two.
      c.clip[1] = rng.Chance(50) ? from->clipRecords[i].clip[1] : static_cast<int32_t>(rng.Below(256));
    }
    if (rng.Chance(percent)) {
      PlayerAmmoRecord& a = to->ammoRecords[i];
      // Draws one of the two key forms: a weapon with alt 0, or no weapon with alt 1 or 2 and
      // second set. Other combinations are not tested.
      if (rng.Chance(70)) {
        a.key = {rng.Next() & 0x7FFFFFFF, 0, static_cast<uint8_t>(rng.Below(2))};
      } else {
        a.key = {0, static_cast<uint8_t>(1 + rng.Below(2)), 1};
      }
      a.count = static_cast<int32_t>(rng.Below(1024));
    }
    if (rng.Chance(percent)) {
      PlayerWeaponRecord& w = to->weaponRecords[i];
      // The emptied slot of default mode, with weapon and record cleared together. The rest of the
      // loop body is skipped, or it would fill the record again.
      if (defaultMode && rng.Chance(15)) {
        to->weapons[i] = 0;
        w = {};
        continue;
      }
      // A weapon of 0 can also come with a record that is not empty, which needs the full form
      // instead of the short one.
      to->weapons[i] = rng.Chance(10) ? 0 : rng.Next() & 0x7FFFFFFF;
      w.hasBeenRaised = static_cast<uint8_t>(rng.Below(2));
      w.dualWield = static_cast<uint8_t>(rng.Below(2));
      w.altMode = static_cast<uint8_t>(rng.Below(2));
      // The rechamber flags are sent in keep mode only. In default mode they have to be 0, or the
      // result could not match.
      w.needsRechamber[0] = defaultMode ? 0 : static_cast<uint8_t>(rng.Below(2));
      w.needsRechamber[1] = defaultMode ? 0 : static_cast<uint8_t>(rng.Below(2));
      w.altReload = static_cast<uint8_t>(rng.Below(2));
      w.zoomLevel = rng.Below(4);
      w.scopeToggle = static_cast<uint8_t>(rng.Below(2));
      w.placedDevice = static_cast<uint8_t>(rng.Below(2));
      if (rng.Chance(50)) {
        // The client's own item is its number plus 1, which has a one-bit form. Otherwise default
        // mode uses 0 only, while keep mode allows any byte.
        w.itemFlag = static_cast<uint8_t>(clientNum + 1);
      } else {
        w.itemFlag = defaultMode ? 0 : static_cast<uint8_t>(rng.Next());
      }
    }
  }
  const NetFieldTable& sub = NetFieldTableList[NETF_TABLE_SUBRECORD];
  for (int i = 0; i < PS_SUB_RECORDS; i++) {
    // Half the chance of the other sections, so that many of the records stay unchanged.
    if (!rng.Chance(percent / 2)) continue;
    to->subRecords[i].type = rng.Below(8);
    for (int k = 0; k < sub.rowCount; k++) {
      if (rng.Chance(50)) deltatest::SetCanonical(rng, &sub.rows[k], &to->subRecords[i], &from->subRecords[i], false, time);
    }
  }
  if (rng.Chance(percent)) {
    RandomHudList(rng, from->hudElems, to->hudElems, PS_HUD_ELEMS, time);
    RandomHudList(rng, from->archivedHudElems, to->archivedHudElems, PS_ARCHIVED_HUD_ELEMS, time);
  }
  for (int i = 0; i < Omnvar_GetPlayerStateCount(); i++) {
    if (!rng.Chance(percent)) continue;
    const OmnvarDef* def = Omnvar_GetDef(Omnvar_GetPlayerStateStartIndex() + i);
    OmnvarSlot& slot = to->omnvars[i];
    // The time of an untimed omnvar does not count as a change, so setting one here would leave a
    // difference that is never sent.
    if (def->flags & OMNVAR_FLAG_TIMED) slot.time = rng.Next();
    // A negative width marks a signed value; its size is the number of bits.
    int bits = def->bits < 0 ? -def->bits : def->bits;
    // Shifting a 32-bit word by 32 is undefined, so the full width gets its mask directly. A width
    // of 0 gives a mask of 0, and the only value left is 0.
    uint32_t mask = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
    switch (def->type) {
      case OMNVAR_TYPE_BOOL: slot.value = rng.Below(2); break;
      case OMNVAR_TYPE_INT:
      case OMNVAR_TYPE_STRING:
        slot.value = rng.Next() & mask;
        // Extends the sign. For 12 bits, 0xF38 ^ 0x800 is 0x738, and subtracting 0x800 gives
        // 0xFFFFFF38, which is -200.
        if (def->bits < 0) slot.value = ((slot.value ^ (1u << (bits - 1))) - (1u << (bits - 1)));
        break;
      default: slot.value = rng.Next(); break;
    }
  }
}

TEST(MsgPlayerStateRoundTrip, RandomStatesAgainstRandomBasesReadBackIdentical) {
  deltatest::InstallOmnvars();
  deltatest::InstallAnimClasses();
  const float base[3] = {-50.0f, 300.0f, 8.0f};
  // The bases set here and the one in each context below hold the same vector, so origins are
  // restored with the offset they were coded with.
  MSG_SetClientOriginBase(base);
  MSG_SetServerOriginBase(base);
  const NetFieldTable& t = NetFieldTableList[NETF_TABLE_PLAYERSTATE];
  Rng rng(105);
  auto from = NewState();
  auto to = NewState();
  // One reader serves all iterations. Its output still holds the previous state, so a byte that
  // the delta reader leaves unset shows up as a difference.
  Reader r;
  for (int iter = 0; iter < 2000; iter++) {
    int time = 1000 + static_cast<int>(rng.Below(50000));
    // Without an old state, from stays at the defaults and both sides are passed null. The new
    // state is still built from it, because the defaults are what null is coded against.
    bool hasOld = !rng.Chance(15);
    std::memcpy(static_cast<void*>(from.get()), MSG_DefaultPlayerState(), sizeof(PlayerState));
    if (hasOld) {
      for (int i = 0; i < t.rowCount; i++) {
        if (rng.Chance(60)) deltatest::SetCanonical(rng, &t.rows[i], from.get(), nullptr, false, time);
      }
      // Built as in keep mode, since the old state may hold values that default mode would not
      // carry.
      RandomSections(rng, MSG_DefaultPlayerState(), from.get(), false, 0, 40, time);
    }
    SnapshotWriteContext ctx = {};
    std::memcpy(ctx.originBase, base, sizeof(base));
    ctx.archiveMode = rng.Chance(20);
    std::memcpy(static_cast<void*>(to.get()), from.get(), sizeof(PlayerState));
    // Default mode is tried only outside archive mode.
    bool defaultMode = !ctx.archiveMode && rng.Chance(40);
    ctx.clientNum = static_cast<uint8_t>(rng.Below(MSG_MAX_CLIENTS));
    for (int i = 0; i < t.rowCount; i++) {
      const NetField* f = &t.rows[i];
      // Some rows are set to exactly their default, so that default mode leaves them out and the
      // reader has to restore them.
      if (defaultMode && (f->flags & NETF_DEFAULT_MASK) && rng.Chance(30)) {
        // The default as a raw word, chosen by the flags of the row: 2047, the bits of 1.0f, the
        // client's own number or 0.
        uint32_t def = (f->flags & NETF_DEFAULT_NONE) ? 2047u
                       : (f->flags & NETF_DEFAULT_ONE) ? 0x3F800000u
                       : (f->flags & NETF_DEFAULT_CLIENT) ? ctx.clientNum
                                                          : 0u;
        deltatest::SetRaw(to.get(), f, def);
      } else if (rng.Chance(20)) {
        // Outside archive mode predicted rows are coded against 0, so their values must be
        // prepared without the old state too.
        bool zeroOld = (f->flags & NETF_PREDICTED) && !ctx.archiveMode;
        deltatest::SetCanonical(rng, f, to.get(), zeroOld ? nullptr : from.get(), false, time);
      }
    }
    // The client steers its own view angles; here something else does, so they travel.
    switch (rng.Below(4)) {
      case 0: to->pm_type = 1; break;
      case 1: to->pm_type = 6; break;
      case 2: to->linkFlags |= 4; break;
      default: to->usedEntityNum = static_cast<int16_t>(116 + rng.Below(1900)); break;
    }
    EntityState own = {};
    if (defaultMode) {
      to->clientNum = static_cast<int8_t>(ctx.clientNum);
      // A commandTime of 0 would rule default mode out, and values prepared for it would then be
      // sent in keep mode.
      if (to->commandTime == 0) to->commandTime = 1;
      own.typeData[7] = static_cast<uint32_t>(to->commandTime);
      ctx.allowDefaultMode = true;
      ctx.playerEntity = &own;
    }
    RandomSections(rng, from.get(), to.get(), defaultMode, ctx.clientNum, 20, time);
    if (rng.Chance(25)) {
      // The client predicted this state: the predicted members stay as they were.
      ctx.allowPredictionShortcut = true;
      ctx.predictedCommandTime = to->commandTime;
      std::memcpy(ctx.predictedOrigin, to->origin, sizeof(to->origin));
      // Puts rows 12 to 19 back to their old values. If the shortcut is taken they are not sent
      // and the reader keeps its old ones, so only equal values can match afterwards.
      for (int i = 12; i <= 19; i++) MSG_CopyField(t.rows, from.get(), to.get(), i);
      // Read after the rows were put back, so the prediction equals the origin that is written and
      // the offset is 0.
      std::memcpy(ctx.predictedOrigin, to->origin, sizeof(to->origin));
    }
    // A larger buffer than in the other tests, because one state can change rows, all sections,
    // both HUD lists and the omnvars at once.
    Wire w(1 << 17);
    MSG_WriteDeltaPlayerstate(&ctx, &w.msg, time, hasOld ? from.get() : nullptr, to.get());
    ASSERT_FALSE(w.msg.overflowed) << iter;
    // Must equal the number in the writer's context, or in default mode the row of the client
    // number would be restored to another client's.
    r.client.clientNum = ctx.clientNum;
    r.msg = w.Reader();
    MSG_ReadDeltaPlayerstate(&r.client, &r.msg, time, hasOld ? from.get() : nullptr, r.out.get(), !ctx.archiveMode);
    ASSERT_FALSE(r.msg.overflowed) << iter;
    // Rows are compared first because a failure here can name the row and the mode. The byte
    // comparison below then covers the sections and whatever no row describes.
    for (int i = 0; i < t.rowCount; i++) {
      ASSERT_EQ(deltatest::Raw(r.out.get(), &t.rows[i]), deltatest::Raw(to.get(), &t.rows[i]))
          << "iteration " << iter << " row " << i << " " << t.rows[i].name << (defaultMode ? " default mode" : "")
          << (ctx.archiveMode ? " archive" : "");
    }
    const uint8_t* a = reinterpret_cast<const uint8_t*>(r.out.get());
    const uint8_t* b = reinterpret_cast<const uint8_t*>(to.get());
    size_t at = 0;
    while (at < sizeof(PlayerState) && a[at] == b[at]) at++;
    ASSERT_EQ(at, sizeof(PlayerState)) << "iteration " << iter << ": first difference at byte " << at;
  }
  // Returns all the global settings to their empty state for the tests that follow.
  MSG_SetClientOriginBase(nullptr);
  MSG_SetServerOriginBase(nullptr);
  deltatest::RemoveAnimClasses();
  deltatest::RemoveOmnvars();
}

}  // namespace
