// Ragdoll definitions: the seven console commands that fill them, their settings, and the
// resolution of their bone names into script strings.
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/config/cmd_buffer.h"
#include "core/config/cmd_tokenizer.h"
#include "core/config/dvar.h"
#include "physics/phys_hitloc.h"
#include "physics/ragdoll.h"
#include "physics/ragdoll_local.h"
#include "script/scr_stringlist.h"

// Fills a fixed table of ragdoll definitions from console command words, then turns the bone names
// in them into string ids on demand. Ragdoll_Init registers the settings and commands first and
// then runs a config, whose lines append to the table through the command handlers. Order matters
// within a definition: a bone has to exist before its joint, and a joint before its limits. The
// text stays in the definition while the ids come and go: Ragdoll_ResolveDef makes them and sets
// namesResolved, and shutting down a client releases them and clears that flag.
static_assert(RAGDOLL_HITLOC_COUNT == HITLOC_NUM);

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kPi = 3.1415927f;
constexpr float kMinMass = 1e-6f;

// The position in this list is stored as the bone's shape and compared with the RAGDOLL_SHAPE_
// constants, so the order has to agree with them. Words are matched by prefix, so "brushmodel"
// must stand before "brush", which would otherwise claim it.
const char* const kShapeNames[] = {"n", "box", "brushmodel", "brush", "collmap", "cyl", "cap", "glass"};
const char* const kJointKinds[] = {"none", "hinge", "swivel"};

RagdollDef s_defs[RAGDOLL_MAX_DEFS];
// One bit per local client, set by Ragdoll_InitClient; this is why client numbers are limited to 0
// to 31.
uint32_t s_clientMask;

struct RagdollCommands {
  CmdFunction clear, bone, baseLerp, joint, limit, selfPair, hitLoc;
};
RagdollCommands s_commands;

// The longest leading part of a word that is a decimal number: sign, digits, fraction, exponent.
size_t Ragdoll_DecimalPrefix(const char* s, bool allowFraction) {
  size_t n = 0;
  if (s[n] == '+' || s[n] == '-') n++;
  size_t digits = 0;
  while (std::isdigit(static_cast<unsigned char>(s[n]))) n++, digits++;
  // The point counts even with no digits after it: "12." gives 3. For integers the scan stops at
  // the point, so "1.9" reads as 1.
  if (allowFraction && s[n] == '.') {
    size_t m = n + 1;
    while (std::isdigit(static_cast<unsigned char>(s[m]))) m++, digits++;
    n = m;
  }
  // A lone sign or point is no number, so "-" and "." give 0 and the callers return zero.
  if (!digits) return 0;
  if (allowFraction && (s[n] == 'e' || s[n] == 'E')) {
    size_t m = n + 1;
    if (s[m] == '+' || s[m] == '-') m++;
    // The exponent is taken when at least one digit follows it. "1.5e3x" gives 5, while "2e+"
    // gives 1 and reads as 2.
    if (std::isdigit(static_cast<unsigned char>(s[m]))) {
      while (std::isdigit(static_cast<unsigned char>(s[m]))) m++;
      n = m;
    }
  }
  return n;
}

float Ragdoll_ArgFloat(int index) {
  const char* s = Cmd_GetArg(index);
  char buf[64];
  const size_t n = Ragdoll_DecimalPrefix(s, true);
  // Copying just the prefix keeps strtof from seeing forms it would accept by itself, such as hex
  // or "inf": "0x10" reads as 0. A number of 64 characters or more does not fit with its
  // terminator and also reads as 0.
  if (n == 0 || n >= sizeof(buf)) return 0.0f;
  std::memcpy(buf, s, n);
  buf[n] = 0;
  // A number too large for a float reads as 0, like one that is not there.
  const float v = std::strtof(buf, nullptr);
  return std::isfinite(v) ? v : 0.0f;
}

int Ragdoll_ArgInt(int index) {
  const char* s = Cmd_GetArg(index);
  char buf[32];
  const size_t n = Ragdoll_DecimalPrefix(s, false);
  if (n == 0 || n >= sizeof(buf)) return 0;
  std::memcpy(buf, s, n);
  buf[n] = 0;
  const long v = std::strtol(buf, nullptr, 10);
  // Where long is wider than int, the value is held to the int range: 3000000000 becomes
  // 2147483647.
  return v > 0x7FFFFFFF ? 0x7FFFFFFF : (v < -0x7FFFFFFF - 1 ? -0x7FFFFFFF - 1 : static_cast<int>(v));
}

