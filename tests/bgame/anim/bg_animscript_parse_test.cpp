/*
 * Feeds small animation scripts to the parser and checks the tables it fills or the error it drops
 * with. Each test puts text into numbered script files, calls Load() and reads the result through
 * Data(), Index() and A(). The defines file is read before the state files, so names declared
 * there can be used in the later ones. Success tests follow conditions, commands, transitions and
 * derived attributes; failure tests go one step past a limit or break the grammar at one place.
 * Tables that load in a loop restart the database between cases, so that each case starts from
 * nothing.
 */
#include "bgame/anim/bg_animscript_parse.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "bgame/anim/player_anim_test_support.h"

namespace {

// These are the slots that SetFile() takes. A section may stand in any of them: the error cases
// put defines, aim sets and events into the second state file.
constexpr int kDefines = 0;
constexpr int kStates0 = 1;
constexpr int kStates1 = 2;
constexpr int kEvents = 4;

uint64_t Bit(int n) { return 1ull << n; }

// Joins the two 32-bit words of a condition, low word first, so that it can be compared with
// Bit(n) for n up to 63.
uint64_t Value(const AnimScriptCondition& c) { return c.value[0] | (static_cast<uint64_t>(c.value[1]) << 32); }

// Shared names for the other scripts. The two transition move types are numbered after the
// built-in ones and become 23 and 24. An aim set needs eight animations, a lean set two.
const char* kDefinesText = R"(defines
set MOVETYPE moving = RUN AND WALK
set WEAPONCLASS guns = RIFLE AND SMG
aim_sets
aimset std = aim_1 aim_2 aim_3 aim_4 aim_6 aim_7 aim_8 aim_9
lean_sets
leanset lean_std = lean_l lean_r
transition_movetypes
STAND_TO_CROUCH
CROUCH_TO_STAND
sync_groups
sg_stance
)";

class AnimScriptParseTest : public PlayerAnimTest {};

TEST_F(AnimScriptParseTest, KeywordHashWeightsLowerCaseCharactersByPosition) {
  // Each lower-cased character is multiplied by 119 plus its position and the products are summed:
  // "ab" gives 97 x 119 + 98 x 120 = 23303. Byte 0xE9 counts as -23, so its product of -2737 wraps
  // around in the unsigned result.
  const struct {
    const char* text;
    uint32_t hash;
  } cases[] = {
      {"", 0},
      {"a", 97 * 119},
      {"ab", 97 * 119 + 98 * 120},
      {"AB", 97 * 119 + 98 * 120},
      {"Run", 114 * 119 + 117 * 120 + 110 * 121},
      {"\xe9", static_cast<uint32_t>(-23 * 119)},  // sign-extended byte
  };
  for (const auto& c : cases) EXPECT_EQ(BG_KeywordHash(c.text), c.hash) << c.text;
}

