// User commands: each command coded against the one before it, every value mixed with the
// connection's key, and an end marker that tells a command read with the wrong key or from a
// damaged packet.

#include <cstring>

#include "net/msg_delta.h"
#include "net/msg_delta_local.h"

// Codes a UserCmd into a NetMsg as differences from an earlier command, decodes it again, and can
// fill a command from a PlayerState. Nothing in the message names a field, so writer and reader
// must visit the same fields in the same order, with the same key and the same earlier command.
// After time, stream data and doubleTap, one or two form bits pick a short, a moves or a full
// form, and a three-bit marker ends it. The time goes first because the second key, k2, is derived
// from it.
constexpr uint32_t CMD_BUTTON_MELEE_CHARGE = 0x4;
constexpr uint32_t CMD_BUTTON_PRONE = 0x100;
constexpr uint32_t CMD_BUTTON_CROUCH = 0x200;
constexpr uint32_t CMD_BUTTON_ADS = 0x800;
constexpr uint32_t CMD_BUTTON_LOCATION = 0x10000;
constexpr uint32_t CMD_BUTTON_REMOTE = 0x100000;
constexpr uint32_t CMD_BUTTONS_INVALID = 0x40000000;  // and above
constexpr uint32_t CMD_MARKER_SHORT = 7;
constexpr uint32_t CMD_MARKER_MOVE = 2;
constexpr uint32_t CMD_MARKER_FULL = 5;
constexpr int CMD_STREAM_WORDS = 4;

// k runs from 0 to 3, low half first: k = 3 picks element 1 shifted by 32, its upper half.
static uint32_t MSG_StreamWord(const UserCmd* cmd, int k) {
  return static_cast<uint32_t>(cmd->streamSlotMasks[k >> 1] >> (32 * (k & 1)));
}

static void MSG_SetStreamWord(UserCmd* cmd, int k, uint32_t v) {
  uint64_t& q = cmd->streamSlotMasks[k >> 1];
  int shift = 32 * (k & 1);
  // Both operands are widened to 64 bits before the shift, since shifting a 32-bit value by 32 is
  // undefined. The other half of the element is kept.
  q = (q & ~(uint64_t{0xFFFFFFFF} << shift)) | (uint64_t{v} << shift);
}

// Compares just the 16 bits that are sent, so 0x10005 and 5 count as equal.
static bool MSG_AngleChanged(const UserCmd* from, const UserCmd* to, int i) {
  return ((from->angles[i] ^ to->angles[i]) & 0xFFFF) != 0;
}

// A flag bit, then the value mixed with the key, when the value changed.
static void MSG_WriteKeyedShort(NetMsg* msg, bool changed, uint32_t v, uint32_t key) {
  MSG_WriteBit(msg, changed);
  if (changed) MSG_WriteShort(msg, static_cast<int>((v ^ key) & 0xFFFF));
}

static void MSG_WriteKeyedByte(NetMsg* msg, bool changed, uint32_t v, uint32_t key) {
  MSG_WriteBit(msg, changed);
  if (changed) MSG_WriteByte(msg, static_cast<int>((v ^ key) & 0xFF));
}

static void MSG_WriteKeyedBits(NetMsg* msg, bool changed, uint32_t v, uint32_t key, int bits) {
  MSG_WriteBit(msg, changed);
  if (changed) MSG_WriteBits(msg, v ^ key, bits);
}

static void MSG_ReadKeyedAngle(NetMsg* msg, int32_t* angle, uint32_t key) {
  // A clear flag leaves the angle copied from the earlier command. A decoded angle lies in 0 to
  // 65535, with no sign.
  if (MSG_ReadBit(msg) == 1) *angle = static_cast<int32_t>((static_cast<uint32_t>(MSG_ReadShort(msg)) ^ key) & 0xFFFF);
}

template <typename T>
static void MSG_ReadKeyedByte(NetMsg* msg, T* value, uint32_t key) {
  // The cast follows the mask, so with a signed 8-bit T a decoded 0xFF becomes -1 again.
  if (MSG_ReadBit(msg) == 1) *value = static_cast<T>((static_cast<uint32_t>(MSG_ReadByte(msg)) ^ key) & 0xFF);
}