void Ragdoll_CopyName(char* out, const char* in) {
  std::strncpy(out, in, RAGDOLL_NAME_CHARS - 1);
  // strncpy leaves a name that fills the buffer without a terminator, so the last byte is set by
  // hand and longer names are cut.
  out[RAGDOLL_NAME_CHARS - 1] = 0;
}

// The definition that word 1 names, when the command has at least minWords words.
RagdollDef* Ragdoll_CommandDef(int minWords) {
  if (Cmd_Argc() < minWords) return nullptr;
  // A word that is not a number reads as 0 and so selects definition 0.
  const int def = Ragdoll_ArgInt(1);
  return def >= 0 && def < RAGDOLL_MAX_DEFS ? &s_defs[def] : nullptr;
}

void Ragdoll_ReleaseNames(RagdollDef* def) {
  // Goes through every slot, not just the first boneCount. Zeroing the ids afterwards keeps a
  // second call from dropping the same reference twice.
  for (RagdollBoneDef& b : def->bones) {
    if (b.boneNameId) SL_RemoveRefToString(b.boneNameId);
    if (b.endBoneNameId) SL_RemoveRefToString(b.endBoneNameId);
    b.boneNameId = 0;
    b.endBoneNameId = 0;
  }
}

void Ragdoll_ClearDef(RagdollDef* def) {
  // This wipes the string ids too, so a definition that holds references must go through
  // Ragdoll_ReleaseNames first.
  std::memset(def, 0, sizeof(*def));
  // Zero is a valid bone index, so an unmapped location needs -1.
  for (int32_t& e : def->hitLocationBones) e = -1;
}

void Ragdoll_CmdClear() {
  RagdollDef* def = Ragdoll_CommandDef(2);
  if (!def) return;
  Ragdoll_ReleaseNames(def);
  Ragdoll_ClearDef(def);
  Ragdoll_RestartAll();
}

void Ragdoll_CmdBone() {
  RagdollDef* def = Ragdoll_CommandDef(11);
  if (!def || def->boneCount >= RAGDOLL_MAX_BONES) return;
  // The slot is filled in place but counts only once boneCount grows at the end. An early return
  // leaves partial data that the next ragdoll_bone overwrites.
  RagdollBoneDef& b = def->bones[def->boneCount];
  Ragdoll_CopyName(b.boneName, Cmd_GetArg(2));
  Ragdoll_CopyName(b.endBoneName, Cmd_GetArg(3));
  b.boneNameId = 0;
  b.endBoneNameId = 0;
  b.radius = Ragdoll_ArgFloat(4);
  b.centreOffset = Ragdoll_ArgFloat(5);
  b.mass = Ragdoll_ArgFloat(6);
  b.friction = Ragdoll_ArgFloat(7);
  const int parent = Ragdoll_ArgInt(8);
  // A parent must be an earlier bone, so parents come before their children in the array. The
  // first bone can pass only with -1, because boneCount is still 0.
  if (parent < -1 || parent >= def->boneCount) return;
  b.parent = parent;
  b.flip = Ragdoll_ArgInt(9) != 0;
  const char* shapeWord = Cmd_GetArg(10);
  int shape = -1;
  for (int i = 0; i < 8 && shape < 0; i++) {
    // Compares only as many letters as the table name has, so "capsule" matches "cap" and
    // "cylinder" matches "cyl".
    if (strncasecmp(shapeWord, kShapeNames[i], std::strlen(kShapeNames[i])) == 0) shape = i;
  }
  if (shape < 0) return;
  b.shape = static_cast<uint32_t>(shape);
  b.length = -1.0f;
  b.axis = 0;
  if (shape == RAGDOLL_SHAPE_CYLINDER || shape == RAGDOLL_SHAPE_CAPSULE) {
    b.axis = static_cast<uint32_t>(Ragdoll_ArgInt(11));
    if (Cmd_Argc() >= 12) b.length = Ragdoll_ArgFloat(12);
  }
  b.category = RAGDOLL_CATEGORY;
  b.contents = RAGDOLL_CONTENTS;
  b.centreHeight = Cmd_Argc() >= 14 ? Ragdoll_ArgFloat(13) : 0.0f;
  // A missing or unreadable mass reads as 0 and is refused here. The axis is unsigned, so a
  // negative word turns into a huge value and fails the same test as 3 or more.
  if (!(std::fabs(b.mass) >= kMinMass) || b.axis >= 3) return;
  def->boneCount++;
  Ragdoll_RestartAll();
}

