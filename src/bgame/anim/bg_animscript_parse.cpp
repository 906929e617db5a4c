/*
 * Turns the player animation script text into PlayerAnimScriptData, token by token, with
 * g_animParse holding the state. BeginParse resets that state, refills the anim type names and
 * builds the name lookup; ParseFile then sends each token to the parser of the current section.
 * The same code serves two passes: with a name list, BG_AnimationIndexForString collects and
 * registers new animations; without one, it resolves names against the finished animation table.
 * Defines, sets and names must be read before the text that refers to them, because lookups fail
 * on unknown words. Errors leave through BG_AnimParseError, which does not return.
 */
#include "bgame/anim/bg_animscript_parse.h"

#include <cstdarg>
#include <cstring>

#include "bgame/anim/bg_animscript_local.h"
#include "bgame/bg_callbacks.h"
#include "bgame/bg_playeranimtypes.h"
#include "core/memory/scratch.h"
#include "core/platform/com_error.h"
#include "core/text/parse.h"
#include "core/text/q_string.h"
#include "database/db_assettypes.h"
#include "database/db_rawfile.h"
#include "database/db_registry.h"
#include "script/scr_animtree.h"

// The state carries over from one script file to the next within a load, so it must not be shared
// by two parses running at once.
AnimParseGlobals g_animParse;

