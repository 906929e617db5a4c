// The item grammar of the player animation scripts: condition lines, command blocks with their
// options and the attributes the filling pass derives from them, transition blocks, idle turns
// and twitches.

#include <cstdlib>
#include <initializer_list>
#include <cstring>

#include "bgame/anim/bg_animscript_local.h"
#include "core/text/parse.h"
#include "core/text/q_string.h"

namespace {

constexpr int kPhraseSize = 64;  // 63 characters and the terminator
constexpr uint64_t kAllBits = ~0ull;

bool Is(const char* token, const char* word) { return I_stricmp(token, word) == 0; }

bool IsMoveTypeCondition(int type) { return type == ANIM_COND_MOVETYPE || type == ANIM_COND_INFLICTOR_MOVETYPE; }

// Turns one condition phrase into a mask: "all" first, then the defines of this condition type,
// then the built-in names. A define can carry several bits and wins over a built-in name spelled
// the same, while a built-in name gives a single bit, so index 9 becomes 0x200. Indices have to
// stay below 64 for the shift to be defined.
uint64_t ResolvePhrase(const char* phrase, const AnimKeyword* names, int count, int type) {
  if (Is(phrase, "all")) return kAllBits;
  const uint32_t hash = BG_KeywordHash(phrase);
  const AnimParseGlobals& p = g_animParse;
  for (int i = 0; i < p.defineCount[type]; i++) {
    const AnimDefine& d = p.defines[type][i];
    // The hash weeds out most names cheaply; the string compare settles collisions.
    if (d.hash == hash && I_stricmp(d.name, phrase) == 0) return d.value;
  }
  if (IsMoveTypeCondition(type)) return 1ull << BG_MoveTypeIndexForString(phrase);
  return 1ull << BG_IndexForString(phrase, names, count, false);
}

// Adding ORs the bits in. Removing from an empty mask starts from all bits, so a condition that
// opens with MINUS means everything except what follows: removing 0x4 from 0 leaves ~0x4, and
// removing 0x8 next leaves ~0xC.
void Apply(uint64_t bits, bool removing, uint64_t* result) {
  if (!removing) {
    *result |= bits;
    return;
  }
  if (*result == 0) *result = kAllBits;
  *result &= ~bits;
}

// Joins the words of a multi-word value with single spaces. The separator counts towards the
// limit: a phrase of 60 characters can take a word of 2 (63 in all) but not one of 3. The strcat
// calls rely on the error call not returning.
void AppendWord(char* phrase, const char* word) {
  if (strlen(phrase) + (phrase[0] ? 1 : 0) + strlen(word) >= static_cast<size_t>(kPhraseSize)) {
    BG_AnimParseError("BG_ParseConditionBits: condition value '%s %s' exceeds %d characters", phrase, word,
                      kPhraseSize - 1);
  }
  if (phrase[0]) strcat(phrase, " ");
  strcat(phrase, word);
}

PlayerAnim* Anim(int index) { return &g_animParse.data->animations[index]; }

// Joins the two 32-bit halves that BG_ParseConditions stored. The first condition of the type
// wins; when there is none, the output is left untouched, so callers must test the result before
// they read it.
bool FirstConditionValue(const AnimScriptItem* item, int type, uint64_t* value) {
  for (int i = 0; i < item->numConditions; i++) {
    if (item->conditions[i].type == type) {
      *value = item->conditions[i].value[0] | (static_cast<uint64_t>(item->conditions[i].value[1]) << 32);
      return true;
    }
  }
  return false;
}

// Group 0 means none. Taking the same group again is accepted, which lets several commands share
// an animation within one group, but a different group is an error.
void TakeSyncGroup(PlayerAnim* anim, int group) {
  if (anim->syncGroup && anim->syncGroup != group) BG_AnimParseError("BG_ParseCommands: anim has two sync groups");
  anim->syncGroup = static_cast<uint8_t>(group);
}

// Attributes of the animation from where the command stands (filling pass).
void ApplyContext(PlayerAnim* anim, const AnimScriptItem* item, int bodyPart) {
  // The numbers below follow PlayerLegsMoveType and PlayerAnimEvent. Event 0 is a death, so being
  // outside an event has to be a negative number, as the >= 0 test in BG_ParseCommands also
  // expects; move type 0 means none.
  const int m = g_animParse.moveType;
  const int e = g_animParse.event;
  uint64_t value = 0;
  if (m != 0 && bodyPart != ANIM_BP_TORSO) {
    // Bits accumulate over all commands that name the animation: one used for walk (4) and run
    // (10) ends up with 0x410.
    anim->moveTypes |= 1ull << m;
    // Climbing up or down counts as a climb move only if the animation itself travels, so this
    // reads the speed before the switch below can zero it.
    if ((m == 14 || m == 15) && anim->speed != 0.0f) anim->flags |= PANIM_CLIMB_MOVE;
    if (FirstConditionValue(item, ANIM_COND_STRAFING, &value)) {
      // The whole value is compared, with the same 1 for left and 2 for right that
      // BG_GetStrafingValue returns; anything else sets neither flag.
      if (value == 1) anim->flags |= PANIM_STRAFE_LEFT;
      if (value == 2) anim->flags |= PANIM_STRAFE_RIGHT;
    }
  }
  // The event decides first. The move type is looked at only in the default case, which serves
  // commands outside events and also events without a case of their own, such as a jump.
  switch (e) {
    case 1:
      anim->flags |= PANIM_FIRE;
      // Options are parsed after this runs, so a "blendtime" on the command replaces the 30.
      anim->blendTime = 30;
      if (FirstConditionValue(item, ANIM_COND_PLAYERANIMTYPE, &value) && (value & (1ull << 9))) anim->flags |= PANIM_SPECIAL_USE;
      break;
    case 11:
    case 12:
    case 13:
    case 14: anim->flags |= PANIM_KNIFE_MELEE; break;
    case 19:
    case 20:
    case 21: anim->flags |= PANIM_PREPARE; break;
    case 22:
    case 23:
    case 24: anim->flags |= PANIM_THROW; break;
    case 26: anim->flags |= PANIM_SPECIAL_USE; break;
    case 5:
      anim->flags |= PANIM_WEAPON_DROP;
      if (FirstConditionValue(item, ANIM_COND_NEXTWEAPON, &value) && (value & (1ull << 18))) anim->flags |= PANIM_WEAPON_DROP_SPECIAL;
      break;
    case 0:
      anim->flags |= PANIM_DEATH;
      anim->speed = 0.0f;
      break;
    case 9:
      anim->flags |= PANIM_RELOAD;
      anim->speed = 0.0f;
      break;
    default:
      // Idle, crouched idle, prone idle and last-stand idle stay in place, so their speed is
      // dropped; mantle (17) loses its speed too but is not marked idle.
      if ((m >= 1 && m <= 3) || m == 18) {
        anim->flags |= PANIM_IDLE;
        anim->speed = 0.0f;
      } else if (m == 17) {
        anim->speed = 0.0f;
      } else if (m >= ANIM_FIXED_MOVETYPE_COUNT) {
        TakeSyncGroup(anim, g_animParse.syncGroup);
        anim->flags |= PANIM_TRANSITION;
      }
      break;
  }
  // Covers reload, melee and knife (9 to 14) and the grenade and throwing-knife prepare and throw
  // events (19 to 24), on top of the flags set in the switch.
  if ((e >= 9 && e <= 14) || (e >= 19 && e <= 24)) anim->flags |= PANIM_ACTION_EVENT;
  if (g_animParse.noPitchAiming || m == 16) anim->flags |= PANIM_NO_PITCH_AIM;
  // A transition that already took this group above passes again, because an equal group is
  // accepted.
  if (g_animParse.section == 6) TakeSyncGroup(anim, g_animParse.syncGroup);
}

// The number has to stand on the same line as its option. Text that does not begin with a number
// reads as 0, as atoi defines it.
int ParseNumberOnLine(const char** text, const char* missing) {
  const char* token = Com_ParseTokenOnLine(text);
  if (!token[0]) BG_AnimParseError("%s", missing);
  return atoi(token);
}

// Judges by the first character alone, which is enough to tell an optional factor from the name of
// the next option. An empty token gives false.
bool LooksLikeNumber(const char* token) {
  return (token[0] >= '0' && token[0] <= '9') || token[0] == '.' || token[0] == '-' || token[0] == '+';
}

// The factor is optional: a word that does not look like a number is put back so that the option
// loop in BG_ParseCommands sees it next.
void ParseSpeedScaledTransition(const char** text, PlayerAnim* anim) {
  const char* token = Com_ParseTokenOnLine(text);
  const bool hasFactor = token[0] && LooksLikeNumber(token);
  const float factor = hasFactor ? static_cast<float>(atof(token)) : 0.0f;
  if (token[0] && !hasFactor) BG_AnimPutBack(text);
  // The text has been consumed by now, so the cursor moves the same way whether or not attributes
  // are being filled. The checks below need the speed and flags that exist only when filling.
  if (!BG_AnimFilling()) return;
  if (hasFactor) {
    // Written as a negated comparison so that a NaN is refused along with zero and negative
    // factors.
    if (!(factor > 0.0f)) {
      BG_AnimParseError("BG_ParseCommands: 'speed_scaled_transition' speed adjustment is not greater than 0");
    }
    if (!(anim->flags & PANIM_TRANSITION)) {
      BG_AnimParseError("BG_ParseCommands: 'speed_scaled_transition' can only be used for transition animations");
    }
    // Dividing makes a larger factor mean a slower reference speed: 120 with a factor of 1.5
    // becomes 80.
    anim->speed /= factor;
  }
  if (anim->speed == 0.0f) BG_AnimParseError("BG_ParseCommands: 'speed_scaled_transition' animation has no movement");
  // The animation is shared by every command that names it, so a second factor would scale a speed
  // that is already scaled. The flag records the first use.
  if (anim->flags & PANIM_SPEED_SCALED) {
    BG_AnimParseError(
        "BG_ParseCommands: 'speed_scaled_transition' set more than once; set only once and it will be used for all "
        "cases");
  }
  anim->flags |= PANIM_SPEED_SCALED;
}

// Links the attacker's animation to the one its victim plays. The victim gets the death treatment
// here, since no command of its own passes it through ApplyContext at this point.
void ParseLocalMeleeVictim(const char** text, PlayerAnim* anim, int animIndex, uint8_t* usage) {
  if (g_animParse.event != 0) {
    BG_AnimParseError("BG_ParseCommands: 'local_melee_victim' can only be used for death animations");
  }
  const char* token = Com_ParseTokenOnLine(text);
  if (!token[0]) BG_AnimParseError("BG_ParseCommands: expected animation");
  const int victim = BG_AnimationIndexForString(token, ANIM_BP_UNUSED, usage);
  if (BG_AnimFilling()) {
    PlayerAnim* v = Anim(victim);
    v->flags |= PANIM_DEATH;
    v->speed = 0.0f;
    // Synchronization belongs on the victim. If "synchronized" came before this option, the flag
    // moves over here; if it comes after, ParseOption finds linkedAnim set and marks the victim
    // directly, so the order of the two options does not matter.
    if (anim->flags & PANIM_SYNCHRONIZED) {
      anim->flags &= ~PANIM_SYNCHRONIZED;
      v->flags |= PANIM_SYNCHRONIZED;
    }
  }
  (void)animIndex;
  anim->linkedAnim = static_cast<uint16_t>(victim);
}

// One option after a command's animation; false when the token is none (it is put back).
bool ParseOption(const char** text, const char* token, AnimScriptCommand* command, int animIndex, uint8_t* usage) {
  // Each option reads its words in either mode but changes the animation only when filling, which
  // keeps the parse position identical. A new option has to do the same.
  const bool filling = BG_AnimFilling();
  PlayerAnim* anim = Anim(animIndex);
  if (Is(token, "duration")) {
    const int n = ParseNumberOnLine(text, "BG_ParseCommands: expected duration value");
    // The upper bound is what the command's int16_t can hold. The duration belongs to this command
    // alone, so another command can play the same animation for a different time; events and
    // transitions face a tighter limit in BG_ParseCommands.
    if (n < 0 || n > 0x7FFF) BG_AnimParseError("BG_ParseCommands: duration %d out of range 0 to %d", n, 0x7FFF);
    command->duration = static_cast<int16_t>(n);
  } else if (Is(token, "turretanim")) {
    if (command->bodyPart != ANIM_BP_BOTH) {
      BG_AnimParseError("BG_ParseCommands: Turret animations can only be played on the 'both' body part");
    }
    // Under an idle move type ApplyContext has just set the idle flag, so it is taken off again
    // here.
    if (filling) anim->flags = (anim->flags | PANIM_TURRET) & ~PANIM_IDLE;
  } else if (Is(token, "blendtime")) {
    const int n = ParseNumberOnLine(text, "BG_ParseCommands: expected blendtime value");
    if (filling) anim->blendTime = static_cast<uint16_t>(n);
  } else if (Is(token, "aim")) {
    BG_ParseAimSetChoice(text, animIndex);
  } else if (Is(token, "lean")) {
    BG_ParseLeanSetChoice(text, animIndex);
  } else if (Is(token, "turns")) {
    BG_ParseIdleTurn(text, animIndex, usage);
  } else if (Is(token, "twitches")) {
    BG_ParseIdleTwitch(text, animIndex, usage);
  } else if (Is(token, "rootmotion")) {
    BG_AnimParseError("Root motion anim support disabled");
  } else if (Is(token, "synchronized")) {
    // A nonzero linkedAnim means that a victim is already linked, and the victim carries the flag
    // instead.
    if (filling) (anim->linkedAnim ? Anim(anim->linkedAnim) : anim)->flags |= PANIM_SYNCHRONIZED;
  } else if (Is(token, "idle_transition")) {
    if (filling) {
      if (!(anim->flags & PANIM_TRANSITION)) {
        BG_AnimParseError("BG_ParseCommands: 'idle_transition' can only be used for transition animations");
      }
      // ApplyContext may have added strafe flags from the item's conditions; an idle transition
      // must not keep them.
      anim->flags = (anim->flags | PANIM_IDLE_TRANSITION) & ~(PANIM_STRAFE_LEFT | PANIM_STRAFE_RIGHT);
    }
  } else if (Is(token, "speed_scaled_transition")) {
    ParseSpeedScaledTransition(text, anim);
  } else if (Is(token, "local_melee_victim")) {
    ParseLocalMeleeVictim(text, anim, animIndex, usage);
  } else if (Is(token, "knife_in_right_hand")) {
    if (g_animParse.event < 11 || g_animParse.event > 14) {
      BG_AnimParseError("BG_ParseCommands: 'knife_in_right_hand' can only be used for knife melee animations");
    }
    if (filling) anim->flags |= PANIM_KNIFE_RIGHT_HAND;
  } else if (Is(token, "play_at_server_time")) {
    if (filling) anim->flags |= PANIM_SERVER_TIME;
  } else {
    return false;
  }
  return true;
}

// Has to run after all options, because any of them may have set the speed-scaled flag or changed
// the duration.
void CheckCommand(PlayerAnim* anim, const AnimScriptCommand* command) {
  if (anim->flags & PANIM_TRANSITION) {
    if (anim->flags & PANIM_LOOPING) {
      BG_AnimParseError("BG_ParseCommands: transitional anim %s should not be set as looping", anim->name);
    }
    if (!(anim->flags & PANIM_SPEED_SCALED)) {
      // A transition without speed scaling does not travel. The zero stays on the shared
      // animation, so a later command that asks for scaling is refused for having no movement.
      anim->speed = 0.0f;
    } else {
      // The command's duration starts as the animation's own, so a difference shows that a
      // "duration" option changed it; writing the same value out passes.
      if (command->duration != anim->duration) {
        BG_AnimParseError("BG_ParseCommands: 'duration' cannot be used with 'speed_scaled_transition'");
      }
    }
  }
  if (anim->syncGroup && command->duration != anim->duration) {
    BG_AnimParseError("BG_ParseCommands: 'duration' cannot be used in a synced transition");
  }
}

// The turn or twitch entry's optional "aim" on its own line.
void ParseEntryAim(const char** text, int anim) {
  // A word other than "aim" is read and not put back, so each entry, and the closing brace, needs
  // a line of its own.
  const char* token = Com_ParseTokenOnLine(text);
  if (Is(token, "aim")) BG_ParseAimSetChoice(text, anim);
}

// The keyword may stand on a following line, but the animation name has to be on the keyword's
// line. The animation is looked up for the legs.
int ParseTurnEntry(const char** text, const char* keyword, const char* missing, uint8_t* usage) {
  const char* token = Com_ParseToken(text);
  if (!Is(token, keyword)) BG_AnimParseError("%s", missing);
  token = Com_ParseTokenOnLine(text);
  if (!token[0]) BG_AnimParseError("BG_ParseCommands: expected animation");
  const int anim = BG_AnimationIndexForString(token, ANIM_BP_LEGS, usage);
  ParseEntryAim(text, anim);
  return anim;
}

}  // namespace