void Ragdoll_CmdBaseLerpBone() {
  RagdollDef* def = Ragdoll_CommandDef(3);
  if (!def || def->baseLerpBoneCount >= RAGDOLL_MAX_BASELERP_BONES) return;
  RagdollBaseLerpDef& b = def->baseLerpBones[def->baseLerpBoneCount];
  Ragdoll_CopyName(b.name, Cmd_GetArg(2));
  b.nameId = 0;
  // The setting applies when the command gives no duration; a duration in the command is clamped
  // instead, so an unreadable one ends up at the minimum.
  int duration = Dvar_GetIntByHash(RAGDOLL_DVAR_BASELERP_MSEC);
  if (Cmd_Argc() >= 4) {
    duration = Ragdoll_ArgInt(3);
    duration = duration < RAGDOLL_MIN_BASELERP_MSEC ? RAGDOLL_MIN_BASELERP_MSEC
                                                    : (duration > RAGDOLL_MAX_BASELERP_MSEC ? RAGDOLL_MAX_BASELERP_MSEC : duration);
  }
  b.duration = static_cast<uint32_t>(duration);
  // Zero asks Ragdoll_ResolveDef to find the bone by name, whether the word was left out or given
  // as 0.
  b.referenceBone = Cmd_Argc() >= 5 ? static_cast<uint32_t>(Ragdoll_ArgInt(4)) : 0;
  def->baseLerpBoneCount++;
}

void Ragdoll_CmdJoint() {
  RagdollDef* def = Ragdoll_CommandDef(4);
  if (!def || def->jointCount >= RAGDOLL_MAX_JOINTS) return;
  const int bone = Ragdoll_ArgInt(2);
  // Bone 0 cannot have a joint: no bone came before it to be its parent.
  if (bone < 1 || bone >= def->boneCount) return;
  const char* kindWord = Cmd_GetArg(3);
  int kind = -1;
  for (int i = 0; i < 3 && kind < 0; i++) {
    // Unlike shapes, a joint kind must match the whole word, ignoring case.
    if (strcasecmp(kindWord, kJointKinds[i]) == 0) kind = i;
  }
  if (kind < 0) return;
  RagdollJointDef& j = def->joints[def->jointCount];
  // Starts limitCount at 0, which ragdoll_limit relies on when it appends.
  std::memset(&j, 0, sizeof(j));
  j.bone = static_cast<uint8_t>(bone);
  j.kind = static_cast<uint32_t>(kind);
  def->jointCount++;
  Ragdoll_RestartAll();
}

float Ragdoll_ClampAngle(float radians) { return radians < -kPi ? -kPi : (radians > kPi ? kPi : radians); }

void Ragdoll_CmdLimit() {
  RagdollDef* def = Ragdoll_CommandDef(7);
  if (!def) return;
  // Joints are numbered from 0 in the order their ragdoll_joint commands were accepted; a refused
  // one takes no number.
  const int joint = Ragdoll_ArgInt(2);
  if (joint < 0 || joint >= def->jointCount) return;
  RagdollJointDef& j = def->joints[joint];
  if (j.limitCount >= RAGDOLL_MAX_LIMITS) return;
  const char* word = Cmd_GetArg(3);
  float sign = 1.0f;
  if (*word == '-') {
    sign = -1.0f;
    word++;
  }
  float axis[3] = {0.0f, 0.0f, 0.0f};
  // Exactly one letter may follow the optional minus: "-z" gives the axis (0, 0, -1), "n" leaves
  // it all zero, and "xy" drops the command.
  if (std::strlen(word) != 1) return;
  switch (std::tolower(static_cast<unsigned char>(*word))) {
    case 'x': axis[0] = sign; break;
    case 'y': axis[1] = sign; break;
    case 'z': axis[2] = sign; break;
    case 'n': break;
    default: return;
  }
  RagdollLimitDef& l = j.limits[j.limitCount];
  std::memcpy(l.axis, axis, sizeof(axis));
  l.strength = Ragdoll_ArgFloat(4);
  // Angles arrive in degrees and are held to half a turn either way: 90 becomes about 1.571, while
  // 270 would be 4.712 and is cut to 3.1415927.
  l.minAngle = Ragdoll_ClampAngle(Ragdoll_ArgFloat(5) * kDegreesToRadians);
  l.maxAngle = Ragdoll_ClampAngle(Ragdoll_ArgFloat(6) * kDegreesToRadians);
  j.limitCount++;
  Ragdoll_RestartAll();
}