namespace {

// Case-insensitive sum of each character times 119 plus its position: "HIP" and "hip" both give
// 104*119 + 105*120 + 112*121 = 38528. Different words can share a sum, so lookups compare the
// text as well. The result is never 0xFFFFFFFF, which is folded to 0.
constexpr uint32_t KeywordHash(const char* text) {
  uint32_t h = 0;
  for (int i = 0; text[i]; i++) {
    int c = static_cast<signed char>(text[i]);
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    h += static_cast<uint32_t>(c) * static_cast<uint32_t>(119 + i);
  }
  return h == 0xFFFFFFFFu ? 0 : h;
}

// Hashes the literal with the same function that BG_KeywordHash applies to tokens, so table
// entries and script words stay comparable.
#define KW(text) AnimKeyword{text, KeywordHash(text)}

// The position of a word here is stored as AnimParseGlobals::section, so the order must follow
// AnimScriptSection. The assert below catches a wrong count but not a swapped pair.
constexpr AnimKeyword kSections[] = {KW("defines"),   KW("aim_sets"),   KW("lean_sets"), KW("transition_movetypes"),
                                     KW("sync_groups"), KW("animations"), KW("events")};
static_assert(sizeof(kSections) / sizeof(kSections[0]) == ANIM_SECTION_COUNT);

// The index selects the first dimension of PlayerAnimScriptData::scripts; COMBAT is row 0.
constexpr AnimKeyword kStateTypes[] = {KW("COMBAT")};

// The index is the move type itself and the second dimension of scripts. Move types declared by
// the script text are numbered after these 23, so adding a word here shifts them too.
constexpr AnimKeyword kMoveTypes[] = {
    KW("** UNUSED **"), KW("IDLE"),          KW("IDLECR"),         KW("IDLEPRONE"),        KW("WALK"),
    KW("WALKBK"),       KW("WALKCR"),        KW("WALKCRBK"),       KW("WALKPRONE"),        KW("WALKPRONEBK"),
    KW("RUN"),          KW("RUNBK"),         KW("RUNCR"),          KW("RUNCRBK"),          KW("CLIMBUP"),
    KW("CLIMBDOWN"),    KW("SPRINT"),        KW("MANTLE"),         KW("IDLELASTSTAND"),    KW("CRAWLLASTSTAND"),
    KW("CRAWLLASTSTANDBK"), KW("LANDMED"),   KW("SLIDE_MOVE")};
static_assert(sizeof(kMoveTypes) / sizeof(kMoveTypes[0]) == ANIM_FIXED_MOVETYPE_COUNT);

// The index is the event number and selects the entry of PlayerAnimScriptData::events that the
// block fills.
constexpr AnimKeyword kEvents[] = {
    KW("DEATH"),          KW("FIREWEAPON"),         KW("JUMP"),
    KW("JUMPBK"),         KW("LAND"),               KW("DROPWEAPON"),
    KW("RAISEWEAPON"),    KW("CLIMBMOUNT"),         KW("CLIMBDISMOUNT"),
    KW("RELOAD"),         KW("MELEEATTACK"),        KW("KNIFE_MELEE"),
    KW("KNIFE_MELEE_CHARGE"), KW("KNIFE_MELEE_CHARGE_HIGH"), KW("KNIFE_MELEE_CHARGE_LOW"),
    KW("SHELLSHOCK"),     KW("STUNNED"),            KW("ROCKET_CORPSE"),
    KW("FLINCH"),         KW("PREPARE_GRENADE"),    KW("PREPARE_GRENADE_THROWBACK"),
    KW("PREPARE_THROWINGKNIFE"), KW("THROW_GRENADE"), KW("THROWBACK_GRENADE"),
    KW("THROW_THROWINGKNIFE"), KW("DETONATE"),      KW("PULLOUT_TROPHYSYSTEM"),
    KW("KILLSTREAK_ACTIVATION")};
static_assert(sizeof(kEvents) / sizeof(kEvents[0]) == ANIM_EVENT_COUNT);

constexpr AnimKeyword kBodyParts[] = {KW("** UNUSED **"), KW("LEGS"), KW("TORSO"), KW("BOTH"), KW("SKIP")};

// The position is the condition type. kConditionKinds and the case numbers in
// BG_AnimConditionValueNames use the same numbering, so inserting a word means changing all three
// together.
constexpr AnimKeyword kConditions[] = {
    KW("PLAYERANIMTYPE"), KW("WEAPONCLASS"),  KW("MOUNTED"),         KW("MOVETYPE"),   KW("INFLICTOR_MOVETYPE"),
    KW("CROUCHING"),      KW("FIRING"),       KW("WEAPON_POSITION"), KW("STRAFING"),   KW("DAMAGETYPE"),
    KW("HITLOCATION"),    KW("HITDIRECTION"), KW("USING_ALTERNATE"), KW("AKIMBO"),     KW("NEXTWEAPON"),
    KW("NEXTWEAPON_AKIMBO"), KW("PLAYERANIMTYPEPRIMARY"), KW("MANTLE_STATE"), KW("FEMALE"), KW("JUGGERNAUT"),
    KW("BALL_CARRIER"),   KW("HAS_MELEE_WEAPON")};
static_assert(sizeof(kConditions) / sizeof(kConditions[0]) == ANIM_CONDITION_TYPE_COUNT);

constexpr AnimConditionKind B = ANIM_COND_KIND_BITS;
constexpr AnimConditionKind V = ANIM_COND_KIND_VALUE;
// Parallel to kConditions: entry 3 makes MOVETYPE a bit condition, entry 5 makes CROUCHING a plain
// value. Only bit conditions can have defines. The assert compares a size in bytes with a count,
// so it also requires the enum to be one byte wide.
constexpr AnimConditionKind kConditionKinds[] = {B, B, V, B, B, V, V, V, V, V, V,
                                                 V, V, V, B, V, B, B, V, V, V, V};
static_assert(sizeof(kConditionKinds) == ANIM_CONDITION_TYPE_COUNT);

constexpr AnimKeyword kWeaponClasses[] = {
    KW("RIFLE"), KW("SNIPER"), KW("MG"),     KW("SMG"),      KW("SPREAD"),   KW("PISTOL"),     KW("GRENADE"),
    KW("ROCKETLAUNCHER"), KW("TURRET"), KW("THROWINGKNIFE"), KW("NON-PLAYER"), KW("ITEM"), KW("CONE"), KW("BEAM"),
    KW("SHIELD"), KW("HOVER"), KW("CLOAK"), KW("PING"), KW("REPULSOR"), KW("ADRENALINE"), KW("HEALTH"), KW("MUTE"),
    KW("UNDERWATER"), KW("BALL")};
constexpr AnimKeyword kMounted[] = {KW("** UNUSED **"), KW("MG42"), KW("REMOTE")};
constexpr AnimKeyword kWeaponPositions[] = {KW("HIP"), KW("ADS"), KW("RAISED")};
constexpr AnimKeyword kStrafing[] = {KW("NOT"), KW("LEFT"), KW("RIGHT")};
constexpr AnimKeyword kDamageTypes[] = {KW("DAMAGE_BULLET"),    KW("DAMAGE_EXPLOSION_LIGHT"), KW("DAMAGE_EXPLOSION"),
                                        KW("DAMAGE_MELEE"),     KW("DAMAGE_MELEE_DOG"),       KW("DAMAGE_MELEE_ALIEN"),
                                        KW("DAMAGE_MELEE_ALT")};
constexpr AnimKeyword kHitLocations[] = {KW("HIT_TORSO"), KW("HIT_HEAD"), KW("HIT_NECK"), KW("HIT_LEGS")};
constexpr AnimKeyword kHitDirections[] = {KW("HIT_FRONT"), KW("HIT_LEFT"), KW("HIT_RIGHT"), KW("HIT_BACK")};
constexpr AnimKeyword kMantleStates[] = {
    KW("NONE"),           KW("mantle_64_UP"),   KW("mantle_56_UP"),   KW("mantle_48_UP"),   KW("mantle_40_UP"),
    KW("mantle_32_UP"),   KW("mantle_24_UP"),   KW("mantle_16_UP"),   KW("mantle_64_OVER"), KW("mantle_56_OVER"),
    KW("mantle_48_OVER"), KW("mantle_40_OVER"), KW("mantle_32_OVER"), KW("mantle_24_OVER"), KW("mantle_16_OVER")};

constexpr int kAnimTypeNameSize = 64;

// names[i].name points into text[i] of the same table, so registered names do not depend on the
// caller's string staying alive. Slots at or beyond count may hold leftovers from an earlier fill.
struct AnimTypeTable {
  char text[ANIM_MAX_PLAYER_ANIM_TYPES][kAnimTypeNameSize];
  AnimKeyword names[ANIM_MAX_PLAYER_ANIM_TYPES];
  int count;
};
// One table per loading thread: both modules refill it before their parse.
thread_local AnimTypeTable t_animTypes;

// Null selects RegisterWithScriptVm; BeginParse makes that choice once per parse.
PlayerAnimRegisterFunc s_registerFunc;
PlayerAnimScriptData* s_currentScriptData;

// Takes the size from the array type, so it does not compile for a plain pointer, where sizeof
// arithmetic would give a wrong count.
template <int N>
constexpr int Count(const AnimKeyword (&)[N]) {
  return N;
}

// Default registration: the name becomes an animation of the tree "multiplayer" for the
// loading module's animation user (0 client game, 1 game logic); resolving writes the node
// index into the handle's low 16 bits.
void RegisterWithScriptVm(const char* name, uint64_t* handle) {
  *handle = 0;
  // A thread without a game context registers for the game logic's animation user. The handle was
  // cleared first because resolving fills just its low 16 bits and would leave old upper bits in
  // place.
  const GameModuleContext* context = BG_GetThreadGameContext();
  const int set = context ? context->module : SCR_GAME_ANIMTREE_SET;
  Scr_AddAnimReferenceByName("multiplayer", name, reinterpret_cast<uint8_t*>(handle), set);
}

bool IsToken(const char* token, const char* word) { return I_stricmp(token, word) == 0; }

// The '=' must stand on the same line as the name before it, separated so that it forms a token of
// its own. An empty token means the line has ended.
void ExpectEquals(const char** text) {
  const char* token = Com_ParseTokenOnLine(text);
  if (!token[0]) BG_AnimParseError("BG_AnimParseAnimScript: expected '=', found end of line");
  if (strcmp(token, "=") != 0) BG_AnimParseError("BG_AnimParseAnimScript: expected '=', found '%s'", token);
}

// The scratch buffer goes back however the parse ends.
struct ScriptFileReading {
  ScratchBuffer buffer{};
  ScriptFileReading() { Scratch_Begin(&buffer, ANIM_SCRIPT_FILE_SIZE); }
  ~ScriptFileReading() { Scratch_End(&buffer); }
  // Copying is ruled out because two objects would each end the same scratch buffer.
  ScriptFileReading(const ScriptFileReading&) = delete;
  ScriptFileReading& operator=(const ScriptFileReading&) = delete;
  char* Text() { return static_cast<char*>(Scratch_GetBuffer(&buffer)); }
};

// For file "a" and map "b" this gives "mp/a_b.script" when mapSpecific is set and "mp/a.script"
// otherwise. BG_AnimParseError calls it too, so fileName, mapName and mapSpecific must describe
// the file being parsed for as long as its text is read.
void BuildPath(char* out, int size) {
  if (g_animParse.mapSpecific) {
    I_snprintf(out, size, "mp/%s_%s.script", g_animParse.fileName, g_animParse.mapName);
  } else {
    I_snprintf(out, size, "mp/%s.script", g_animParse.fileName);
  }
}

// Defines, sets and names

void ParseDefine(const char** text) {
  const char* token = Com_ParseTokenOnLine(text);
  if (!token[0]) BG_AnimParseError("BG_AnimParseAnimScript: expected condition type string");
  const int type = BG_IndexForString(token, kConditions, ANIM_CONDITION_TYPE_COUNT, false);
  // A define stores a bit mask, so value conditions are refused. The bit types 0, 1, 3, 4, 14, 16
  // and 17 each have a name table in BG_AnimConditionValueNames, so values is not null below.
  if (kConditionKinds[type] != ANIM_COND_KIND_BITS) {
    BG_AnimParseError("BG_AnimParseAnimScript: can not make a define of type '%s'", token);
  }
  int& count = g_animParse.defineCount[type];
  if (count >= ANIM_MAX_DEFINES_PER_TYPE) {
    BG_AnimParseError("BG_AnimParseAnimScript: number of defines of type '%s' exceeds limit of %d", kConditions[type].name,
                      ANIM_MAX_DEFINES_PER_TYPE);
  }
  token = Com_ParseTokenOnLine(text);
  if (!token[0]) BG_AnimParseError("BG_AnimParseAnimScript: expected condition define string");
  AnimDefine& define = g_animParse.defines[type][count];
  define.name = BG_CopyStringIntoBuffer(token);
  define.hash = BG_KeywordHash(define.name);
  ExpectEquals(text);
  int valueCount = 0;
  const AnimKeyword* values = BG_AnimConditionValueNames(type, &valueCount);
  BG_ParseConditionBits(text, values, valueCount, type, &define.value);
  // Raised last, so while the values are being parsed the new define is not yet counted among the
  // known ones.
  count++;
}

// The position changes nothing but the wording of the error. ANIM_BP_UNUSED tells the lookup that
// no body part plays this animation directly, which exempts it from the index limit for played
// animations.
void ReadSetAnim(const char** text, uint16_t* out, int position) {
  const char* token = Com_ParseTokenOnLine(text);
  if (!token[0]) {
    BG_AnimParseError(position < 3 ? "BGParseCommands: expected animation" : "BG_ParseCommands: expected animation");
  }
  *out = static_cast<uint16_t>(BG_AnimationIndexForString(token, ANIM_BP_UNUSED, g_animParse.usage));
}

// The name and the eight animations share one index in aimSetNames and data->aimSets, so a name
// lookup gives the set number directly. All eight must follow on the same line.
void ParseAimSet(const char** text) {
  const char* token = Com_ParseTokenOnLine(text);
  if (!token[0]) BG_AnimParseError("BG_AnimParseAnimScript: expected aim set name string");
  if (g_animParse.aimSetCount >= ANIM_MAX_AIM_SETS) {
    BG_AnimParseError("BG_AnimParseAnimScript: number of aimsets exceeds limit of %d", ANIM_MAX_AIM_SETS);
  }
  AnimKeyword& name = g_animParse.aimSetNames[g_animParse.aimSetCount];
  name.name = BG_CopyStringIntoBuffer(token);
  name.hash = BG_KeywordHash(name.name);
  ExpectEquals(text);
  AimSet& set = g_animParse.data->aimSets[g_animParse.aimSetCount];
  // The order of the words in the script is the order of the slots in anims.
  for (int i = 0; i < 8; i++) ReadSetAnim(text, &set.anims[i], i);
  g_animParse.aimSetCount++;
}

// Works as ParseAimSet does, with two animations: left first, then right.
void ParseLeanSet(const char** text) {
  const char* token = Com_ParseTokenOnLine(text);
  if (!token[0]) BG_AnimParseError("BG_AnimParseAnimScript: expected lean set name string");
  if (g_animParse.leanSetCount >= ANIM_MAX_LEAN_SETS) {
    BG_AnimParseError("BG_AnimParseAnimScript: number of leansets exceeds limit of %d", ANIM_MAX_LEAN_SETS);
  }
  AnimKeyword& name = g_animParse.leanSetNames[g_animParse.leanSetCount];
  name.name = BG_CopyStringIntoBuffer(token);
  name.hash = BG_KeywordHash(name.name);
  ExpectEquals(text);
  LeanSet& set = g_animParse.data->leanSets[g_animParse.leanSetCount];
  ReadSetAnim(text, &set.left, 0);
  ReadSetAnim(text, &set.right, 1);
  g_animParse.leanSetCount++;
}

// The index of a name is its place in the declared order. A repeated name takes another slot, but
// BG_IndexForString stops at the first match, so the later entry is not found by name.
void AddName(const char* token, AnimKeyword* names, int* count, int limit, const char* what) {
  if (*count >= limit) BG_AnimParseError("BG_AnimParseAnimScript: number of %s exceeds limit of %d", what, limit);
  names[*count].name = BG_CopyStringIntoBuffer(token);
  names[*count].hash = BG_KeywordHash(names[*count].name);
  (*count)++;
}

// Items, blocks and transitions

void AppendItem(const char** text, AnimScript* script) {
  AnimScriptItem conditions{};
  BG_ParseConditions(text, &conditions);
  if (script->numItems >= ANIM_MAX_ITEMS_PER_SCRIPT) {
    BG_AnimParseError("BG_AnimParseAnimScript: exceeded maximum items per script (%i)", ANIM_MAX_ITEMS_PER_SCRIPT);
  }
  PlayerAnimScriptData* data = g_animParse.data;
  if (data->numItems >= ANIM_MAX_ITEMS) {
    BG_AnimParseError("BG_AnimParseAnimScript: exceeded maximum global items (%i)", ANIM_MAX_ITEMS);
  }
  AnimScriptItem* item = &data->items[data->numItems++];
  *item = conditions;
  script->items[script->numItems++] = item;
  // Commands in the braces that follow are added to this item, until another item starts or the
  // script block closes.
  g_animParse.item = item;
}

// One trigger line can yield several transitions. They are placed next to each other in the pool
// so that BG_ParseTransition can treat them as one array: with 10 records in use and a line
// yielding 3, triggerLine points at record 10 and records 10 to 12 are filled.
void ParseTriggerLine(const char** text) {
  AnimScriptTransition triggers[ANIM_MAX_TRANSITIONS_PER_SCRIPT];
  int count = 0;
  BG_ParseTransitionTrigger(text, triggers, &count);
  AnimScript* script = g_animParse.script;
  if (script->numTransitions + count > ANIM_MAX_TRANSITIONS_PER_SCRIPT) {
    BG_AnimParseError("BG_AnimParseAnimScript: exceeded maximum transitions per script (%i)",
                      ANIM_MAX_TRANSITIONS_PER_SCRIPT);
  }
  PlayerAnimScriptData* data = g_animParse.data;
  // The whole line is checked against both limits before any record is claimed, so the copy loop
  // needs no checks.
  if (data->numTransitions + count > ANIM_MAX_TRANSITIONS) {
    BG_AnimParseError("BG_AnimParseAnimScript: exceeded maximum global transitions (%i)", ANIM_MAX_TRANSITIONS);
  }
  g_animParse.triggerLine = &data->transitions[data->numTransitions];
  g_animParse.triggerCount = count;
  for (int i = 0; i < count; i++) {
    AnimScriptTransition* t = &data->transitions[data->numTransitions++];
    *t = triggers[i];
    script->transitions[script->numTransitions++] = t;
  }
}

// Reads across line ends, unlike ExpectEquals, so the brace may stand on the line after its
// header.
void ExpectOpenBrace(const char** text) {
  const char* token = Com_ParseToken(text);
  if (strcmp(token, "{") != 0) BG_AnimParseError("BG_AnimParseAnimScript: expected '{'");
}

// Reads options up to the end of the line, each with an optional trailing comma. StartScript must
// have run before, since it clears the script flags, the sync group and noPitchAiming that are set
// here.
void ParseMoveTypeOptions(const char** text) {
  char word[PARSE_TOKEN_SIZE];
  for (;;) {
    const char* token = Com_ParseTokenOnLine(text);
    if (!token[0]) return;
    BG_AnimStripComma(token, word, sizeof(word));
    if (IsToken(word, "sync")) {
      token = Com_ParseTokenOnLine(text);
      if (!token[0]) BG_AnimParseError("BG_AnimParseAnimScript: expected sync group");
      BG_AnimStripComma(token, word, sizeof(word));
      // The group is stored one higher because 0 means none: the second declared group has index 1
      // and becomes 2. An undeclared group is an error.
      g_animParse.syncGroup =
          BG_IndexForString(word, g_animParse.syncGroupNames, g_animParse.syncGroupCount, false) + 1;
    } else if (IsToken(word, "choose_once")) {
      g_animParse.script->flags |= ANIMSCRIPT_CHOOSE_ONCE;
    } else if (IsToken(word, "prone_transition")) {
      g_animParse.script->flags |= ANIMSCRIPT_PRONE_TRANSITION;
    } else if (IsToken(word, "interrupt_torso")) {
      g_animParse.script->flags |= ANIMSCRIPT_INTERRUPT_TORSO;
    } else if (IsToken(word, "no_pitch_aiming")) {
      g_animParse.noPitchAiming = true;
    } else {
      BG_AnimParseError(
          "BG_AnimParseAnimScript: expected 'sync', 'choose_once', 'prone_transition', 'interrupt_torso', or "
          "'no_pitch_aiming'");
    }
  }
}

[[noreturn]] void Unexpected(const char* token) { BG_AnimParseError("BG_AnimParseAnimScript: unexpected '%s'", token); }

// Starts from an empty script, so a second block for the same move type or event replaces the
// first instead of adding to it. The sync group and pitch flag are cleared here so that they do
// not leak in from the previous block.
void StartScript(AnimScript* script) {
  *script = AnimScript{};
  g_animParse.script = script;
  g_animParse.item = nullptr;
  g_animParse.syncGroup = 0;
  g_animParse.noPitchAiming = false;
}

// Braces common to both block sections; true when the token was one.
bool ParseBrace(const char* token, int closesScriptAt) {
  AnimParseGlobals& p = g_animParse;
  if (strcmp(token, "{") == 0) {
    // The depth is tested first, which keeps the read inside the four markers.
    if (p.depth >= 4 || p.markers[p.depth] == -1) Unexpected(token);
    p.depth++;
    return true;
  }
  if (strcmp(token, "}") == 0) {
    if (p.depth == 0) Unexpected(token);
    p.depth--;
    p.markers[p.depth] = -1;
    if (p.depth == closesScriptAt) {
      p.script = nullptr;
      p.item = nullptr;
    }
    // Trigger records stay reachable at depth 3 and 4, inside a transitions block, and are dropped
    // once that block closes.
    if (p.depth < 3) p.triggerLine = nullptr;
    return true;
  }
  return false;
}

// Depth 3 is reached both by an item's commands and by a transitions block; this flag tells the
// two apart.
bool s_inTransitionBlock;

// Handles one token according to depth. In "state COMBAT { IDLE { conditions { commands } } }" the
// state header moves to depth 1, the brace after IDLE to 2 and the brace after the conditions to
// 3. A transitions block also opens depth 3, and each trigger line in it opens depth 4.
void ParseAnimationsToken(const char** text, const char* token) {
  AnimParseGlobals& p = g_animParse;
  if (ParseBrace(token, 1)) {
    if (p.depth < 3) s_inTransitionBlock = false;
    return;
  }
  switch (p.depth) {
    case 0: {
      if (p.markers[0] != -1 || !IsToken(token, "state")) {
        if (p.markers[0] != -1) Unexpected(token);
        BG_AnimParseError("BG_AnimParseAnimScript: expected 'state'");
      }
      const char* type = Com_ParseTokenOnLine(text);
      if (!type[0]) BG_AnimParseError("BG_AnimParseAnimScript: expected state type");
      const int state = BG_IndexForString(type, kStateTypes, Count(kStateTypes), false);
      ExpectOpenBrace(text);
      // ExpectOpenBrace has already consumed the brace, so ParseBrace will not see it and the
      // depth is set by hand. The two other ExpectOpenBrace calls in this function do the same.
      p.depth = 1;
      p.markers[0] = state;
      return;
    }
    case 1: {
      if (p.markers[1] != -1) Unexpected(token);
      const int moveType = BG_MoveTypeIndexForString(token);
      p.markers[1] = moveType;
      p.moveType = moveType;
      StartScript(&p.data->scripts[p.markers[0]][moveType]);
      // The fixed move types take no options: an extra word on their line comes back as the next
      // token and is rejected, because markers[1] is already set.
      if (moveType >= ANIM_FIXED_MOVETYPE_COUNT) ParseMoveTypeOptions(text);
      return;
    }
    case 2:
      if (IsToken(token, "transitions")) {
        // A transitions block may not come between an item's conditions and its opening brace.
        if (p.markers[2] != -1) Unexpected(token);
        p.item = nullptr;
        ExpectOpenBrace(text);
        p.depth = 3;
        s_inTransitionBlock = true;
        return;
      }
      if (p.markers[2] != -1) Unexpected(token);
      // The token is already the first word of the conditions, so the cursor goes back to let the
      // condition parser see the whole line. This must happen before another token is read, since
      // only the last one can be put back.
      BG_AnimPutBack(text);
      AppendItem(text, p.script);
      p.markers[2] = 1;
      return;
    case 3:
      BG_AnimPutBack(text);
      if (s_inTransitionBlock) {
        ParseTriggerLine(text);
        ExpectOpenBrace(text);
        p.depth = 4;
        p.markers[3] = 1;
      } else {
        BG_ParseCommands(text, p.script, p.item, p.usage);
      }
      return;
    case 4:
      BG_AnimPutBack(text);
      // Each line in the braces applies to the whole group of records made from the trigger line
      // above it.
      BG_ParseTransition(text, p.triggerLine, p.triggerCount);
      return;
    default:
      Unexpected(token);
  }
}

// Same scheme as ParseAnimationsToken with one level less, as events have no state around them:
// the event name stands at depth 0, conditions at depth 1 and commands at depth 2.
void ParseEventsToken(const char** text, const char* token) {
  AnimParseGlobals& p = g_animParse;
  if (ParseBrace(token, 0)) return;
  switch (p.depth) {
    case 0: {
      if (p.markers[0] != -1) Unexpected(token);
      const int event = BG_IndexForString(token, kEvents, ANIM_EVENT_COUNT, false);
      p.markers[0] = event;
      p.event = event;
      StartScript(&p.data->events[event]);
      const char* word = Com_ParseTokenOnLine(text);
      // The sync group is optional and must be on the event's own line. It is set after
      // StartScript, which would otherwise clear it.
      if (word[0]) {
        if (!IsToken(word, "sync")) BG_AnimParseError("BG_AnimParseAnimScript: expected 'sync'");
        word = Com_ParseTokenOnLine(text);
        if (!word[0]) BG_AnimParseError("BG_AnimParseAnimScript: expected sync group");
        p.syncGroup = BG_IndexForString(word, p.syncGroupNames, p.syncGroupCount, false) + 1;
      }
      return;
    }
    case 1:
      if (p.markers[1] != -1) Unexpected(token);
      BG_AnimPutBack(text);
      AppendItem(text, p.script);
      p.markers[1] = 1;
      return;
    case 2:
      BG_AnimPutBack(text);
      BG_ParseCommands(text, p.script, p.item, p.usage);
      return;
    default:
      Unexpected(token);
  }
}

// The section is not reset here, so a file that opens without a section word continues in the
// section where the previous file ended. The first file of a load starts in the defines section.
void ParseFile(const char* text) {
  AnimParseGlobals& p = g_animParse;
  char token[PARSE_TOKEN_SIZE];
  for (;;) {
    // The copy keeps the token intact while the section parsers read further tokens.
    I_strncpy(token, Com_ParseToken(&text), sizeof(token));
    if (!token[0]) break;
    // Section words are tested before anything else, so none of them can serve as a transition
    // move type or sync group name. Inside an open block they are an error.
    const int section = BG_IndexForString(token, kSections, ANIM_SECTION_COUNT, true);
    if (section >= 0) {
      if (p.depth != 0) Unexpected(token);
      p.section = section;
      p.moveType = 0;
      p.event = -1;
      continue;
    }
    switch (p.section) {
      case ANIM_SECTION_DEFINES:
        // In the defines, aim set and lean set sections, a token other than the expected keyword
        // is skipped without an error.
        if (IsToken(token, "set")) ParseDefine(&text);
        break;
      case ANIM_SECTION_AIM_SETS:
        if (IsToken(token, "aimset")) ParseAimSet(&text);
        break;
      case ANIM_SECTION_LEAN_SETS:
        if (IsToken(token, "leanset")) ParseLeanSet(&text);
        break;
      case ANIM_SECTION_TRANSITION_MOVETYPES:
        AddName(token, p.transitionNames, &p.transitionCount, ANIM_MAX_TRANSITION_MOVETYPES, "transition_movetypes");
        break;
      case ANIM_SECTION_SYNC_GROUPS:
        AddName(token, p.syncGroupNames, &p.syncGroupCount, ANIM_MAX_SYNC_GROUPS, "sync_groups");
        break;
      case ANIM_SECTION_ANIMATIONS:
        ParseAnimationsToken(&text, token);
        break;
      default:
        ParseEventsToken(&text, token);
        break;
    }
  }
  // Checked for each file, so a block cannot begin in one file and end in the next.
  if (p.depth != 0) BG_AnimParseError("BG_AnimParseAnimScript: unexpected end of file");
}

// Puts both passes in the same starting state. The pools are emptied by their counts alone and
// keep old contents beyond them. Setting stringsUsed to 0 lets new names overwrite the strings of
// the previous load.
void ResetParse(PlayerAnimScriptData* data) {
  AnimParseGlobals& p = g_animParse;
  for (auto& state : data->scripts) {
    for (AnimScript& s : state) s = AnimScript{};
  }
  for (AnimScript& s : data->events) s = AnimScript{};
  data->numItems = 0;
  data->numTransitions = 0;
  data->numTurnSets = 0;
  data->numTwitchSets = 0;
  p.stringsUsed = 0;
  memset(p.defineCount, 0, sizeof(p.defineCount));
  p.aimSetCount = p.leanSetCount = p.transitionCount = p.syncGroupCount = 0;
  p.section = ANIM_SECTION_DEFINES;
  p.depth = 0;
  for (int& m : p.markers) m = -1;
  p.moveType = 0;
  p.event = -1;
  p.script = nullptr;
  p.item = nullptr;
  p.triggerLine = nullptr;
  p.triggerCount = 0;
  p.syncGroup = 0;
  p.noPitchAiming = false;
  s_inTransitionBlock = false;
}

// Both passes look names up by hash: the collecting pass in the name list, the filling pass in
// the animation table.
uint32_t LookupSlot(uint32_t hash) { return hash & (sizeof(g_animParse.lookup) / sizeof(uint16_t) - 1); }

// Slots hold index + 1 so that 0 can mean free. The probe ends at a free slot, so the table must
// never be completely full.
void LookupInsert(uint32_t hash, int index) {
  uint32_t slot = LookupSlot(hash);
  while (g_animParse.lookup[slot]) slot = LookupSlot(slot + 1);
  g_animParse.lookup[slot] = static_cast<uint16_t>(index + 1);
}

// The collecting pass starts with the names already in the caller's list, so a list that is not
// empty is extended without duplicates.
void BuildLookup() {
  memset(g_animParse.lookup, 0, sizeof(g_animParse.lookup));
  if (!BG_AnimFilling()) {
    for (int i = 0; i < *g_animParse.nameCount; i++) LookupInsert(g_animParse.names[i].hash, i);
    return;
  }
  const PlayerAnimScriptData* data = g_animParse.data;
  for (uint32_t i = 0; i < data->numAnimations; i++) {
    // Unnamed animations have no text to compare and stay out of the table, so scripts cannot
    // refer to them.
    if (!(data->animations[i].flags & PANIM_NOT_NAMED) && data->animations[i].name) {
      LookupInsert(data->animations[i].nameHash, static_cast<int>(i));
    }
  }
}

}  // namespace