// Reads conditions up to the end of the line. Bit-set conditions take a whole phrase list,
// conditions with named values take one word, and the rest stand alone.
void BG_ParseConditions(const char** text, AnimScriptItem* item) {
  char word[PARSE_TOKEN_SIZE];
  item->numConditions = 0;
  for (;;) {
    const char* token = Com_ParseTokenOnLine(text);
    if (!token[0]) break;
    BG_AnimStripComma(token, word, sizeof(word));
    // Returning here skips the check for an empty list below, so an item with only "default"
    // validly has no conditions.
    if (Is(word, "default")) return;
    const int type = BG_IndexForString(word, BG_AnimConditionNames(), ANIM_CONDITION_TYPE_COUNT, false);
    int count = 0;
    const AnimKeyword* names = BG_AnimConditionValueNames(type, &count);
    // A condition without bits or value names takes no word after it and keeps this 1.
    uint64_t value = 1;
    if (BG_AnimConditionKind(type) == ANIM_COND_KIND_BITS) {
      BG_ParseConditionBits(text, names, count, type, &value);
    } else if (names) {
      token = Com_ParseTokenOnLine(text);
      if (!token[0]) BG_AnimParseError("BG_ParseConditions: expected condition value, found end of line");
      BG_AnimStripComma(token, word, sizeof(word));
      value = static_cast<uint64_t>(BG_IndexForString(word, names, count, false));
    }
    if (item->numConditions >= ANIM_MAX_CONDITIONS) {
      BG_AnimParseError("BG_ParseConditions: exceeded limit of %i conditions", ANIM_MAX_CONDITIONS);
    }
    AnimScriptCondition& c = item->conditions[item->numConditions++];
    // The mask is split into two 32-bit halves: bit 40 alone is stored as value[0] = 0 and
    // value[1] = 0x100.
    c.type = type;
    c.value[0] = static_cast<uint32_t>(value);
    c.value[1] = static_cast<uint32_t>(value >> 32);
  }
  if (item->numConditions == 0) BG_AnimParseError("BG_ParseConditions: no conditions found");
}