// Every section of a script lands in its table.
TEST_F(AnimScriptParseTest, SectionsFillTheirTables) {
  SetFile(kDefines, kDefinesText);
  SetFile(kStates0, R"(animations
state COMBAT
{
  IDLE
  {
    MOVETYPE IDLE, WEAPONCLASS guns
    {
      BOTH stand_idle aim std lean lean_std
    }
    default
    {
      BOTH stand_idle_b
    }
  }
  RUN
  {
    MOVETYPE moving, STRAFING LEFT
    {
      LEGS run_left duration 600 blendtime 90
      TORSO run_torso
    }
  }
  STAND_TO_CROUCH sync sg_stance, choose_once interrupt_torso
  {
    transitions
    {
      movetype RUN, WALK
      {
        goto CROUCH_TO_STAND
      }
      anim_complete
      {
        exit
      }
    }
    default
    {
      BOTH stand_to_crouch
    }
  }
}
)");
  SetFile(kEvents, R"(events
RELOAD
{
  default
  {
    TORSO reload_rifle
  }
}
DEATH
{
  default
  {
    BOTH death_a local_melee_victim death_victim
  }
}
)");
  Load();
  const PlayerAnimScriptData* d = Data();
  // The first index is the state, COMBAT being 0, and the second the move type, IDLE being 1.
  const AnimScript& idle = d->scripts[0][1];
  ASSERT_EQ(idle.numItems, 2);
  // Conditions are kept in the order written, MOVETYPE before WEAPONCLASS, so the checks below can
  // address them by position.
  ASSERT_EQ(idle.items[0]->numConditions, 2);
  EXPECT_EQ(idle.items[0]->conditions[0].type, 3);
  EXPECT_EQ(Value(idle.items[0]->conditions[0]), Bit(1));
  EXPECT_EQ(Value(idle.items[0]->conditions[1]), Bit(0) | Bit(3));  // RIFLE and SMG
  // A default block is an item without conditions.
  EXPECT_EQ(idle.items[1]->numConditions, 0);
  EXPECT_EQ(idle.items[0]->commands[0].bodyPart, ANIM_BP_BOTH);
  EXPECT_EQ(idle.items[0]->commands[0].anim, Index("stand_idle"));

  const AnimScript& run = d->scripts[0][10];
  ASSERT_EQ(run.numItems, 1);
  // The define "moving" expands to WALK and RUN, bits 4 and 10.
  EXPECT_EQ(Value(run.items[0]->conditions[0]), Bit(4) | Bit(10));
  EXPECT_EQ(run.items[0]->conditions[1].type, 8);
  EXPECT_EQ(Value(run.items[0]->conditions[1]), 1u);
  ASSERT_EQ(run.items[0]->numCommands, 2);
  EXPECT_EQ(run.items[0]->commands[0].duration, 600);
  EXPECT_EQ(run.items[0]->commands[1].duration, 1000);  // the animation's own

  const AnimScript& toCrouch = d->scripts[0][23];
  EXPECT_EQ(toCrouch.flags, ANIMSCRIPT_CHOOSE_ONCE | ANIMSCRIPT_INTERRUPT_TORSO);
  // The line "movetype RUN, WALK" makes one transition per move type, in that order and with the
  // same target; anim_complete adds the third.
  ASSERT_EQ(toCrouch.numTransitions, 3);
  EXPECT_EQ(toCrouch.transitions[0]->kind, ANIM_TRANS_MOVETYPE);
  EXPECT_EQ(toCrouch.transitions[0]->moveType, 10);
  EXPECT_EQ(toCrouch.transitions[1]->moveType, 4);
  EXPECT_EQ(toCrouch.transitions[0]->target, 24);
  EXPECT_EQ(toCrouch.transitions[1]->target, 24);
  EXPECT_EQ(toCrouch.transitions[2]->kind, ANIM_TRANS_ANIM_COMPLETE);
  // An exit leaves the target at 0 instead of naming a move type.
  EXPECT_EQ(toCrouch.transitions[2]->target, 0);
  EXPECT_EQ(d->numTransitions, 3u);
  // Items are counted over all files: two for IDLE, one each for RUN, STAND_TO_CROUCH, RELOAD and
  // DEATH.
  EXPECT_EQ(d->numItems, 6u);

  // Attributes the filling pass derived.
  EXPECT_EQ(A("stand_idle").flags & PANIM_IDLE, PANIM_IDLE);
  EXPECT_EQ(A("stand_idle").speed, 0.0f);
  // Set numbers stored on an animation count from 1, so 1 means aimSets[0] and 0 means no set.
  EXPECT_EQ(A("stand_idle").aimSet, 1);
  EXPECT_EQ(A("stand_idle").leanSet, 1);
  EXPECT_EQ(A("stand_idle").moveTypes, Bit(1));
  // The flag comes from the item's STRAFING condition, and the right-hand flag must stay clear.
  EXPECT_EQ(A("run_left").flags & (PANIM_STRAFE_LEFT | PANIM_STRAFE_RIGHT), PANIM_STRAFE_LEFT);
  EXPECT_EQ(A("run_left").blendTime, 90);
  EXPECT_EQ(A("run_torso").moveTypes, 0u);  // a torso command marks no move type
  EXPECT_EQ(A("stand_to_crouch").flags & PANIM_TRANSITION, PANIM_TRANSITION);
  EXPECT_EQ(A("stand_to_crouch").syncGroup, 1);
  EXPECT_EQ(A("stand_to_crouch").speed, 0.0f);
  EXPECT_EQ(A("reload_rifle").flags & (PANIM_RELOAD | PANIM_ACTION_EVENT), PANIM_RELOAD | PANIM_ACTION_EVENT);
  EXPECT_EQ(A("death_a").flags & PANIM_DEATH, PANIM_DEATH);
  EXPECT_EQ(A("death_a").linkedAnim, Index("death_victim"));
  // The victim's animation is named only after local_melee_victim, but it still receives the death
  // flag of the command that links it.
  EXPECT_EQ(A("death_victim").flags & PANIM_DEATH, PANIM_DEATH);
  EXPECT_EQ(d->aimSets[0].anims[0], Index("aim_1"));
  // The eight entries are stored without a gap, so aim_9 ends up at index 7 even though no aim_5
  // exists.
  EXPECT_EQ(d->aimSets[0].anims[7], Index("aim_9"));
  EXPECT_EQ(d->leanSets[0].right, Index("lean_r"));
  EXPECT_EQ(BG_GetCurrentScriptData(), d);
}