// The key is a parameter because the moves form passes k2 while the full form passes the plain
// key; MSG_ReadMoves must be given the same one.
static void MSG_WriteMoves(NetMsg* msg, const UserCmd* from, const UserCmd* to, uint32_t key) {
  MSG_WriteKeyedShort(msg, MSG_AngleChanged(from, to, 0), static_cast<uint32_t>(to->angles[0]), key);
  MSG_WriteKeyedShort(msg, MSG_AngleChanged(from, to, 1), static_cast<uint32_t>(to->angles[1]), key);
  MSG_WriteKeyedByte(msg, from->forwardmove != to->forwardmove, static_cast<uint8_t>(to->forwardmove), key);
  MSG_WriteKeyedByte(msg, from->rightmove != to->rightmove, static_cast<uint8_t>(to->rightmove), key);
}

static void MSG_ReadMoves(NetMsg* msg, UserCmd* to, uint32_t key) {
  MSG_ReadKeyedAngle(msg, &to->angles[0], key);
  MSG_ReadKeyedAngle(msg, &to->angles[1], key);
  MSG_ReadKeyedByte(msg, &to->forwardmove, key);
  MSG_ReadKeyedByte(msg, &to->rightmove, key);
}

void MSG_WriteDeltaUsercmdKey(NetMsg* msg, uint32_t key, const UserCmd* from, const UserCmd* to) {
  // Unsigned subtraction makes a backward step huge: 1000 to 1050 gives 50 and fits the byte,
  // while 1000 to 990 gives 0xFFFFFFF6 and takes the 32-bit path.
  uint32_t timeStep = static_cast<uint32_t>(to->serverTime) - static_cast<uint32_t>(from->serverTime);
  if (timeStep < 256) {
    MSG_WriteBit1(msg);
    MSG_WriteByte(msg, static_cast<int>(timeStep));
  } else {
    MSG_WriteBit0(msg);
    MSG_WriteBits(msg, static_cast<uint32_t>(to->serverTime), 32);
  }

  bool streamChanged = from->streamState != to->streamState;
  for (int k = 0; k < CMD_STREAM_WORDS; k++) streamChanged = streamChanged || MSG_StreamWord(from, k) != MSG_StreamWord(to, k);
  MSG_WriteBit(msg, streamChanged);
  if (streamChanged) {
    // The words can change while streamState does not, so it has its own flag. All four words
    // follow in either case, and an unchanged one is sent as zero.
    MSG_WriteBit(msg, from->streamState != to->streamState);
    if (from->streamState != to->streamState) MSG_WriteShort(msg, to->streamState);
    for (int k = 0; k < CMD_STREAM_WORDS; k++) MSG_WriteBits(msg, MSG_StreamWord(from, k) ^ MSG_StreamWord(to, k), 32);
  }

  MSG_WriteKeyedBits(msg, from->doubleTap != to->doubleTap, to->doubleTap, key, 3);

  uint32_t key0 = key & 1;
  // The location and remote-control bytes travel only in the full form: while their button
  // is held, a change of them alone must take that form too, or it would never arrive.
  bool sameButtonFields =
      (!(to->buttons & CMD_BUTTON_LOCATION) ||
       (from->locationX == to->locationX && from->locationY == to->locationY && from->locationYaw == to->locationYaw)) &&
      (!(to->buttons & CMD_BUTTON_REMOTE) ||
       std::memcmp(from->remoteControl, to->remoteControl, sizeof(to->remoteControl)) == 0);
  // Button bit 0 is masked out here because the moves form carries it; sameMoves checks it
  // instead.
  bool sameRest = ((from->buttons ^ to->buttons) & ~1u) == 0 && from->weapon == to->weapon &&
                  from->offHandWeapon == to->offHandWeapon && !MSG_AngleChanged(from, to, 2) &&
                  from->meleeChargeEnt == to->meleeChargeEnt && from->meleeChargeDist == to->meleeChargeDist &&
                  sameButtonFields;
  bool sameMoves = !MSG_AngleChanged(from, to, 0) && !MSG_AngleChanged(from, to, 1) &&
                   ((from->buttons ^ to->buttons) & 1) == 0 && from->forwardmove == to->forwardmove &&
                   from->rightmove == to->rightmove;
  uint32_t k2 = key ^ static_cast<uint32_t>(to->serverTime);
  // The form bits depend on the key's lowest bit. With an odd key, short is 1, moves is 0 then 1,
  // and full is 0 then 0; an even key inverts them all.
  if (sameRest && sameMoves) {
    MSG_WriteBit(msg, key0);
    MSG_WriteBits(msg, CMD_MARKER_SHORT, 3);
    return;
  }
  if (sameRest) {
    MSG_WriteBit(msg, key0 ^ 1);
    MSG_WriteBit(msg, key0);
    MSG_WriteBit(msg, (to->buttons ^ k2) & 1);
    MSG_WriteMoves(msg, from, to, k2);
    MSG_WriteBits(msg, CMD_MARKER_MOVE, 3);
    return;
  }
  MSG_WriteBit(msg, key0 ^ 1);
  MSG_WriteBit(msg, key0 ^ 1);
  MSG_WriteBit(msg, (to->buttons ^ key) & 1);
  MSG_WriteMoves(msg, from, to, key);
  MSG_WriteKeyedShort(msg, MSG_AngleChanged(from, to, 2), static_cast<uint32_t>(to->angles[2]), k2);
  // Bit 0 has already gone out, so the rest is shifted down: crouch, 0x200, is sent as 0x100
  // before mixing. The 29 bits cover button bits 1 to 29.
  MSG_WriteKeyedBits(msg, (from->buttons >> 1) != (to->buttons >> 1), to->buttons >> 1, k2, 29);
  MSG_WriteKeyedBits(msg, from->weapon != to->weapon, to->weapon, k2, 31);
  MSG_WriteKeyedBits(msg, from->offHandWeapon != to->offHandWeapon, to->offHandWeapon, k2, 31);
  // These optional groups depend on the new buttons, which the reader must have decoded by now to
  // know whether they are present. Without the button nothing is sent and the reader keeps the
  // earlier values.
  if (to->buttons & CMD_BUTTON_LOCATION) {
    MSG_WriteKeyedByte(msg, from->locationX != to->locationX, static_cast<uint8_t>(to->locationX), k2);
    MSG_WriteKeyedByte(msg, from->locationY != to->locationY, static_cast<uint8_t>(to->locationY), k2);
    MSG_WriteKeyedByte(msg, from->locationYaw != to->locationYaw, to->locationYaw, k2);
  }
  if (to->buttons & CMD_BUTTON_REMOTE) {
    for (int i = 0; i < 5; i++) {
      MSG_WriteKeyedByte(msg, from->remoteControl[i] != to->remoteControl[i], to->remoteControl[i], k2);
    }
  }
  if (to->buttons & CMD_BUTTON_MELEE_CHARGE) {
    MSG_WriteKeyedBits(msg, from->meleeChargeEnt != to->meleeChargeEnt, to->meleeChargeEnt, k2, 11);
    MSG_WriteKeyedBits(msg, from->meleeChargeDist != to->meleeChargeDist, to->meleeChargeDist, k2, 8);
  }
  MSG_WriteBits(msg, CMD_MARKER_FULL, 3);
}