void Ragdoll_CmdSelfPair() {
  RagdollDef* def = Ragdoll_CommandDef(4);
  if (!def || def->bonePairCount >= RAGDOLL_MAX_BONE_PAIRS) return;
  const int a = Ragdoll_ArgInt(2);
  const int b = Ragdoll_ArgInt(3);
  if (a < 0 || a > def->boneCount || b < 0 || b > def->boneCount) return;
  def->bonePairs[def->bonePairCount] = {{static_cast<uint8_t>(a), static_cast<uint8_t>(b)}};
  def->bonePairCount++;
  Ragdoll_RestartAll();
}

void Ragdoll_CmdHitLocMapping() {
  RagdollDef* def = Ragdoll_CommandDef(3);
  if (!def) return;
  const char* name = Cmd_GetArg(3);
  for (int i = 0; i < RAGDOLL_HITLOC_COUNT; i++) {
    // A later mapping for the same location replaces the earlier one, and an unknown name changes
    // nothing.
    if (strcasecmp(name, g_hitLocationNames[i]) == 0) {
      def->hitLocationBones[i] = Ragdoll_ArgInt(2);
      return;
    }
  }
}

}  // namespace

RagdollDef* Ragdoll_GetDef(int def) { return def >= 0 && def < RAGDOLL_MAX_DEFS ? &s_defs[def] : nullptr; }

// Has to run before the config: a ragdoll_baselerp_bone line without a duration reads one of these
// settings.
void Ragdoll_RegisterDvars() {
  Dvar_RegisterBool(RAGDOLL_DVAR_ENABLE, "", true, 1);
  Dvar_RegisterInt(RAGDOLL_DVAR_FREEZE_MSEC, "", 4500, 0, 2147483647, 4);
  Dvar_RegisterInt(RAGDOLL_DVAR_MAX_SIMULATING, "", 32, 0, 64, 1);
  Dvar_RegisterInt(RAGDOLL_DVAR_MAX_SIMULATING_2, "", 32, 0, 64, 1);
  Dvar_RegisterInt(RAGDOLL_DVAR_SHARE_DISTANCE, "", 3000, 0, 100000, 1);
  Dvar_RegisterFloat(RAGDOLL_DVAR_EXPLODE_STRENGTH, "", 18000.0f, 0.0f, 60000.0f, 68);
  Dvar_RegisterFloat(RAGDOLL_DVAR_EXPLODE_UPBIAS, "", 0.8f, 0.0f, 2.0f, 4);
  Dvar_RegisterFloat(RAGDOLL_DVAR_EXPLODE2_STRENGTH, "", 5000.0f, 0.0f, 60000.0f, 4);
  Dvar_RegisterFloat(RAGDOLL_DVAR_EXPLODE2_UPBIAS, "", 0.8f, 0.0f, 2.0f, 4);
  Dvar_RegisterFloat(0xF7A669BF, "", 500.0f, 0.0f, 10000.0f, 4);
  Dvar_RegisterFloat(0xCDAA634E, "", 0.5f, 0.0f, 10000.0f, 4);
  Dvar_RegisterInt(RAGDOLL_DVAR_BASELERP_MSEC, "", 1000, 100, 6000, 4);
  Dvar_RegisterInt(0x609067B4, "", 3000, 100, 6000, 4);
  Dvar_RegisterFloat(RAGDOLL_DVAR_ANGULAR_VELOCITY_SCALE, "", 1.0f, 0.0f, 2000.0f, 4);
  Dvar_RegisterFloat(0xEFF51020, "", 1.0f, 0.0f, 10.0f, 4);
  Dvar_RegisterFloat(0x5382DF29, "", 1.2f, 0.1f, 10.0f, 4);
  Dvar_RegisterBool(0x4D6429F8, "", false, 0);
  Dvar_RegisterFloat(0xD220219F, "", 10.0f, 0.0f, 200.0f, 0);
  Dvar_RegisterInt(0x21C715E2, "", 10, 1, 100, 0);
  Dvar_RegisterFloat(RAGDOLL_DVAR_MOTION_CENTRE, "", 2.0f, 0.0f, 200.0f, 0);
  Dvar_RegisterFloat(RAGDOLL_DVAR_MOTION_SPEED, "", 0.0004f, 0.0f, 200.0f, 0);
  Dvar_RegisterBool(RAGDOLL_DVAR_MOTION_BY_SPEED, "", false, 64);
  Dvar_RegisterFloat(RAGDOLL_DVAR_UNSTICK_STRENGTH, "", 10.0f, 0.0f, 100.0f, 0);
  Dvar_RegisterInt(RAGDOLL_DVAR_RIDE_ENTITY, "", 1, 0, 1, 0);
}