// Collects words into a phrase until AND, MINUS, a comma or the end of the line, then resolves and
// applies it. With a at bit 1 and b at bit 2, "a AND b MINUS a" goes 0x2, 0x6, 0x4. A comma ends
// this condition and leaves the next one on the line to BG_ParseConditions.
void BG_ParseConditionBits(const char** text, const AnimKeyword* names, int count, int type, uint64_t* result) {
  char phrase[kPhraseSize] = "";
  char word[PARSE_TOKEN_SIZE];
  bool removing = false;
  *result = 0;
  for (;;) {
    const char* token = Com_ParseTokenOnLine(text);
    if (!token[0]) {
      // The end of the line stays for the caller: the cursor is still before the line feed.
      if (phrase[0]) Apply(ResolvePhrase(phrase, names, count, type), removing, result);
      return;
    }
    I_strncpy(word, token, sizeof(word));
    // NOT is another spelling of MINUS, so one branch below handles both.
    if (Is(word, "NOT")) strcpy(word, "MINUS");
    if (strcmp(word, ",") == 0) {
      if (!phrase[0]) BG_AnimParseError("BG_ParseConditionBits: unexpected end of condition");
      Apply(ResolvePhrase(phrase, names, count, type), removing, result);
      return;
    }
    // "none" is bit 0 and bypasses the name lookup. The character after its four letters is either
    // the comma that ends the condition or the terminator.
    if (Is(word, "none") || Is(word, "none,")) {
      *result |= 1;
      if (word[4] == ',') return;
      continue;
    }
    if (Is(word, "AND") || Is(word, "MINUS")) {
      if (phrase[0]) {
        // The waiting phrase is applied in the mode that was in force before this word, so this
        // has to come before the switch to removing.
        Apply(ResolvePhrase(phrase, names, count, type), removing, result);
        phrase[0] = '\0';
      } else if (Is(word, "AND")) {
        // MINUS may open a condition, since removal starts from all bits; AND needs a phrase
        // before it.
        BG_AnimParseError("BG_ParseConditionBits: unexpected '%s'", word);
      }
      // Removal stays on until the condition ends: "a MINUS b AND c" takes out both b and c.
      if (Is(word, "MINUS")) removing = true;
      continue;
    }
    const size_t length = strlen(word);
    // The word is never empty here, and a lone comma was handled above, so the index is valid and
    // something is left once the comma is cut off.
    if (word[length - 1] == ',') {
      word[length - 1] = '\0';
      AppendWord(phrase, word);
      Apply(ResolvePhrase(phrase, names, count, type), removing, result);
      return;
    }
    AppendWord(phrase, word);
  }
}