// Condition values: defines, phrases joined by AND, removal after MINUS or NOT, commas.
TEST_F(AnimScriptParseTest, ConditionBitsCombineAndRemove) {
  // A value that opens with MINUS or NOT starts from all 64 bits and removes from there. The
  // removal carries on across AND, so "all MINUS IDLE AND IDLECR" clears bits 1 and 2.
  const uint64_t all = ~0ull;
  const struct {
    const char* line;
    int condition;
    uint64_t value;
  } cases[] = {
      {"MOVETYPE moving", 0, Bit(4) | Bit(10)},
      {"MOVETYPE RUN AND", 0, Bit(10)},
      {"MOVETYPE MINUS RUN", 0, all & ~Bit(10)},
      {"MOVETYPE NOT RUN", 0, all & ~Bit(10)},
      {"MOVETYPE all MINUS IDLE AND IDLECR", 0, all & ~(Bit(1) | Bit(2))},
      {"MOVETYPE IDLE AND CROUCH_TO_STAND", 0, Bit(1) | Bit(24)},
      {"MOVETYPE RUN, WEAPONCLASS PISTOL", 1, Bit(5)},
      {"MOVETYPE RUN , WEAPONCLASS PISTOL", 1, Bit(5)},
      {"MOVETYPE none, WEAPONCLASS MG", 0, Bit(0)},
      {"STRAFING RIGHT,", 0, 2},
      {"CROUCHING", 0, 1},
  };
  std::string text = "animations\nstate COMBAT\n{\nIDLE\n{\n";
  // Every case becomes one more item of the same IDLE script, which makes item i the result of
  // case i.
  for (const auto& c : cases) text += std::string(c.line) + "\n{\nBOTH idle_a\n}\n";
  text += "}\n}\n";
  SetFile(kDefines, kDefinesText);
  SetFile(kStates0, text);
  Load();
  const AnimScript& idle = Data()->scripts[0][1];
  // A wrong item count would shift every later comparison, so the test stops here instead of going
  // on.
  ASSERT_EQ(idle.numItems, static_cast<int>(std::size(cases)));
  for (size_t i = 0; i < std::size(cases); i++) {
    // Guards the index used on the next line, and fails if a comma has swallowed the following
    // condition.
    ASSERT_GT(idle.items[i]->numConditions, cases[i].condition) << cases[i].line;
    EXPECT_EQ(Value(idle.items[i]->conditions[cases[i].condition]), cases[i].value) << cases[i].line;
  }
}

// The message is only a part of the error text, since the parser adds its own prefix and the
// script position around it.
struct ErrorCase {
  int file;
  std::string text;
  const char* message;
};

// A body that opens the IDLE script of the combat state; the cases append their lines.
std::string InIdle(const std::string& lines) { return "animations\nstate COMBAT\n{\nIDLE\n{\n" + lines + "}\n}\n"; }
// Opens a script for a transition move type, where transitions and long durations can be tested.
// The name STAND_TO_CROUCH exists only if kDefinesText is loaded with it.
std::string InTransition(const std::string& lines) {
  return "animations\nstate COMBAT\n{\nSTAND_TO_CROUCH\n{\n" + lines + "}\n}\n";
}