// Takes effect at the next BeginParse; a parse already running keeps the function it started with.
void BG_SetPlayerAnimRegisterFunc(PlayerAnimRegisterFunc func) { s_registerFunc = func; }

// Set when a parse begins, so the data may still be incomplete while that parse runs. Null before
// the first one.
PlayerAnimScriptData* BG_GetCurrentScriptData() { return s_currentScriptData; }

uint32_t BG_KeywordHash(const char* text) { return KeywordHash(text); }

// Returns the first match, so with repeated names the earliest entry wins. A count of 0 is allowed
// even with a null table. With allowMissing false an unknown word raises the parse error, so such
// callers need not check for -1.
int BG_IndexForString(const char* token, const AnimKeyword* table, int count, bool allowMissing) {
  const uint32_t hash = BG_KeywordHash(token);
  for (int i = 0; i < count; i++) {
    if (table[i].hash == hash && I_stricmp(table[i].name, token) == 0) return i;
  }
  if (!allowMissing) BG_AnimParseError("BG_IndexForString: unknown token '%s'", token);
  return -1;
}

// Fixed names win over declared ones. Declared names follow the 23 fixed ones: the first is move
// type 23, the third 25.
int BG_MoveTypeIndexForString(const char* token) {
  const int fixed = BG_IndexForString(token, kMoveTypes, ANIM_FIXED_MOVETYPE_COUNT, true);
  if (fixed >= 0) return fixed;
  return BG_IndexForString(token, g_animParse.transitionNames, g_animParse.transitionCount, false) +
         ANIM_FIXED_MOVETYPE_COUNT;
}