// Starts from a copy of the earlier command, so fields not sent keep their values. On false, the
// output may already hold wrongly decoded fields, so the caller must not use it.
bool MSG_ReadDeltaUsercmdKey(NetMsg* msg, uint32_t key, const UserCmd* from, UserCmd* to) {
  *to = *from;
  if (MSG_ReadBit(msg) == 1) {
    to->serverTime = static_cast<int32_t>(static_cast<uint32_t>(from->serverTime) + (static_cast<uint32_t>(MSG_ReadByte(msg)) & 0xFF));
  } else {
    to->serverTime = static_cast<int32_t>(MSG_ReadBits(msg, 32));
  }
  if (MSG_ReadBit(msg) == 1) {
    if (MSG_ReadBit(msg) == 1) to->streamState = static_cast<uint16_t>(MSG_ReadShort(msg));
    for (int k = 0; k < CMD_STREAM_WORDS; k++) MSG_SetStreamWord(to, k, MSG_StreamWord(from, k) ^ MSG_ReadBits(msg, 32));
  }
  if (MSG_ReadBit(msg) == 1) to->doubleTap = static_cast<uint8_t>((MSG_ReadBits(msg, 3) ^ key) & 7);

  int key0 = static_cast<int>(key & 1);
  // Must come after serverTime is decoded, or it would not match the writer's k2.
  uint32_t k2 = key ^ static_cast<uint32_t>(to->serverTime);
  uint32_t marker;
  uint32_t expected;
  // The second form bit is read only when the first differs from key0, as the short form has just
  // one.
  if (MSG_ReadBit(msg) == key0) {
    expected = CMD_MARKER_SHORT;
  } else if (MSG_ReadBit(msg) == key0) {
    expected = CMD_MARKER_MOVE;
    to->buttons = (from->buttons & ~1u) | ((static_cast<uint32_t>(MSG_ReadBit(msg)) ^ k2) & 1);
    MSG_ReadMoves(msg, to, k2);
  } else {
    expected = CMD_MARKER_FULL;
    // Held aside until the other buttons are known: a decoded 0x100 with bit0 set gives 0x201.
    uint32_t bit0 = (static_cast<uint32_t>(MSG_ReadBit(msg)) ^ key) & 1;
    MSG_ReadMoves(msg, to, key);
    MSG_ReadKeyedAngle(msg, &to->angles[2], k2);
    uint32_t buttons = (from->buttons & ~1u) | bit0;
    if (MSG_ReadBit(msg) == 1) buttons = (((MSG_ReadBits(msg, 29) ^ k2) & 0x1FFFFFFF) << 1) | bit0;
    to->buttons = buttons >= CMD_BUTTONS_INVALID ? from->buttons : buttons;
    if (MSG_ReadBit(msg) == 1) to->weapon = (MSG_ReadBits(msg, 31) ^ k2) & 0x7FFFFFFF;
    if (MSG_ReadBit(msg) == 1) to->offHandWeapon = (MSG_ReadBits(msg, 31) ^ k2) & 0x7FFFFFFF;
    // Applies even when the flag was clear, so a value carried over is also cut to 16 bits.
    to->offHandWeapon &= 0xFFFF;
    if (to->buttons & CMD_BUTTON_LOCATION) {
      MSG_ReadKeyedByte(msg, &to->locationX, k2);
      MSG_ReadKeyedByte(msg, &to->locationY, k2);
      MSG_ReadKeyedByte(msg, &to->locationYaw, k2);
    }
    if (to->buttons & CMD_BUTTON_REMOTE) {
      for (int i = 0; i < 5; i++) MSG_ReadKeyedByte(msg, &to->remoteControl[i], k2);
    }
    if (to->buttons & CMD_BUTTON_MELEE_CHARGE) {
      if (MSG_ReadBit(msg) == 1) to->meleeChargeEnt = static_cast<uint16_t>((MSG_ReadBits(msg, 11) ^ k2) & 0x7FF);
      if (MSG_ReadBit(msg) == 1) to->meleeChargeDist = static_cast<uint8_t>((MSG_ReadBits(msg, 8) ^ k2) & 0xFF);
    }
  }
  marker = MSG_ReadBits(msg, 3) & 7;
  // Overflow is tested separately because the marker bits could match by chance.
  return marker == expected && !msg->overflowed;
}

void MSG_UserCmdFromPlayerState(const PlayerState* ps, UserCmd* cmd) {
  // The zero fill matters because buttons are built with OR below, and fields not set here, such
  // as serverTime and the third angle, stay zero.
  std::memset(cmd, 0, sizeof(*cmd));
  cmd->weapon = ps->weapon;
  cmd->offHandWeapon = ps->offHandWeapon;
  cmd->meleeChargeEnt = static_cast<uint16_t>(ps->meleeChargeEnt);
  for (int i = 0; i < 2; i++) {
    // The 16-bit cast wraps the difference into 0 to 65535, the range the reader produces.
    cmd->angles[i] = static_cast<uint16_t>(MSG_Angle16Units(ps->viewAngles[i] - ps->deltaAngles[i]));
  }
  // Without this status bit no stance or ADS button is set. Prone wins when both stance flags are
  // present.
  if (ps->statusFlags & 0x8000) {
    if (ps->eFlags & 0x8) {
      cmd->buttons |= CMD_BUTTON_PRONE;
    } else if (ps->eFlags & 0x4) {
      cmd->buttons |= CMD_BUTTON_CROUCH;
    }
    if (ps->adsFraction != 0.0f) cmd->buttons |= CMD_BUTTON_ADS;
  }
}