// Reads at most one command per call: a body part, an animation and its options. A closing brace
// is put back for the caller to see, and the end of the text adds nothing.
void BG_ParseCommands(const char** text, AnimScript* script, AnimScriptItem* item, uint8_t* usage) {
  (void)script;
  const char* token = Com_ParseToken(text);
  if (!token[0]) return;
  if (strcmp(token, "}") == 0) {
    BG_AnimPutBack(text);
    return;
  }
  if (item->numCommands >= ANIM_MAX_COMMANDS) {
    BG_AnimParseError("BG_ParseCommands: exceeded maximum number of animations (%i)", ANIM_MAX_COMMANDS);
  }
  const int bodyPart = BG_IndexForString(token, BG_AnimBodyPartNames(), 5, false);
  AnimScriptCommand command{static_cast<int16_t>(bodyPart), 0, 0};
  // "skip" names no animation, so it is stored with animation and duration 0 and returns before
  // the lookup.
  if (bodyPart == ANIM_BP_SKIP) {
    if (g_animParse.moveType < ANIM_FIXED_MOVETYPE_COUNT) {
      BG_AnimParseError("BG_ParseCommands: 'skip' only valid for transition moveTypes");
    }
    item->commands[item->numCommands++] = command;
    return;
  }
  token = Com_ParseTokenOnLine(text);
  if (!token[0]) BG_AnimParseError("BG_ParseCommands: expected animation");
  const int animIndex = BG_AnimationIndexForString(token, bodyPart, usage);
  command.anim = static_cast<int16_t>(animIndex);
  const bool filling = BG_AnimFilling();
  PlayerAnim* anim = Anim(animIndex);
  // This has to come before the options: "duration" overrides the value seeded here, and several
  // options test or clear flags that ApplyContext sets.
  if (filling) {
    command.duration = static_cast<int16_t>(anim->duration);
    ApplyContext(anim, item, bodyPart);
  }
  for (;;) {
    token = Com_ParseToken(text);
    if (!token[0]) break;
    char option[PARSE_TOKEN_SIZE];
    I_strncpy(option, token, sizeof(option));
    // The first word that is not an option is put back, as it may be the next command's body part
    // or the closing brace.
    if (!ParseOption(text, option, &command, animIndex, usage)) {
      BG_AnimPutBack(text);
      break;
    }
  }
  if (filling) CheckCommand(anim, &command);
  if (g_animParse.event >= 0 || g_animParse.moveType >= ANIM_FIXED_MOVETYPE_COUNT) {
    constexpr int kLimit = 65536 / 10 - 50 - 1;  // (duration + 50) x 10 stays below 65536
    // The longest duration that passes is 6503, since (6503 + 50) x 10 = 65530, while 6504 gives
    // 65540. The message prints the same 6503, from kLimit + 1.
    if ((command.duration + 50) * 10 >= 65536) {
      BG_AnimParseError("BG_ParseCommands: transition or event anim '%s' is longer than limit of %i milliseconds",
                        filling ? anim->name : g_animParse.names[animIndex].name, kLimit + 1);
    }
  }
  item->commands[item->numCommands++] = command;
}