// The result depends on the pass: an index into the caller's name list while collecting, an index
// into data->animations while filling. Indexes from the collecting pass therefore must not be used
// with the finished table; the filling pass reads the scripts again to get the final ones.
int BG_AnimationIndexForString(const char* name, int bodyPart, uint8_t* usage) {
  AnimParseGlobals& p = g_animParse;
  const uint32_t hash = BG_KeywordHash(name);
  for (uint32_t slot = LookupSlot(hash); p.lookup[slot]; slot = LookupSlot(slot + 1)) {
    const int index = p.lookup[slot] - 1;
    if (!BG_AnimFilling()) {
      const PlayerAnimNameRecord& r = p.names[index];
      if (r.hash == hash && I_stricmp(r.name, name) == 0) return index;
    } else {
      const PlayerAnim& a = p.data->animations[index];
      if (a.nameHash == hash && I_stricmp(a.name, name) == 0) {
        // A played animation travels in the player state with the toggle bit above its index.
        if (bodyPart != ANIM_BP_UNUSED && static_cast<uint32_t>(index) >= ANIM_TOGGLE_BIT) {
          BG_AnimParseError("BG_AnimationIndexForString: player animation '%s' is entry %d of the player tree; "
                            "the animations the scripts play lie below %d",
                            name, index, static_cast<int>(ANIM_TOGGLE_BIT));
        }
        // The latest lookup of an animation decides its entry. The collecting pass returns without
        // touching usage.
        if (usage) usage[index] = static_cast<uint8_t>(bodyPart);
        return index;
      }
    }
  }
  // The filling pass cannot add animations, so a name absent from the table is an error there.
  // Everything below runs in the collecting pass.
  if (BG_AnimFilling()) BG_AnimParseError("BG_AnimationIndexForString: unknown player animation '%s'", name);
  const int length = static_cast<int>(strlen(name));
  if (length > ANIM_MAX_ANIM_NAME) {
    BG_AnimParseError("BG_AnimationIndexForString: length (%d) of anim name '%s' exceeds limit of %d", length, name,
                      ANIM_MAX_ANIM_NAME);
  }
  // The callers hold ANIM_MAX_PLAYER_ANIMS records.
  if (*p.nameCount >= ANIM_MAX_PLAYER_ANIMS) {
    BG_AnimParseError("BG_AnimationIndexForString: more than %d player animations", ANIM_MAX_PLAYER_ANIMS);
  }
  const int index = (*p.nameCount)++;
  PlayerAnimNameRecord& r = p.names[index];
  r.hash = hash;
  memcpy(r.name, name, static_cast<size_t>(length) + 1);
  r.handle = 0;
  // The function receives the addresses of the record's own name and handle. If it keeps them to
  // resolve the handle later, the caller's record array must stay in place until then.
  p.registerFunc(r.name, &r.handle);
  // Makes the next use of the same name find this record instead of registering it twice.
  LookupInsert(hash, index);
  return index;
}