TEST_F(AnimScriptParseTest, ErrorsNameTheMessageFileAndLine) {
  // The counting cases go exactly one over: six conditions against 5, twelve commands against 11,
  // six twitches against 5 and 6504 ms against 6503. Note that "MOVETYPE RUN AND ," fails, while a
  // bare AND at the end of the line is accepted by the condition test above.
  const ErrorCase cases[] = {
      {kStates1, "defines\nset STRAFING x = LEFT\n", "can not make a define of type 'STRAFING'"},
      {kStates1, "defines\nset MOVETYPE x RUN\n", "expected '=', found 'RUN'"},
      {kStates1, "defines\nset MOVETYPE x\n", "expected '=', found end of line"},
      {kStates1, "aim_sets\naimset a = a1 a2\n", "BGParseCommands: expected animation"},
      {kStates1, "aim_sets\naimset a = a1 a2 a3 a4\n", "BG_ParseCommands: expected animation"},
      {kStates1, InIdle("MOVETYPE RUN AND ,\n{\nBOTH a\n}\n"), "unexpected end of condition"},
      {kStates1, InIdle("MOVETYPE AND RUN\n{\nBOTH a\n}\n"), "BG_ParseConditionBits: unexpected 'AND'"},
      {kStates1, InIdle("{\n"), "BG_AnimParseAnimScript: unexpected '{'"},
      {kStates1, InIdle("CROUCHING FIRING AKIMBO FEMALE JUGGERNAUT BALL_CARRIER\n{\nBOTH a\n}\n"),
       "exceeded limit of 5 conditions"},
      {kStates1, InIdle("default\n{\nSKIP\n}\n"), "'skip' only valid for transition moveTypes"},
      {kStates1, InIdle("default\n{\nBOTH\n}\n"), "BG_ParseCommands: expected animation"},
      {kStates1, InIdle("default\n{\nARMS a\n}\n"), "BG_IndexForString: unknown token 'ARMS'"},
      {kStates1, InIdle("default\n{\nLEGS a turretanim\n}\n"), "can only be played on the 'both' body part"},
      {kStates1, InIdle("default\n{\nBOTH a rootmotion\n}\n"), "Root motion anim support disabled"},
      {kStates1, InIdle("default\n{\nBOTH a aim std\n}\ndefault\n{\nBOTH a aim other\n}\n"),
       "aim set must be the same for all uses of an animation"},
      {kStates1, InIdle("default\n{\nBOTH a knife_in_right_hand\n}\n"), "only be used for knife melee"},
      {kStates1, InIdle("default\n{\nBOTH a local_melee_victim b\n}\n"), "can only be used for death"},
      {kStates1, InIdle("default\n{\nBOTH a idle_transition\n}\n"), "can only be used for transition"},
      {kStates1, InIdle("default\n{\nBOTH a\nLEGS a\nLEGS a\nLEGS a\nLEGS a\nLEGS a\nLEGS a\nLEGS a\nLEGS a\n"
                        "LEGS a\nLEGS a\nLEGS a\n}\n"),
       "exceeded maximum number of animations (11)"},
      {kStates1, InIdle("default\n{\nBOTH a twitches\n{\nt1\nt2\nt3\nt4\nt5\nt6\n}\n}\n"),
       "number of twitches exceeds limit of 5"},
      {kStates1, InTransition("default\n{\nBOTH tr duration 6504\n}\n"),
       "is longer than limit of 6503 milliseconds"},
      {kStates1, InTransition("transitions\n{\nanim_change\n{\nignore\n}\n}\n"),
       "'ignore' can only be used with 'movetype' transition triggers"},
      {kStates1, InTransition("transitions\n{\nmovetype\n{\nexit\n}\n}\n"),
       "expected movetype or not_strafing, found end of line"},
      {kStates1, InTransition("transitions\n{\nanim_done\n{\nexit\n}\n}\n"), "unknown transition type"},
      {kStates1, "animations\nstate COMBAT\n{\nRUN\n{\n", "unexpected end of file"},
      {kStates1, "animations\nstate COMBAT\n{\nRUN\n}\n}\n}\n", "BG_AnimParseAnimScript: unexpected '}'"},
      {kStates1, "animations\nstate COMBAT\n{\nRUN\nWALK\n", "BG_AnimParseAnimScript: unexpected 'WALK'"},
      {kStates1, "animations\nRUN\n", "expected 'state'"},
      {kStates1, "animations\nstate COMBAT\n{\nSTAND_TO_CROUCH fast\n{\n}\n}\n", "expected 'sync', 'choose_once'"},
      {kStates1, "events\nJUMP hop\n", "BG_AnimParseAnimScript: expected 'sync'"},
      {kStates1, "events\nJUMP\n{\ndefault\n{\nBOTH jump duration 6504\n}\n}\n", "longer than limit of 6503"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.text);
    texts_.clear();
    registered_.clear();
    // The previous case left Load() through an error, so the database is restarted before new
    // files are set; otherwise its assets could still be present for the next case.
    db_.Stop();
    db_.Start();
    // Adds the aim set "other", so that the case with two different sets fails on the mismatch and
    // not on an unknown name. It also opens a second aim_sets section in the same file.
    SetFile(kDefines, kDefinesText + std::string("aim_sets\naimset other = a1 a2 a3 a4 a6 a7 a8 a9\n"));
    SetFile(c.file, c.text);
    Q7_EXPECT_COM_ERROR(Load(), ERR_DROP, c.message);
  }
}