// The set is stored as its index plus one, so that 0 can mean no aim set: the first set is kept as
// 1. All commands that share the animation have to agree on it.
void BG_ParseAimSetChoice(const char** text, int anim) {
  const char* token = Com_ParseTokenOnLine(text);
  if (!token[0]) BG_AnimParseError("BG_ParseAimSetChoice: expected aim set");
  const int set = BG_IndexForString(token, g_animParse.aimSetNames, g_animParse.aimSetCount, false);
  if (!BG_AnimFilling()) return;
  PlayerAnim* a = Anim(anim);
  if (a->aimSet && a->aimSet != set + 1) {
    BG_AnimParseError("BG_ParseAimSetChoice: aim set must be the same for all uses of an animation");
  }
  a->aimSet = static_cast<uint8_t>(set + 1);
}

// Follows the scheme of the aim set: index plus one, 0 for none, and one choice for all uses of
// the animation.
void BG_ParseLeanSetChoice(const char** text, int anim) {
  const char* token = Com_ParseTokenOnLine(text);
  if (!token[0]) BG_AnimParseError("BG_ParseLeanSetChoice: expected lean set");
  const int set = BG_IndexForString(token, g_animParse.leanSetNames, g_animParse.leanSetCount, false);
  if (!BG_AnimFilling()) return;
  PlayerAnim* a = Anim(anim);
  if (a->leanSet && a->leanSet != set + 1) {
    BG_AnimParseError("BG_ParseLeanSetChoice: lean set must be the same for all uses of an animation");
  }
  a->leanSet = static_cast<uint8_t>(set + 1);
}