// Indexes may arrive in any order and with gaps. With count 2 and index 5, slots 2 to 4 get an
// empty name and count becomes 6; registering index 3 later fills its slot and leaves count alone.
void BG_RegisterPlayerAnimType(int index, const char* name) {
  AnimTypeTable& t = t_animTypes;
  if (index < 0 || index >= ANIM_MAX_PLAYER_ANIM_TYPES) {
    Com_Error(ERR_DROP, "BG_RegisterPlayerAnimType: index %d out of range, max is %d", index, ANIM_MAX_PLAYER_ANIM_TYPES);
  }
  if (strlen(name) >= kAnimTypeNameSize) {
    Com_Error(ERR_DROP, "BG_RegisterPlayerAnimType: name '%s' longer than %d characters", name, kAnimTypeNameSize - 1);
  }
  I_strncpy(t.text[index], name, kAnimTypeNameSize);
  t.names[index] = AnimKeyword{t.text[index], BG_KeywordHash(t.text[index])};
  if (index >= t.count) {
    for (int i = t.count; i < index; i++) t.names[i] = AnimKeyword{"", 0};
    t.count = index + 1;
  }
}

// Clearing the count is enough: old names lie beyond it, and the gap loop above overwrites those
// that would come back into range.
void BG_ResetPlayerAnimTypes() { t_animTypes.count = 0; }