TEST_F(AnimScriptParseTest, LimitsOfDefinesNamesAndItems) {
  std::string defines = "defines\n";
  // Six defines of one type, one above the limit. The loops that follow do the same for sync
  // groups (9 against 8), transition move types (36 against 35), items (71 against 70) and aim
  // sets (82 against 81).
  for (int i = 0; i < 6; i++) defines += "set MOVETYPE d" + std::to_string(i) + " = RUN\n";
  std::string sync = "sync_groups\n";
  for (int i = 0; i < 9; i++) sync += "g" + std::to_string(i) + "\n";
  std::string transitions = "transition_movetypes\n";
  for (int i = 0; i < 36; i++) transitions += "t" + std::to_string(i) + "\n";
  std::string items;
  for (int i = 0; i < 71; i++) items += "default\n{\nBOTH a\n}\n";
  const std::string longName(45, 'n');
  std::string aimSets = "aim_sets\n";
  for (int i = 0; i < 82; i++) aimSets += "aimset s" + std::to_string(i) + " = a1 a2 a3 a4 a6 a7 a8 a9\n";
  std::string eventItems = "events\n";
  // 28 blocks of 70 items make 1960, past the global limit of 1950, while each block stays within
  // its own limit of 70. With 27 blocks it would be just 1890.
  for (int e = 0; e < 28; e++) {
    eventItems += "EV\n{\n";
    for (int i = 0; i < 70; i++) eventItems += "default\n{\nBOTH a\n}\n";
    eventItems += "}\n";
  }
  // The event names in order: the 28 blocks each take one.
  const char* const events[] = {"DEATH", "FIREWEAPON", "JUMP", "JUMPBK", "LAND", "DROPWEAPON", "RAISEWEAPON",
                                "CLIMBMOUNT", "CLIMBDISMOUNT", "RELOAD", "MELEEATTACK", "KNIFE_MELEE",
                                "KNIFE_MELEE_CHARGE", "KNIFE_MELEE_CHARGE_HIGH", "KNIFE_MELEE_CHARGE_LOW",
                                "SHELLSHOCK", "STUNNED", "ROCKET_CORPSE", "FLINCH", "PREPARE_GRENADE",
                                "PREPARE_GRENADE_THROWBACK", "PREPARE_THROWINGKNIFE", "THROW_GRENADE",
                                "THROWBACK_GRENADE", "THROW_THROWINGKNIFE", "DETONATE", "PULLOUT_TROPHYSYSTEM",
                                "KILLSTREAK_ACTIVATION"};
  // Each pass renames the first placeholder left, so blocks take the names in order. The list
  // needs as many names as there are blocks: one too many and find() returns npos, on which
  // replace() throws.
  for (const char* e : events) eventItems.replace(eventItems.find("EV\n"), 2, e);
  // Seventeen move types on a single trigger line exceed the limit of that one list. The case with
  // nine and eight move types on two lines reaches 17 as well, but only in the script's total, and
  // so gets a different message.
  std::string seventeen = "movetype";
  for (int i = 0; i < 17; i++) seventeen += i % 2 ? " RUN" : " WALK";
  std::string manyTransitions = "transition_movetypes\n";
  for (int i = 0; i < 35; i++) manyTransitions += "t" + std::to_string(i) + "\n";
  manyTransitions += "animations\nstate COMBAT\n{\n";
  // 35 scripts is the most that the transition move types allow. With 16 transitions each, which
  // is within the per-script limit, they ask for 560; the limit of 512 is used up by 32 scripts,
  // and the 33rd exceeds it.
  for (int i = 0; i < 35; i++) {
    manyTransitions += "t" + std::to_string(i) + "\n{\ntransitions\n{\nmovetype RUN WALK RUNBK WALKBK IDLE IDLECR IDLEPRONE "
                       "WALKCR WALKCRBK RUNCR RUNCRBK SPRINT MANTLE CLIMBUP CLIMBDOWN LANDMED\n{\nexit\n}\n}\n}\n";
  }
  manyTransitions += "}\n";
  // The buffer case spreads its three 1000-character names over three define types, so it can't
  // run into the limit of five defines per type first.
  const struct {
    std::string text;
    const char* message;
  } cases[] = {
      {defines, "number of defines of type 'MOVETYPE' exceeds limit of 5"},
      {sync, "number of sync_groups exceeds limit of 8"},
      {transitions, "number of transition_movetypes exceeds limit of 35"},
      {InIdle(items), "exceeded maximum items per script (70)"},
      {InIdle("default\n{\nBOTH " + longName + "\n}\n"), "length (45) of anim name"},
      {aimSets, "number of aimsets exceeds limit of 81"},
      {"lean_sets\nleanset a = l r\nleanset b = l r\nleanset c = l r\n", "number of leansets exceeds limit of 2"},
      {eventItems, "exceeded maximum global items (1950)"},
      {"transition_movetypes\nT\nanimations\nstate COMBAT\n{\nT\n{\ntransitions\n{\n" + seventeen +
           "\n{\nexit\n}\n}\n}\n}\n",
       "exceeded maximum script transitions (16)"},
      {"transition_movetypes\nT\nanimations\nstate COMBAT\n{\nT\n{\ntransitions\n{\nmovetype RUN WALK RUNBK WALKBK "
       "IDLE IDLECR IDLEPRONE WALKCR WALKCRBK\n{\nexit\n}\nmovetype RUNCR RUNCRBK SPRINT MANTLE CLIMBUP CLIMBDOWN "
       "LANDMED SLIDE_MOVE\n{\nexit\n}\n}\n}\n}\n",
       "exceeded maximum transitions per script (16)"},
      {manyTransitions, "exceeded maximum global transitions (512)"},
      {"defines\nset MOVETYPE " + std::string(1000, 'x') + " = RUN\nset WEAPONCLASS " + std::string(1000, 'y') +
           " = MG\nset INFLICTOR_MOVETYPE " + std::string(1000, 'z') + " = RUN\n",
       "out of buffer space"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    texts_.clear();
    registered_.clear();
    db_.Stop();
    db_.Start();
    // Each case declares the names it uses in its own text, such as the move type T, because the
    // shared defines aren't loaded here.
    SetFile(kStates1, c.text);
    Q7_EXPECT_COM_ERROR(Load(), ERR_DROP, c.message);
  }
}

TEST_F(AnimScriptParseTest, ErrorTextCarriesPathAndLine) {
  SetFile(kStates0, "animations\nstate COMBAT\n{\n  RUN\n  {\n    default\n    {\n      ARMS a\n    }\n  }\n}\n");
  Q7_EXPECT_COM_ERROR(Load(), ERR_DROP,
                      "BG_IndexForString: unknown token 'ARMS': (mp/playeranim_mp_states_0_ng.script, line 8)");
}

TEST_F(AnimScriptParseTest, MissingFileIsADropError) {
  // Marks the file as absent, which differs from an empty one: loading must drop and name the
  // path.
  omitted_["mp/playeranim_mp_events_ng.script"] = true;
  Q7_EXPECT_COM_ERROR(Load(), ERR_DROP, "Couldn't load player animation script mp/playeranim_mp_events_ng.script");
}

// Corners that must parse, and what they leave.
TEST_F(AnimScriptParseTest, AcceptedCorners) {
  SetFile(kDefines, kDefinesText);
  // Covers a quoted name, the same aim set given twice for one animation, an extra word after a
  // turn animation, SKIP inside a transition and a duration exactly at the limit.
  SetFile(kStates0, R"(animations
state COMBAT
{
  IDLE
  {
    default
    {
      BOTH "quoted_idle" aim std
      BOTH quoted_idle aim std
      BOTH idle_turning turns
      {
        turnleft turn_l junk
        turnright turn_r aim std
      }
    }
  }
  STAND_TO_CROUCH
  {
    default
    {
      SKIP
      BOTH long_transition duration 6503
    }
  }
}
)");
  // The animation's length must be given before Load(), which reads it; 6.503 seconds matches the
  // 6503 ms in the script.
  Spec("long_transition", 6.503f);
  Load();
  const AnimScript& idle = Data()->scripts[0][1];
  ASSERT_EQ(idle.items[0]->numCommands, 3);
  // The quotes aren't part of the name, so both spellings lead to the same animation.
  EXPECT_EQ(idle.items[0]->commands[0].anim, Index("quoted_idle"));
  EXPECT_EQ(A("quoted_idle").aimSet, 1);
  EXPECT_EQ(A("turn_r").aimSet, 1);
  // The unknown word "junk" is passed over and leaves the animation without an aim set.
  EXPECT_EQ(A("turn_l").aimSet, 0);
  EXPECT_EQ(A("turn_l").flags & PANIM_TURN, PANIM_TURN);
  // Turn sets count from 1 like aim sets, so number 1 is turnSets[0].
  ASSERT_EQ(A("idle_turning").idleTurnSet, 1);
  EXPECT_EQ(Data()->turnSets[0].turnLeft, Index("turn_l"));
  EXPECT_EQ(Data()->turnSets[0].turnRight, Index("turn_r"));
  const AnimScript& toCrouch = Data()->scripts[0][23];
  ASSERT_EQ(toCrouch.items[0]->numCommands, 2);
  EXPECT_EQ(toCrouch.items[0]->commands[0].bodyPart, ANIM_BP_SKIP);
  // SKIP names no animation; its index stays 0.
  EXPECT_EQ(toCrouch.items[0]->commands[0].anim, 0);
  EXPECT_EQ(toCrouch.items[0]->commands[1].duration, 6503);
}

TEST_F(AnimScriptParseTest, SecondBlockReplacesTheScriptButKeepsItsPoolRecords) {
  // The text closes the first IDLE block and opens a second one, relying on InIdle() for the outer
  // braces.
  SetFile(kStates0, InIdle("default\n{\nBOTH first\n}\ndefault\n{\nBOTH second\n}\n}\nIDLE\n{\n"
                           "default\n{\nBOTH third\n}\n"));
  Load();
  const AnimScript& idle = Data()->scripts[0][1];
  ASSERT_EQ(idle.numItems, 1);
  EXPECT_EQ(idle.items[0]->commands[0].anim, Index("third"));
  // The script shows only the item of the second block, but the two replaced ones still count
  // towards the global total, and so towards its limit.
  EXPECT_EQ(Data()->numItems, 3u);
}

TEST_F(AnimScriptParseTest, MapFileReplacesOnlyItsOwnFile) {
  SetFile(kStates0, InIdle("default\n{\nBOTH general_idle\n}\n"));
  SetFile(kEvents, "events\nJUMP\n{\ndefault\n{\nBOTH general_jump\n}\n}\n");
  // The same slot is filled twice, once in general and once for the map; Load() with that map name
  // picks the second text.
  SetFile(kStates0, InIdle("default\n{\nBOTH map_idle\n}\n"), "mp_test");
  Load("mp_test");
  EXPECT_EQ(Data()->scripts[0][1].items[0]->commands[0].anim, Index("map_idle"));
  // The general text of that slot wasn't parsed at all, so its animation has no index, while the
  // events slot without a map text still uses the general one.
  EXPECT_EQ(Index("general_idle"), -1);
  EXPECT_EQ(Data()->events[2].items[0]->commands[0].anim, Index("general_jump"));
}

}  // namespace