// Attaches a left and a right turn to an idle animation. A set is claimed from the shared array
// whether or not attributes are being filled, but only when filling is the animation pointed at
// it.
void BG_ParseIdleTurn(const char** text, int anim, uint8_t* usage) {
  const int m = g_animParse.moveType;
  if (!((m >= 1 && m <= 3) || m == 18)) {
    BG_AnimParseError("BG_ParseIdleTurn: turns only supported for movetypes idle, idlecr, idleprone, idlelaststand");
  }
  if (strcmp(Com_ParseToken(text), "{") != 0) BG_AnimParseError("BG_ParseCommands: expected {");
  PlayerAnimScriptData* data = g_animParse.data;
  if (data->numTurnSets >= ANIM_MAX_IDLE_TURN_SETS) {
    BG_AnimParseError("BG_ParseIdleTurn: exceeded maximum number of anims with turns (%i)", ANIM_MAX_IDLE_TURN_SETS);
  }
  const bool filling = BG_AnimFilling();
  if (filling) {
    if (Anim(anim)->idleTurnSet) {
      BG_AnimParseError(
          "BG_ParseIdleTurn: turns for an anim are being set more than once; set turns only once and those turns "
          "will be used for all cases");
    }
    // Stored plus one, taken before the counter moves on: the first set has index 0 and is kept as
    // 1, so 0 means that the animation has no turns.
    Anim(anim)->idleTurnSet = static_cast<uint8_t>(data->numTurnSets + 1);
  }
  IdleTurnSet* set = &data->turnSets[data->numTurnSets++];
  const int left = ParseTurnEntry(text, "turnleft", "BG_ParseIdleTurn: expected turnleft", usage);
  const int right = ParseTurnEntry(text, "turnright", "BG_ParseIdleTurn: expected turnright", usage);
  if (strcmp(Com_ParseToken(text), "}") != 0) BG_AnimParseError("BG_ParseIdleTurn: expected }");
  set->turnLeft = static_cast<uint16_t>(left);
  set->turnRight = static_cast<uint16_t>(right);
  if (filling) {
    // Turns rotate in place, so their speed is dropped. Naming one animation for both sides does
    // no harm, since the same changes are simply made twice.
    for (int t : {left, right}) {
      Anim(t)->flags |= PANIM_TURN;
      Anim(t)->speed = 0.0f;
    }
  }
}