// Looks at the calling thread's table. Slot 0 must have a real name, so a table whose first entry
// is just a filled gap does not count as loaded.
bool BG_PlayerAnimTypesLoaded() { return t_animTypes.count > 0 && t_animTypes.names[0].name[0]; }

// Adds the script path and current line to the message, so it belongs inside a parse, where
// fileName and the parse session are set. Callers carry on as if it cannot return, and the
// unreachable mark tells the compiler the same; Com_Error with ERR_DROP must leave the function.
void BG_AnimParseError(const char* format, ...) {
  char message[1024];
  va_list ap;
  va_start(ap, format);
  I_vsnprintf(message, sizeof(message), format, ap);
  va_end(ap);
  char path[128];
  BuildPath(path, sizeof(path));
  const int line = Com_GetCurrentParseLine();
  Com_Error(ERR_DROP, "%s: (%s, line %i)", message, path, line);
  __builtin_unreachable();
}

// Packs strings one after another with their terminators. The pointer stays valid until ResetParse
// starts the next load. The test keeps one byte spare, so the longest string an empty buffer
// accepts is ANIM_STRING_BUFFER_SIZE - 2 characters.
const char* BG_CopyStringIntoBuffer(const char* text) {
  AnimParseGlobals& p = g_animParse;
  const int length = static_cast<int>(strlen(text));
  if (p.stringsUsed + length + 1 >= ANIM_STRING_BUFFER_SIZE) {
    BG_AnimParseError("BG_CopyStringIntoBuffer: out of buffer space");
  }
  char* out = p.strings + p.stringsUsed;
  memcpy(out, text, static_cast<size_t>(length) + 1);
  p.stringsUsed += length + 1;
  return out;
}

