// User commands: the three forms and their costs, key mixing, the end marker and the base
// command built from a player state.

#include <gtest/gtest.h>

#include <cstring>

#include "msg_delta_support.h"
#include "net/msg_delta.h"

namespace {

using deltatest::Rng;
using deltatest::Wire;

constexpr uint32_t kKey = 0x5A3C96F1;

// The 2047 in meleeChargeEnt is deliberately not zero, so a test can tell a member kept from the
// base command from one that was merely cleared.
UserCmd Cmd(int time) {
  UserCmd c = {};
  c.serverTime = time;
  c.weapon = 0x100;
  c.meleeChargeEnt = 2047;
  return c;
}

// Each call takes a fresh reader from the start of w, so one message can be read repeatedly. The
// from passed here must equal the base the writer used, since unsent members are filled from it.
bool ReadBack(const Wire& w, uint32_t key, const UserCmd& from, UserCmd* out) {
  NetMsg r = w.Reader();
  return MSG_ReadDeltaUsercmdKey(&r, key, &from, out);
}

TEST(MsgUserCmd, FormsCostWhatChanged) {
  struct Case {
    const char* name;
    void (*change)(UserCmd*);
    int bits;
  };
  // Each sum lists the parts in the order they are written. Turning the view is 9 for time, 1
  // stream, 1 double tap, 2 form bits, 1 for button bit 0, 1 for the unchanged pitch, 17 for the
  // turned angle, 2 for the unmoved axes and 3 for the marker, 37 in all. Roll appears only in the
  // full form, which a weapon change brings on.
  const Case cases[] = {
      // time step (1 + 8), stream block, double tap, the form bit and the marker
      {"time only", [](UserCmd*) {}, 9 + 1 + 1 + 1 + 3},
      // two form bits, button bit 0, each turned angle 17, unchanged angles and moves 1 each
      {"turning the view", [](UserCmd* c) { c->angles[1] = 1200; }, 9 + 1 + 1 + 2 + 1 + 1 + 17 + 2 + 3},
      {"attack and moving", [](UserCmd* c) { c->buttons |= 1; c->forwardmove = 127; }, 9 + 1 + 1 + 2 + 1 + 2 + 9 + 1 + 3},
      // full form: as above, then roll, buttons, weapon, offhand flags: weapon 32
      {"changing weapon", [](UserCmd* c) { c->weapon = 0x101; }, 9 + 1 + 1 + 2 + 1 + 4 + 1 + 1 + 32 + 1 + 3},
      {"double tap", [](UserCmd* c) { c->doubleTap = 3; }, 9 + 1 + 4 + 1 + 3},
      {"stream state", [](UserCmd* c) { c->streamState = 9; }, 9 + (1 + 17 + 128) + 1 + 1 + 3},
  };
  for (const Case& c : cases) {
    UserCmd from = Cmd(1000);
    UserCmd to = from;
    to.serverTime = 1016;
    c.change(&to);
    Wire w;
    MSG_WriteDeltaUsercmdKey(&w.msg, kKey, &from, &to);
    EXPECT_EQ(w.Bits(), c.bits) << c.name;
    UserCmd out;
    EXPECT_TRUE(ReadBack(w, kKey, from, &out)) << c.name;
    // The record is compared whole and out starts uninitialised, so a member the reader forgets to
    // fill shows up as a mismatch.
    EXPECT_EQ(std::memcmp(&out, &to, sizeof(out)), 0) << c.name;
  }
}

TEST(MsgUserCmd, ALongTimeStepSendsTheWholeTime) {
  // The step of 256 is the smallest that eight bits cannot hold, so one flag bit and the full
  // 32-bit time are sent, 33 bits instead of 9.
  UserCmd from = Cmd(1000), to = Cmd(1256);
  Wire w;
  MSG_WriteDeltaUsercmdKey(&w.msg, kKey, &from, &to);
  EXPECT_EQ(w.Bits(), 33 + 1 + 1 + 1 + 3);
  UserCmd out;
  EXPECT_TRUE(ReadBack(w, kKey, from, &out));
  EXPECT_EQ(out.serverTime, 1256);
}

// Values travel mixed with the key: the same command under another key gives other bytes.
TEST(MsgUserCmd, ValuesTravelMixedWithTheKey) {
  UserCmd from = Cmd(1000), to = Cmd(1016);
  to.weapon = 0x2345;
  to.angles[0] = 300;
  Wire a, b;
  MSG_WriteDeltaUsercmdKey(&a.msg, kKey, &from, &to);
  // Only the upper half of the key differs, so the low bits that steer the choice of form agree
  // and both messages have the same length. The length assertion must come first because memcmp
  // uses a's size for both buffers.
  MSG_WriteDeltaUsercmdKey(&b.msg, kKey ^ 0xFFFF0000, &from, &to);
  ASSERT_EQ(a.msg.cursize, b.msg.cursize);
  EXPECT_NE(std::memcmp(a.buffer.data(), b.buffer.data(), static_cast<size_t>(a.msg.cursize)), 0);
}

// A reader whose key differs in bit 0 takes the wrong form and fails the marker test.
TEST(MsgUserCmd, AWrongKeyFailsTheMarkerAlmostAlways) {
  Rng rng(3);
  int accepted = 0;
  for (int i = 0; i < 200; i++) {
    // Steps from 0 to 299 cover both the short and the whole time coding.
    UserCmd from = Cmd(1000), to = Cmd(1000 + static_cast<int>(rng.Below(300)));
    to.angles[1] = static_cast<int32_t>(rng.Below(65536));
    if (rng.Chance(50)) to.weapon = rng.Next() & 0x7FFFFFFF;
    Wire w;
    MSG_WriteDeltaUsercmdKey(&w.msg, kKey, &from, &to);
    UserCmd out;
    if (ReadBack(w, kKey ^ 1, from, &out)) accepted++;
  }
  // A three-bit marker matches by pure chance about once in eight, or 25 times in 200, so the
  // limit of 40 leaves room for luck. The seed is fixed, which makes the count repeatable.
  EXPECT_LT(accepted, 40);
}

// An out-of-range button word does not refuse the command: the read still succeeds and only the
// buttons fall back to the base. Bit 0, which did change, is lost with the rest of the word.
TEST(MsgUserCmd, InvalidDecodedButtonsKeepThePreviousOnes) {
  UserCmd from = Cmd(1000);
  from.buttons = 0x40000000;  // already beyond the valid buttons
  UserCmd to = from;
  to.serverTime = 1016;
  to.buttons = 0x40000001;
  to.weapon = 0x222;  // the full form
  Wire w;
  MSG_WriteDeltaUsercmdKey(&w.msg, kKey, &from, &to);
  UserCmd out;
  EXPECT_TRUE(ReadBack(w, kKey, from, &out));
  EXPECT_EQ(out.buttons, 0x40000000u);
}

TEST(MsgUserCmd, FieldsBehindButtonsTravelOnlyWithTheirButton) {
  UserCmd from = Cmd(1000);
  UserCmd to = from;
  to.serverTime = 1016;
  // These bits open the melee, location and remote control members in that order.
  to.buttons = 0x4 | 0x10000 | 0x100000;
  to.meleeChargeEnt = 33;
  to.meleeChargeDist = 40;
  to.locationX = -5;
  to.locationY = 100;
  to.locationYaw = 200;
  for (int i = 0; i < 5; i++) to.remoteControl[i] = static_cast<uint8_t>(i * 50);
  to.offHandWeapon = 0x1234;
  Wire w;
  MSG_WriteDeltaUsercmdKey(&w.msg, kKey, &from, &to);
  UserCmd out;
  EXPECT_TRUE(ReadBack(w, kKey, from, &out));
  EXPECT_EQ(std::memcmp(&out, &to, sizeof(out)), 0);

  // The same member values with no buttons held: the melee, location and steering members come
  // back as the base had them, while offHandWeapon depends on no button and still arrives.
  UserCmd without = to;
  without.buttons = 0;
  Wire w2;
  MSG_WriteDeltaUsercmdKey(&w2.msg, kKey, &from, &without);
  EXPECT_TRUE(ReadBack(w2, kKey, from, &out));
  EXPECT_EQ(out.meleeChargeEnt, 2047);
  EXPECT_EQ(out.locationX, 0);
  EXPECT_EQ(out.remoteControl[4], 0);
  EXPECT_EQ(out.offHandWeapon, 0x1234u);
}

// Held buttons: steering bytes and map picks that change alone still arrive.
TEST(MsgUserCmd, ButtonFieldsThatChangeAloneArrive) {
  struct Case {
    const char* name;
    uint32_t button;
    void (*change)(UserCmd*);
  };
  const Case cases[] = {
      {"remote control", 0x100000, [](UserCmd* c) { c->remoteControl[2] = 99; }},
      {"location", 0x10000, [](UserCmd* c) { c->locationYaw = 12; }},
  };
  for (const Case& c : cases) {
    UserCmd from = Cmd(1000);
    // The button is held in both commands, so the button word does not differ and the writer has
    // to notice the changed member by itself.
    from.buttons = c.button;
    UserCmd to = from;
    to.serverTime = 1016;
    c.change(&to);
    Wire w;
    MSG_WriteDeltaUsercmdKey(&w.msg, kKey, &from, &to);
    UserCmd out;
    EXPECT_TRUE(ReadBack(w, kKey, from, &out)) << c.name;
    EXPECT_EQ(std::memcmp(&out, &to, sizeof(out)), 0) << c.name;
  }
}

TEST(MsgUserCmd, ReaderKeepsTheLowSixteenBitsOfTheOffhand) {
  UserCmd from = Cmd(1000);
  UserCmd to = from;
  to.serverTime = 1010;
  // 0x7ABC1234 loses its upper half on the way and comes back as 0x1234, so senders cannot rely on
  // higher bits.
  to.offHandWeapon = 0x7ABC1234;
  Wire w;
  MSG_WriteDeltaUsercmdKey(&w.msg, kKey, &from, &to);
  UserCmd out;
  EXPECT_TRUE(ReadBack(w, kKey, from, &out));
  EXPECT_EQ(out.offHandWeapon, 0x1234u);
}

TEST(MsgUserCmd, ATruncatedCommandIsRefused) {
  UserCmd from = Cmd(1000), to = Cmd(1016);
  to.weapon = 0x333;
  Wire w;
  MSG_WriteDeltaUsercmdKey(&w.msg, kKey, &from, &to);
  NetMsg r = w.Reader();
  // Only the reader's copy of the length shrinks; the bytes stay in w, and the refusal comes from
  // the length alone.
  r.cursize -= 2;
  UserCmd out;
  EXPECT_FALSE(MSG_ReadDeltaUsercmdKey(&r, kKey, &from, &out));
}

// Random chains of commands, each coded against the one before, as a packet carries them.
TEST(MsgUserCmd, RandomChainsRoundTrip) {
  Rng rng(59);
  for (int chain = 0; chain < 200; chain++) {
    uint32_t key = rng.Next();
    UserCmd cmds[33];
    cmds[0] = Cmd(static_cast<int>(rng.Below(1000000)));
    for (int i = 1; i < 33; i++) {
      UserCmd c = cmds[i - 1];
      c.serverTime += rng.Chance(90) ? static_cast<int>(rng.Below(100)) : static_cast<int>(rng.Below(100000));
      // The mask keeps the word within the buttons the reader accepts; a higher bit would make it
      // keep the previous buttons and break the comparison. Flipping bit 0 alone, as the next line
      // does, is a change the short form can carry.
      if (rng.Chance(30)) c.buttons = rng.Next() & 0x3FFFFFFF;
      if (rng.Chance(30)) c.buttons ^= 1;
      for (int k = 0; k < 3; k++) {
        if (rng.Chance(30)) c.angles[k] = static_cast<int32_t>(rng.Below(65536));
      }
      if (rng.Chance(10)) c.weapon = rng.Next() & 0x7FFFFFFF;
      if (rng.Chance(10)) c.offHandWeapon = rng.Below(65536);
      if (rng.Chance(30)) c.forwardmove = static_cast<int8_t>(rng.Range(-127, 127));
      if (rng.Chance(30)) c.rightmove = static_cast<int8_t>(rng.Range(-127, 127));
      if (rng.Chance(10)) c.doubleTap = static_cast<uint8_t>(rng.Below(5));
      // Members behind a button change only together with setting that button. When a later
      // command drops the button, the old values stay in both the command and the reader's base,
      // so the records still match.
      if (rng.Chance(10)) {
        c.buttons |= 0x4;
        c.meleeChargeEnt = static_cast<uint16_t>(rng.Below(2048));
        c.meleeChargeDist = static_cast<uint8_t>(rng.Next());
      }
      if (rng.Chance(10)) {
        c.buttons |= 0x10000;
        c.locationX = static_cast<int8_t>(rng.Next());
        c.locationY = static_cast<int8_t>(rng.Next());
        c.locationYaw = static_cast<uint8_t>(rng.Next());
      }
      if (rng.Chance(10)) {
        c.buttons |= 0x100000;
        for (uint8_t& b : c.remoteControl) b = static_cast<uint8_t>(rng.Next());
      }
      if (rng.Chance(5)) c.streamState = static_cast<uint16_t>(rng.Next());
      if (rng.Chance(5)) c.streamSlotMasks[rng.Below(2)] ^= uint64_t{1} << rng.Below(64);
      cmds[i] = c;
    }
    Wire w;
    // All 32 deltas share one message with nothing between them, so a reader that takes one bit
    // too many or too few also spoils the commands that follow.
    for (int i = 1; i < 33; i++) MSG_WriteDeltaUsercmdKey(&w.msg, key, &cmds[i - 1], &cmds[i]);
    NetMsg r = w.Reader();
    // The reader's base is its own last output, not the writer's copy, just as a real receiver
    // would have it.
    UserCmd prev = cmds[0];
    for (int i = 1; i < 33; i++) {
      UserCmd out;
      ASSERT_TRUE(MSG_ReadDeltaUsercmdKey(&r, key, &prev, &out)) << chain << " " << i;
      for (size_t at = 0; at < sizeof(out); at++) {
        ASSERT_EQ(reinterpret_cast<uint8_t*>(&out)[at], reinterpret_cast<uint8_t*>(&cmds[i])[at]) << chain << " " << i << " byte " << at;
      }
      prev = out;
    }
  }
}

TEST(MsgUserCmd, BaseCommandFromThePlayerState) {
  struct Case {
    const char* name;
    uint32_t status;
    int32_t eFlags;
    float ads;
    uint32_t buttons;
  };
  // Prone wins when both stance bits are set: 0x8 | 0x4 gives 0x100 without 0x200. Aiming adds
  // 0x800 to the stance, so prone and aiming give 0x900. Without status bit 0x8000 no button is
  // derived, whatever the stance and aim.
  const Case cases[] = {
      {"prone", 0x8000, 0x8 | 0x4, 0.0f, 0x100},
      {"crouched", 0x8000, 0x4, 0.0f, 0x200},
      {"aiming while standing", 0x8000, 0, 0.5f, 0x800},
      {"prone and aiming", 0x8000, 0x8, 1.0f, 0x900},
      {"not in the world", 0, 0x8, 1.0f, 0},
  };
  for (const Case& c : cases) {
    PlayerState ps = {};
    ps.weapon = 0x77;
    ps.offHandWeapon = 0x12;
    ps.meleeChargeEnt = 2047;
    ps.viewAngles[0] = 10.0f;
    ps.deltaAngles[0] = 20.0f;   // -10 degrees
    ps.viewAngles[1] = 90.0f;
    ps.statusFlags = c.status;
    ps.eFlags = c.eFlags;
    ps.adsFraction = c.ads;
    UserCmd cmd;
    // The filler makes members that the function leaves unwritten visible, which is what the zero
    // checks below depend on.
    std::memset(&cmd, 0xAB, sizeof(cmd));
    MSG_UserCmdFromPlayerState(&ps, &cmd);
    EXPECT_EQ(cmd.buttons, c.buttons) << c.name;
    EXPECT_EQ(cmd.weapon, 0x77u);
    EXPECT_EQ(cmd.offHandWeapon, 0x12u);
    EXPECT_EQ(cmd.meleeChargeEnt, 2047);
    EXPECT_EQ(cmd.angles[0], 65536 - 1820);  // floor(-10 x 182.04445 + 0.5) in 16 bits
    EXPECT_EQ(cmd.angles[1], 16384);
    EXPECT_EQ(cmd.angles[2], 0);
    EXPECT_EQ(cmd.serverTime, 0);
    EXPECT_EQ(cmd.streamSlotMasks[1], 0u);
  }
}

}  // namespace