// Works like the turns, with a variable number of entries looked up for the whole body. Last-stand
// idle, which may have turns, is refused here.
void BG_ParseIdleTwitch(const char** text, int anim, uint8_t* usage) {
  const int m = g_animParse.moveType;
  if (m < 1 || m > 3) {
    BG_AnimParseError("BG_ParseIdleTwitch: twitches only supported for movetypes idle, idlecr, idleprone");
  }
  if (strcmp(Com_ParseToken(text), "{") != 0) BG_AnimParseError("BG_ParseIdleTwitch: expected {");
  PlayerAnimScriptData* data = g_animParse.data;
  if (data->numTwitchSets >= ANIM_MAX_IDLE_TWITCH_SETS) {
    BG_AnimParseError("BG_ParseIdleTwitch: exceeded maximum number of anims with twitches (%i)",
                      ANIM_MAX_IDLE_TWITCH_SETS);
  }
  const bool filling = BG_AnimFilling();
  if (filling) {
    if (Anim(anim)->idleTwitchSet) {
      BG_AnimParseError(
          "BG_ParseIdleTwitch: twitches for an anim are being set more than once; set twitches only once and those "
          "twitches will be used for all cases");
    }
    Anim(anim)->idleTwitchSet = static_cast<uint8_t>(data->numTwitchSets + 1);
  }
  // The slot is cleared after it is claimed, because count is both the number of twitches and the
  // next free index.
  IdleTwitchSet* set = &data->twitchSets[data->numTwitchSets++];
  *set = IdleTwitchSet{};
  for (;;) {
    const char* token = Com_ParseToken(text);
    if (!token[0]) BG_AnimParseError("BG_ParseIdleTwitch: expected }");
    // Testing for the brace before the limit lets a set with exactly ANIM_MAX_TWITCHES entries
    // close normally.
    if (strcmp(token, "}") == 0) break;
    if (set->count >= ANIM_MAX_TWITCHES) {
      BG_AnimParseError("BG_ParseIdleTwitch: number of twitches exceeds limit of %d", ANIM_MAX_TWITCHES);
    }
    const int twitch = BG_AnimationIndexForString(token, ANIM_BP_BOTH, usage);
    ParseEntryAim(text, twitch);
    if (filling) {
      Anim(twitch)->speed = 0.0f;
      Anim(twitch)->flags |= PANIM_TWITCH;
    }
    set->anims[set->count++] = static_cast<int16_t>(twitch);
  }
}