// "sync," becomes "sync", and a lone comma becomes an empty string. The comma is looked for after
// the copy, so in a token cut to size it is the last kept character that counts.
const char* BG_AnimStripComma(const char* token, char* out, int size) {
  I_strncpy(out, token, size);
  const size_t length = strlen(out);
  if (length > 0 && out[length - 1] == ',') out[length - 1] = '\0';
  return out;
}

void BG_AnimPutBack(const char** text) { *text = Com_GetLastTokenPos(); }

const AnimKeyword* BG_AnimMoveTypeNames() { return kMoveTypes; }
const AnimKeyword* BG_AnimEventNames() { return kEvents; }
const AnimKeyword* BG_AnimConditionNames() { return kConditions; }
const AnimKeyword* BG_AnimBodyPartNames() { return kBodyParts; }
AnimConditionKind BG_AnimConditionKind(int type) { return kConditionKinds[type]; }

// The case numbers are positions in kConditions. Types 0, 14 and 16 share the anim type names of
// the calling thread, so that table must be filled first. Types 3 and 4 offer just the fixed move
// types, not those declared in the script. Conditions without named values, such as CROUCHING,
// give null and 0.
const AnimKeyword* BG_AnimConditionValueNames(int type, int* count) {
  switch (type) {
    case 0:
    case 14:
    case 16:
      *count = t_animTypes.count;
      return t_animTypes.names;
    case 1: *count = Count(kWeaponClasses); return kWeaponClasses;
    case 2: *count = Count(kMounted); return kMounted;
    case 3:
    case 4: *count = ANIM_FIXED_MOVETYPE_COUNT; return kMoveTypes;
    case 7: *count = Count(kWeaponPositions); return kWeaponPositions;
    case 8: *count = Count(kStrafing); return kStrafing;
    case 9: *count = Count(kDamageTypes); return kDamageTypes;
    case 10: *count = Count(kHitLocations); return kHitLocations;
    case 11: *count = Count(kHitDirections); return kHitDirections;
    case 17: *count = Count(kMantleStates); return kMantleStates;
    default: *count = 0; return nullptr;
  }
}