void Ragdoll_RegisterCommands() {
  Cmd_AddCommand("ragdoll_clear", Ragdoll_CmdClear, &s_commands.clear);
  Cmd_AddCommand("ragdoll_bone", Ragdoll_CmdBone, &s_commands.bone);
  Cmd_AddCommand("ragdoll_baselerp_bone", Ragdoll_CmdBaseLerpBone, &s_commands.baseLerp);
  Cmd_AddCommand("ragdoll_joint", Ragdoll_CmdJoint, &s_commands.joint);
  Cmd_AddCommand("ragdoll_limit", Ragdoll_CmdLimit, &s_commands.limit);
  Cmd_AddCommand("ragdoll_selfpair", Ragdoll_CmdSelfPair, &s_commands.selfPair);
  Cmd_AddCommand("ragdoll_hitloc_mapping", Ragdoll_CmdHitLocMapping, &s_commands.hitLoc);
}

void Ragdoll_Init() {
  Ragdoll_RegisterDvars();
  Ragdoll_RegisterCommands();
  Ragdoll_ClearInstances();
  // A definition no command has touched maps no hit location.
  for (RagdollDef& def : s_defs) {
    // Runs before the config, since a mapping set for a definition that still has no bones would
    // be wiped here.
    if (def.boneCount == 0) Ragdoll_ClearDef(&def);
  }
  Cmd_ExecuteString(0, 0, "exec ragdoll_kestrel.cfg");
}

void Ragdoll_InitClient(int localClient) {
  // A client whose bit is already set returns at once, so a repeated call does not clear the
  // running instances.
  if (localClient < 0 || localClient >= 32 || (s_clientMask & (1u << localClient))) return;
  // The setting may go down to 0, but with ragdolls enabled a client starts with at least 8.
  if (Dvar_GetBoolByHash(RAGDOLL_DVAR_ENABLE) && Dvar_GetIntByHash(RAGDOLL_DVAR_MAX_SIMULATING) < 8) {
    Dvar_SetIntByHash(RAGDOLL_DVAR_MAX_SIMULATING, "", 8);
  }
  Ragdoll_ClearInstances();
  for (RagdollDef& def : s_defs) {
    def.reserved = 0;
    def.namesResolved = 0;
  }
  s_clientMask |= 1u << localClient;
}

void Ragdoll_ShutdownClient(int localClient) {
  // The definitions are shared by all clients, so the names are released for the whole table
  // whichever client leaves; the cleared flag makes the next Ragdoll_ResolveDef build them again.
  for (RagdollDef& def : s_defs) {
    Ragdoll_ReleaseNames(&def);
    def.namesResolved = 0;
  }
  if (localClient >= 0 && localClient < 32) s_clientMask &= ~(1u << localClient);
}

bool Ragdoll_IsClientReady(int localClient) {
  return localClient >= 0 && localClient < 32 && (s_clientMask & (1u << localClient));
}

// Gives up at the first name that has no id. The ids made so far stay in place and namesResolved
// stays 0, so a later call starts over from the first bone.
bool Ragdoll_ResolveDef(int index) {
  RagdollDef* def = Ragdoll_GetDef(index);
  if (!def) return false;
  if (def->namesResolved) return true;
  if (def->boneCount <= 0) return false;
  for (int i = 0; i < def->boneCount; i++) {
    RagdollBoneDef& b = def->bones[i];
    const char* names[2] = {b.boneName, b.endBoneName};
    uint32_t* ids[2] = {&b.boneNameId, &b.endBoneNameId};
    for (int n = 0; n < 2; n++) {
      // "none" is a deliberate blank: its id becomes 0 without counting as a failure, and an id
      // held from before is released.
      if (strcasecmp(names[n], "none") == 0) {
        if (*ids[n]) SL_RemoveRefToString(*ids[n]);
        *ids[n] = 0;
        continue;
      }
      Scr_SetStringFromText(ids[n], names[n]);
      if (!*ids[n]) return false;
    }
  }
  for (int i = 0; i < def->baseLerpBoneCount; i++) {
    RagdollBaseLerpDef& b = def->baseLerpBones[i];
    b.nameId = SL_FindString(b.name);
    if (!b.nameId) return false;
    if (b.referenceBone == 0) {
      int found = -1;
      for (int j = 0; j < def->boneCount && found < 0; j++) {
        // Compares ids rather than text, so the bone loop above has to finish first.
        if (def->bones[j].boneNameId == b.nameId) found = j;
      }
      if (found < 0) return false;
      // When the match is bone 0 the field still reads as "look up by name", and the next resolve
      // simply finds the same bone again.
      b.referenceBone = static_cast<uint32_t>(found);
    }
  }
  def->namesResolved = 1;
  return true;
}