// Reads what sets off a transition; BG_ParseTransition then fills in the targets, which are left
// at 0 here. The caller's array needs room for ANIM_MAX_TRANSITIONS_PER_SCRIPT entries.
void BG_ParseTransitionTrigger(const char** text, AnimScriptTransition* triggers, int* count) {
  *count = 0;
  const char* token = Com_ParseTokenOnLine(text);
  if (!token[0]) BG_AnimParseError("BG_ParseTransitionTrigger: expected transition type, found end of line");
  if (Is(token, "anim_complete") || Is(token, "anim_change")) {
    triggers[0] = {Is(token, "anim_complete") ? ANIM_TRANS_ANIM_COMPLETE : ANIM_TRANS_ANIM_CHANGE, 0, 0};
    *count = 1;
    return;
  }
  if (!Is(token, "movetype")) BG_AnimParseError("BG_ParseTransitionTrigger: unknown transition type '%s'", token);
  token = Com_ParseTokenOnLine(text);
  if (!token[0]) {
    BG_AnimParseError("BG_ParseTransitionTrigger: expected movetype or not_strafing, found end of line");
  }
  int kind = ANIM_TRANS_MOVETYPE;
  if (Is(token, "not_strafing")) {
    // The qualifier holds for all move types that follow on the line, as they share this kind.
    kind = ANIM_TRANS_MOVETYPE_NOT_STRAFING;
    token = Com_ParseTokenOnLine(text);
    if (!token[0]) BG_AnimParseError("BG_ParseTransitionTrigger: expected movetype, found end of line");
  }
  char word[PARSE_TOKEN_SIZE];
  for (; token[0]; token = Com_ParseTokenOnLine(text)) {
    // Commas may stand alone or hang on a word: "walk, run" and "walk , run" both give two
    // triggers.
    if (strcmp(token, ",") == 0) continue;
    BG_AnimStripComma(token, word, sizeof(word));
    if (*count >= ANIM_MAX_TRANSITIONS_PER_SCRIPT) {
      BG_AnimParseError("BG_ParseTransitionTrigger: exceeded maximum script transitions (%i)",
                        ANIM_MAX_TRANSITIONS_PER_SCRIPT);
    }
    triggers[(*count)++] = {kind, BG_MoveTypeIndexForString(word), 0};
  }
}

// Reads one outcome and gives it to all the triggers: "goto" names a move type, "ignore" stays in
// the current one and "exit" leaves the target at 0.
void BG_ParseTransition(const char** text, AnimScriptTransition* triggers, int count) {
  const char* token = Com_ParseTokenOnLine(text);
  if (!token[0]) BG_AnimParseError("BG_ParseTransition: expected transition type, found end of line");
  int target = 0;
  if (Is(token, "goto")) {
    token = Com_ParseTokenOnLine(text);
    if (!token[0]) BG_AnimParseError("BG_ParseTransition: expected movetype after goto, found end of line");
    target = BG_MoveTypeIndexForString(token);
  } else if (Is(token, "ignore")) {
    for (int i = 0; i < count; i++) {
      // The test is for the plain kind, so triggers made with "not_strafing" are refused as well
      // as anim_complete and anim_change.
      if (triggers[i].kind != ANIM_TRANS_MOVETYPE) {
        BG_AnimParseError("BG_ParseTransition: 'ignore' can only be used with 'movetype' transition triggers");
      }
    }
    target = g_animParse.moveType;
  } else if (!Is(token, "exit")) {
    BG_AnimParseError("BG_ParseTransition: unexpected '%s'", token);
  }
  for (int i = 0; i < count; i++) triggers[i].target = target;
}