namespace {

// Files are parsed in this order over one shared state, so a file can use the defines, sets and
// names of those before it but not of those after it.
const char* const kScriptFiles[ANIM_SCRIPT_FILE_COUNT] = {"playeranim_mp_defines_ng", "playeranim_mp_states_0_ng",
                                                          "playeranim_mp_states_1_ng", "playeranim_mp_states_2_ng",
                                                          "playeranim_mp_events_ng"};

// A null names list selects the filling pass. The pointers are kept, not copied, so mapName and
// the lists must outlive the parse. The data and name fields are set first because ResetParse and
// BuildLookup work on them.
void BeginParse(PlayerAnimScriptData* scriptData, const char* mapName, PlayerAnimNameRecord* names, int* nameCount,
                uint8_t* usage) {
  AnimParseGlobals& p = g_animParse;
  s_currentScriptData = scriptData;
  p.data = scriptData;
  p.names = names;
  p.nameCount = nameCount;
  p.usage = usage;
  p.registerFunc = s_registerFunc ? s_registerFunc : RegisterWithScriptVm;
  p.mapName = mapName ? mapName : "";
  p.mapSpecific = false;
  ResetParse(scriptData);
  BG_RegisterPlayerAnimTypes();
  BuildLookup();
}

// One file's text through its own parse session.
void ParseText(const char* path, const char* text) {
  struct Session {
    // The session ends in the destructor, so it is also closed when the stack unwinds out of
    // ParseFile.
    explicit Session(const char* name) { Com_BeginParseSession(name); }
    ~Session() { Com_EndParseSession(); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
  } session(path);
  ParseFile(text);
}

}  // namespace

void BG_AnimParseAnimScript(PlayerAnimScriptData* scriptData, const char* mapName, PlayerAnimNameRecord* names,
                            int* nameCount, uint8_t* usage) {
  AnimParseGlobals& p = g_animParse;
  BeginParse(scriptData, mapName, names, nameCount, usage);
  // One buffer serves all files, and each read replaces the text before it. Names needed later
  // survive because BG_CopyStringIntoBuffer has copied them out.
  ScriptFileReading reading;
  for (const char* file : kScriptFiles) {
    p.fileName = file;
    char path[128];
    // The flag is set on trial to build the map's own path, then kept only if that raw file
    // exists, and the path is built again to match. For map "b" without its own file,
    // "mp/a_b.script" falls back to "mp/a.script". Each file is decided separately, so a map may
    // replace just some of them.
    p.mapSpecific = true;
    BuildPath(path, sizeof(path));
    p.mapSpecific = p.mapName[0] && DB_XAssetExists(ASSET_TYPE_RAWFILE, path);
    BuildPath(path, sizeof(path));
    const char* text = DB_ReadRawFile(path, reading.Text(), ANIM_SCRIPT_FILE_SIZE);
    if (!text) Com_Error(ERR_DROP, "\x1f" "Couldn't load player animation script %s\n", path);
    ParseText(path, text);
  }
}

// Parses texts from memory instead of raw files; they must be in the order of kScriptFiles. The
// paths built here just label the parse session and error messages, and the empty map name keeps
// them in the general form.
void BG_AnimParseScriptTexts(PlayerAnimScriptData* scriptData, PlayerAnimNameRecord* names, int* nameCount,
                             uint8_t* usage, const char* const texts[ANIM_SCRIPT_FILE_COUNT]) {
  AnimParseGlobals& p = g_animParse;
  BeginParse(scriptData, "", names, nameCount, usage);
  for (int i = 0; i < ANIM_SCRIPT_FILE_COUNT; i++) {
    p.fileName = kScriptFiles[i];
    char path[128];
    BuildPath(path, sizeof(path));
    ParseText(path, texts[i]);
  }
}
