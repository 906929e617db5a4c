// A map's effect scripts read as text: the effect-name table, each kind of placed entity and
// the tables they fill, the text's errors, and the small operations over those tables.

#include "cgame/art/cg_level_fx.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cgame/art/cg_exploders.h"
#include "cgame/cg_globals.h"
#include "cgame/entities/cg_event_services.h"
#include "cgame/entities/cg_sound_fixture.h"
#include "cgame/view/cg_view.h"
#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "fx/fx_system.h"

namespace {

// One observed event, with the name copied into a std::string so that it can be compared after the
// observer has returned; a null name is stored as empty text.
struct Output {
  CgEventOutputKind kind;
  int entityNum;
  std::string name;
  int aux;
};
// Shared by the observer, which captures nothing, and the tests. SetUp empties it; a test that
// runs several rounds must empty it between them or it counts the earlier round's events again.
std::vector<Output> g_outputs;

// The opening that the entity parser expects: a text without the include lines fills no table. The
// count of 9 is only a comment, as the tests place other numbers of entities under it.
constexpr const char* kHeader =
    "// _createfx generated. Do not touch!!\n"
    "#include common_scripts\\utility;\n"
    "#include common_scripts\\_createfx;\n\n"
    "main()\n{\n"
    "\t// CreateFX fx entities placed: 9\n";

// Writes the two-line form of a placement. The other accepted form, set_origin_and_angles, holds
// both vectors on one line, and the exploder blocks here use that one.
std::string Placement(const char* origin, const char* angles) {
  return std::string("\tent.v[ \"origin\" ] = ( ") + origin + " );\n\tent.v[ \"angles\" ] = ( " + angles + " );\n";
}

class LevelEffectScriptTest : public q7test::CgSoundTest {
 protected:
  // The base fixture comes first because the alias lists are built with its helpers. The dvars are
  // registered before they are set, and the observer is installed after both clearing calls, so
  // the clearing leaves nothing in g_outputs.
  void SetUp() override {
    CgSoundTest::SetUp();
    memset(&cgameGlob[0], 0, sizeof(cgameGlob[0]));
    FX_InitSystem(0);
    CG_RegisterLevelEffectDvars();
    // The map name dvar may already be registered, so it is added only when the lookup by hash
    // finds none; the value is then set either way.
    if (!Dvar_FindByHash(0x86B15458u)) Dvar_RegisterString(0x86B15458u, "mapname", "", 0);
    Dvar_SetStringByHash(0x86B15458u, "mapname", "mp_fxtest");
    Dvar_SetBool(Dvar_FindByHash(CG_DVAR_LEVEL_FX_SCRIPTS_ENABLE), true);
    // Both calls are needed for an empty start: a shutdown by itself empties the sound tables but
    // leaves the exploders in place, as the loading test at the end shows.
    CG_ClearLevelEffectTables();
    CG_ShutdownLevelEffects(0);
    g_outputs.clear();
    CG_SetEventObserver([](const CgEventOutput& o) { g_outputs.push_back({o.kind, o.entityNum, o.name ? o.name : "", o.aux}); });
    for (const char* n : {"amb_wind", "amb_bird", "exp_boom", "react_ping"}) {
      alias_.push_back(Alias(n, 0));
      List(n, &alias_.back(), 1);
    }
  }
  // Undoes SetUp from the outside in. The observer goes first so that the shutdown cannot add
  // events, and the base fixture goes last so that the level tables are emptied before the sounds
  // they point to are taken down.
  void TearDown() override {
    CG_SetEventObserver(nullptr);
    CG_ShutdownLevelEffects(0);
    CG_ClearLevelEffectTables();
    CgSoundTest::TearDown();
  }
  // Registers an effect asset under the full path, folder included, because that is the form the
  // name table stores and the lookups use.
  static EffectDef* Effect(const char* path) {
    return static_cast<EffectDef*>(TestRegister(ASSET_TYPE_FX, KeepName(path)));
  }
  // The entity file, parsed with the names of "fire" (fx/fire_a) and "smoke" (fx/smoke_b).
  static void Ents(const std::string& body) {
    // The parser takes the id table as an argument, so the name file can be left out here.
    // "fire_a" is given without a folder and is stored as "fx/fire_a". The closing brace of main()
    // is added after the body.
    CgLevelEffectName names[CG_MAX_LEVEL_EFFECT_NAMES];
    int count = 0;
    CG_AddLevelEffectName("fire", "fire_a", names, &count);
    CG_AddLevelEffectName("smoke", "fx/smoke_b", names, &count);
    const std::string text = kHeader + body + "}\n";
    CG_ParseLevelEffectEnts(0, text.c_str(), names, count);
  }
  // Keeps the effect events in the order they came, so a sound played by the same script does not
  // shift the indices a test checks.
  std::vector<Output> Effects() const {
    std::vector<Output> out;
    for (const Output& o : g_outputs) {
      if (o.kind == CG_OUT_EFFECT) out.push_back(o);
    }
    return out;
  }
  // A deque, because List is handed the address of an element: push_back on a deque leaves the
  // addresses of earlier elements valid, where a vector could move them.
  std::deque<SndAlias> alias_;
};

// The folder test ignores case and needs the slash: "FX/b" stays as it is, while "fxe" only begins
// with the same letters and becomes "fx/fxe". The stored text keeps the case it was given.
TEST_F(LevelEffectScriptTest, EffectPathsTakeTheFxFolderUnlessTheyNameOne) {
  const struct {
    const char* path;
    const char* stored;
  } cases[] = {
      {"fx/a", "fx/a"}, {"FX/b", "FX/b"}, {"vfx/c", "vfx/c"}, {"VfX/d", "VfX/d"}, {"explosions/e", "fx/explosions/e"},
      {"fxe", "fx/fxe"}, {"vfxf", "fx/vfxf"},
  };
  for (const auto& c : cases) {
    CgLevelEffectName table[CG_MAX_LEVEL_EFFECT_NAMES];
    int count = 0;
    CG_AddLevelEffectName("id", c.path, table, &count);
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(table[0].path, c.stored) << c.path;
  }
}

// The second "a" is ignored, so the first path stands, and "A" is a new id. The long path has 83
// characters and is cut to 63, which leaves room for a terminator in 64 bytes.
TEST_F(LevelEffectScriptTest, TheNameTableKeepsTheFirstPathCutsLongTextAndDropsWhenFull) {
  CgLevelEffectName table[CG_MAX_LEVEL_EFFECT_NAMES];
  int count = 0;
  CG_AddLevelEffectName("a", "fx/one", table, &count);
  CG_AddLevelEffectName("a", "fx/two", table, &count);
  CG_AddLevelEffectName("A", "fx/three", table, &count);
  ASSERT_EQ(count, 2) << "ids compare with case";
  EXPECT_STREQ(table[0].path, "fx/one");
  const std::string longPath = "fx/" + std::string(80, 'p');
  CG_AddLevelEffectName("long", longPath.c_str(), table, &count);
  EXPECT_EQ(std::strlen(table[2].path), 63u);
  // The ids are the numbers 0, 1, 2 and so on, each different from those before, so each call adds
  // one entry until the table is full. A repeated id would not raise the count.
  for (int i = 0; count < CG_MAX_LEVEL_EFFECT_NAMES; i++) CG_AddLevelEffectName(std::to_string(i).c_str(), "fx/x", table, &count);
  CG_AddLevelEffectName("late", "fx/late", table, &count);
  EXPECT_EQ(count, CG_MAX_LEVEL_EFFECT_NAMES);
  // A full table must also leave its last entry alone, which the count by itself would not show.
  EXPECT_STRNE(table[CG_MAX_LEVEL_EFFECT_NAMES - 1].name, "late");
}

// An id of 64 characters does not fit and ends the reading, so the valid "after" line is not taken
// and the count stays at 3. The unrelated "thing = 1;" line is only skipped, since the reading
// goes on past it.
TEST_F(LevelEffectScriptTest, TheNameFileTakesLoadfxLinesWithAnySpacingAndStopsAtALongId) {
  const std::string text =
      "#include common_scripts\\utility;\n"
      "main()\n{\n"
      "\tlevel._effect[ \"fire\" ] = loadfx( \"fire/small\" );\n"
      "level._effect[\"smoke\"]=loadfx(\"vfx/smoke\");\n"
      "\tlevel._effect[   \"dust\"  ]   =   loadfx  (   \"FX/dust\" );\n"
      "\tthing = 1;\n"
      "\tlevel._effect[ \"" + std::string(64, 'x') + "\" ] = loadfx( \"fx/never\" );\n"
      "\tlevel._effect[ \"after\" ] = loadfx( \"fx/after\" );\n}\n";
  CgLevelEffectName table[CG_MAX_LEVEL_EFFECT_NAMES];
  int count = 0;
  EXPECT_EQ(CG_ParseLevelEffectIds(text.c_str(), table, &count), nullptr);
  ASSERT_EQ(count, 3);
  EXPECT_STREQ(table[0].path, "fx/fire/small");
  EXPECT_STREQ(table[1].path, "vfx/smoke");
  EXPECT_STREQ(table[2].name, "dust");
}

// Delays are written in seconds and reported in milliseconds: 0.25 becomes 250. The smoke block
// has no delay line and gets -15000, so it starts as if it had been running for 15 seconds.
TEST_F(LevelEffectScriptTest, OneshotEffectsStartAtTheirDelayOrFifteenSecondsEarly) {
  Effect("fx/fire_a");
  Effect("fx/smoke_b");
  Ents("\tent = createOneshotEffect( \"fire\" );\n" + Placement("1, 2, 3", "0, 90, 0") +
       "\tent.v[ \"fxid\" ] = \"fire\";\n"
       "\tent.v[ \"delay\" ] = 0.25;\n\n"
       "\tent = createOneshotEffect( \"smoke\" );\n"
       "\tent set_origin_and_angles( ( 4, 5, 6 ), ( 0, 0, 0 ) );\n"
       "\tent.v[ \"soundalias\" ] = \"amb_wind\";\n"
       "\tent = createOneshotEffect( \"unknown\" );\n" +
       Placement("0, 0, 0", "0, 0, 0"));
  const auto fx = Effects();
  ASSERT_EQ(fx.size(), 2u) << "an id outside the table plays nothing";
  EXPECT_EQ(fx[0].name, "fx/fire_a");
  EXPECT_EQ(fx[0].aux, 250);
  EXPECT_EQ(fx[1].name, "fx/smoke_b");
  EXPECT_EQ(fx[1].aux, -15000);
  ASSERT_EQ(CG_GetLoopSoundCount(), 1) << "the one-shot's sound loops";
  // Only the smoke block names a sound, so there is one loop record. Its z of 6 comes from the
  // one-line placement form, which shows that the form also works for one-shot effects.
  EXPECT_EQ(CG_GetLoopSoundRecord(0)->origin[2], 6.0f);
}

// The effect comes from the "fxid" line and not from the argument of createExploder: the second
// block passes "fire" there, yet its "No fx" leaves the effect null. The id may be quoted or bare,
// and flag and repeat lines may stand between the others.
TEST_F(LevelEffectScriptTest, ExploderBlocksTakeTheirIdEffectDelayAndSound) {
  Effect("fx/fire_a");
  const std::string exploder =
      "\tent = createExploder( \"fire\" );\n"
      "\tent set_origin_and_angles( ( 10, 20, 30 ), ( 0, 45, 0 ) );\n";
  Ents(exploder + "\tent.v[ \"fxid\" ] = \"fire\";\n\tent.v[ \"delay\" ] = 1.5;\n\tent.v[ \"flag\" ] = \"nil\";\n"
       "\tent.v[ \"repeat\" ] = 3;\n\tent.v[ \"exploder\" ] = \"7\";\n\tent.v[ \"soundalias\" ] = \"exp_boom\";\n" +
       exploder + "\tent.v[ \"fxid\" ] = \"No fx\";\n\tent.v[ \"delay\" ] = 0;\n\tent.v[ \"exploder\" ] = 0;\n"
       "\tent.v[ \"soundalias\" ] = \"exp_boom\";\n" +
       exploder + "\tent.v[ \"fxid\" ] = \"fire\";\n\tent.v[ \"delay\" ] = 0;\n\tent.v[ \"exploder\" ] = \"0\";\n"
       "\tent.v[ \"soundalias\" ] = \"null\";\n");
  ASSERT_EQ(CG_GetExploderCount(), 3);
  const ExploderEntry* a = CG_GetExploder(0);
  EXPECT_EQ(a->exploder, 7);
  EXPECT_EQ(a->delay, 1500);
  EXPECT_EQ(a->angles[1], 45.0f);
  ASSERT_NE(a->effect, nullptr);
  EXPECT_STREQ(a->effect->name, "fx/fire_a");
  ASSERT_NE(a->sound, nullptr);
  const ExploderEntry* b = CG_GetExploder(1);
  EXPECT_EQ(b->effect, nullptr) << "No FX in any case";
  EXPECT_NE(b->sound, nullptr) << "keeps its sound";
  // Text that is no number is refused in the next test, so a parsed value of 0 must not be taken
  // as a sign of failure by itself.
  EXPECT_EQ(CG_GetExploder(2)->exploder, 0) << "a quoted 0 is valid";
  EXPECT_EQ(CG_GetExploder(2)->sound, nullptr) << "\"null\" is no sound";
}

// There are two separate refusals. Text that is not an integer, such as "abc", gets the longer
// message; a number outside 0 to 255 gets the range message, whether it is bare like 300 or quoted
// like "-2".
TEST_F(LevelEffectScriptTest, AnInvalidExploderIdDropsTheLevelWithItsMessage) {
  const struct {
    const char* id;
    const char* message;
  } cases[] = {
      {"\"abc\"",
       "WARNING: Exploder with fxid of fire has an invalid exploder id of abc. The exploder id must be an integer "
       "from 0 to 255."},
      {"300", "WARNING: Exploder with fxid of fire has an invalid ID of 300. ID must be from 0 to 255."},
      {"\"-2\"", "WARNING: Exploder with fxid of fire has an invalid ID of -2. ID must be from 0 to 255."},
  };
  for (const auto& c : cases) {
    const std::string block = std::string("\tent = createExploder( \"fire\" );\n") +
                              "\tent set_origin_and_angles( ( 0, 0, 0 ), ( 0, 0, 0 ) );\n"
                              "\tent.v[ \"fxid\" ] = \"fire\";\n\tent.v[ \"delay\" ] = 0;\n"
                              "\tent.v[ \"exploder\" ] = " + c.id + ";\n";
    // Without this flag a case that raised no error would skip the catch block and pass unchecked.
    bool dropped = false;
    try {
      // While the jump point is in scope, an ERR_DROP raised by the parser arrives here as a
      // ComErrorJump exception. It must therefore be created before the text is parsed.
      ComErrorJumpPoint jump;
      Ents(block);
    } catch (const ComErrorJump&) {
      dropped = true;
      EXPECT_EQ(Com_GetErrorLevel(), ERR_DROP);
      EXPECT_STREQ(Com_GetErrorText(), c.message);
      // The error state outlives the exception and is reset so that the next case is judged by its
      // own level and text.
      Com_ResetErrorState();
    }
    EXPECT_TRUE(dropped) << c.id;
  }
}

// A missing platform line counts as "all". A leading "!" inverts the answer for the name after it:
// "xb" does not apply, so "!xb" does, and "!all" applies nowhere. One rule serves all four kinds
// of block, so each case places one of each.
TEST_F(LevelEffectScriptTest, SoundBlocksFillTheirTablesAndPlatformsChooseWhichApply) {
  const struct {
    const char* platform;
    bool applies;
  } cases[] = {{nullptr, true}, {"all", true}, {"ng", true}, {"pc", true}, {"!pc", false},
               {"xb", false},   {"!xb", true}, {"!all", false}};
  for (const auto& c : cases) {
    // The four tables keep their records from one parse to the next, so they are emptied here for
    // the counts to be 0 or 1 in each case.
    CG_ShutdownLevelEffects(0);
    const std::string platform = c.platform ? std::string("\tent.v[ \"platform\" ] = \"") + c.platform + "\";\n" : "";
    Ents("\tent = createLoopSound();\n" + Placement("1, 1, 1", "0, 0, 0") + platform +
         "\tent.v[ \"soundalias\" ] = \"amb_wind\";\n"
         "\tent = createIntervalSound();\n" + Placement("2, 2, 2", "0, 10, 0") + platform +
         "\tent.v[ \"delay_min\" ] = 2.0;\n\tent.v[ \"delay_max\" ] = 2.0;\n\tent.v[ \"soundalias\" ] = \"amb_bird\";\n"
         "\tent = createReactiveEnt();\n" + Placement("3, 3, 3", "0, 0, 0") + platform +
         "\tent.v[ \"soundalias\" ] = \"react_ping\";\n\tent.v[ \"reactive_radius\" ] = 96;\n"
         "\tent = createDynamicAmbience();\n" + Placement("4, 4, 4", "0, 0, 0") + platform +
         "\tent.v[ \"ambiencename\" ] = \"amb_room\";\n\tent.v[ \"dynamic_distance\" ] = 500;\n");
    const int n = c.applies ? 1 : 0;
    EXPECT_EQ(CG_GetLoopSoundCount(), n) << (c.platform ? c.platform : "none");
    EXPECT_EQ(CG_GetIntervalSound(0) != nullptr, c.applies);
    EXPECT_EQ(CG_GetReactiveEntCount(), n);
    EXPECT_EQ(CG_GetDynamicAmbienceCount(), n);
    if (!c.applies) continue;
    EXPECT_EQ(CG_GetIntervalSound(0)->minDelay, 2000);
    // Both delays are written as 2.0, and a maximum that is not above the minimum is raised to one
    // millisecond past it, so 2000 gives 2001.
    EXPECT_EQ(CG_GetIntervalSound(0)->maxDelay, 2001);
    EXPECT_EQ(CG_GetReactiveEnt(0)->radius, 96.0f);
    EXPECT_STREQ(SL_ConvertToString(CG_GetDynamicAmbience(0)->name), "amb_room");
    EXPECT_EQ(CG_GetDynamicAmbience(0)->distance, 500.0f);
  }
}

// A record is added only when its block is complete. In the first case the second block lacks its
// sound line, so the next createLoopSound stands where a sound is expected; parsing ends there,
// and even the complete third block is lost. Unknown lines are no error and are skipped.
TEST_F(LevelEffectScriptTest, ASyntaxErrorEndsTheFileAndKeepsWhatCameBefore) {
  const std::string loop = "\tent = createLoopSound();\n" + Placement("1, 1, 1", "0, 0, 0");
  const struct {
    const char* what;
    std::string body;
    int loops;
  } cases[] = {
      {"no soundalias line", loop + "\tent.v[ \"soundalias\" ] = \"amb_wind\";\n" + loop + loop +
                                 "\tent.v[ \"soundalias\" ] = \"amb_wind\";\n", 1},
      {"an unclosed quote", loop + "\tent.v[ \"soundalias\" ] = \"amb_wind\";\n" + loop +
                                "\tent.v[ \"soundalias\" ] = \"amb_wind", 1},
      {"a bad number", loop + "\tent.v[ \"soundalias\" ] = \"amb_wind\";\n\tent = createLoopSound();\n"
                              "\tent.v[ \"origin\" ] = ( x, 1, 1 );\n", 1},
      {"unknown lines", "\tfoo();\n" + loop + "\tent.v[ \"soundalias\" ] = \"amb_wind\";\n\tbar = 2;\n", 1},
  };
  for (const auto& c : cases) {
    CG_ShutdownLevelEffects(0);
    Ents(c.body);
    EXPECT_EQ(CG_GetLoopSoundCount(), c.loops) << c.what;
  }
  CG_ShutdownLevelEffects(0);
  CgLevelEffectName names[1];
  // The id count of 0 means that no entry of the uninitialised names array holds a value.
  EXPECT_EQ(CG_ParseLevelEffectEnts(0, "main()\n{\n", names, 0), nullptr) << "without its includes";
  EXPECT_EQ(CG_GetLoopSoundCount(), 0);
}

// The delays are outside input, and they are added to the game's times: any delay of a one-shot
// effect, an exploder or an interval sound past a day either way is held to a day (no int holds
// 3000000 s in milliseconds), and NaN is no delay.
TEST_F(LevelEffectScriptTest, DelaysBeyondADayEitherWayAreHeldToADay) {
  constexpr int32_t kDay = 86400000;
  Effect("fx/fire_a");
  struct Case {
    const char* seconds;
    int32_t ms;
  };
  for (const Case c : {Case{"3000000", kDay}, Case{"-3000000", -kDay}, Case{"4666670", kDay}, Case{"-9e30", -kDay},
                       Case{"86399", 86399000}, Case{"-43200", -43200000}, Case{"nan", 0}, Case{"1.5", 1500}}) {
    // Exploders survive a shutdown, so the tables are cleared as well; otherwise the exploder at
    // index 0 would still be the first case's.
    CG_ShutdownLevelEffects(0);
    CG_ClearLevelEffectTables();
    g_outputs.clear();
    const std::string delay = std::string("\tent.v[ \"delay\" ] = ") + c.seconds + ";\n";
    Ents("\tent = createOneshotEffect( \"fire\" );\n" + Placement("1, 2, 3", "0, 90, 0") + delay +
         "\tent = createExploder( \"fire\" );\n\tent set_origin_and_angles( ( 10, 20, 30 ), ( 0, 45, 0 ) );\n"
         "\tent.v[ \"fxid\" ] = \"fire\";\n" + delay + "\tent.v[ \"exploder\" ] = 7;\n"
         "\tent = createIntervalSound();\n" + Placement("0, 0, 0", "0, 0, 0") +
         "\tent.v[ \"delay_min\" ] = " + c.seconds + ";\n\tent.v[ \"delay_max\" ] = -9e30;\n"
         "\tent.v[ \"soundalias\" ] = \"amb_bird\";\n");
    const auto fx = Effects();
    ASSERT_EQ(fx.size(), 1u) << c.seconds;
    EXPECT_EQ(fx[0].aux, c.ms) << c.seconds << ": the one-shot's start";
    ASSERT_EQ(CG_GetExploderCount(), 1) << c.seconds;
    EXPECT_EQ(CG_GetExploder(0)->delay, c.ms) << c.seconds << ": the exploder's";
    ASSERT_NE(CG_GetIntervalSound(0), nullptr) << c.seconds;
    EXPECT_EQ(CG_GetIntervalSound(0)->minDelay, c.ms) << c.seconds << ": the interval's";
    // The maximum of -9e30 is itself held to minus a day, so it never exceeds the minimum. The
    // raise comes after the limit: with a minimum of 86400000 the maximum becomes 86400001, one
    // past the day.
    EXPECT_EQ(CG_GetIntervalSound(0)->maxDelay, c.ms + 1) << c.seconds << ": a maximum at or below it is raised";
  }
}

// Each kind is written two times more than its table holds. The surplus is dropped without ending
// the parse, since the kinds that follow in the same text still fill their own tables.
TEST_F(LevelEffectScriptTest, FullTablesDropEntriesWithinTheirSoundEntityRanges) {
  std::string body;
  for (int i = 0; i < CG_MAX_REACTIVE_ENTS + 2; i++) {
    body += "\tent = createReactiveEnt();\n" + Placement("0, 0, 0", "0, 0, 0") +
            "\tent.v[ \"soundalias\" ] = \"react_ping\";\n\tent.v[ \"reactive_radius\" ] = 8;\n";
  }
  for (int i = 0; i < CG_MAX_INTERVAL_SOUNDS + 2; i++) {
    body += "\tent = createIntervalSound();\n" + Placement("0, 0, 0", "0, 0, 0") +
            "\tent.v[ \"delay_min\" ] = 1;\n\tent.v[ \"delay_max\" ] = 2;\n\tent.v[ \"soundalias\" ] = \"amb_bird\";\n";
  }
  for (int i = 0; i < CG_MAX_LOOP_SOUNDS + 2; i++) {
    body += "\tent = createLoopSound();\n" + Placement("0, 0, 0", "0, 0, 0") + "\tent.v[ \"soundalias\" ] = \"amb_wind\";\n";
  }
  Ents(body);
  EXPECT_EQ(CG_GetReactiveEntCount(), CG_MAX_REACTIVE_ENTS);
  EXPECT_NE(CG_GetIntervalSound(CG_MAX_INTERVAL_SOUNDS - 1), nullptr);
  EXPECT_EQ(CG_GetIntervalSound(CG_MAX_INTERVAL_SOUNDS), nullptr);
  EXPECT_EQ(CG_GetLoopSoundCount(), CG_MAX_LOOP_SOUNDS);
  // The last record of each range ends just below the next range's first entity.
  EXPECT_EQ(CG_LOOP_SOUND_ENTITY + CG_MAX_LOOP_SOUNDS, CG_REACTIVE_ENT_ENTITY);
  // A sound's entity number tells both its kind and its record, so the ranges must not overlap.
  // Raising one of the maximums means moving the bases after it too.
  EXPECT_EQ(CG_REACTIVE_ENT_ENTITY + CG_MAX_REACTIVE_ENTS, CG_INTERVAL_SOUND_ENTITY);
  EXPECT_EQ(CG_INTERVAL_SOUND_ENTITY + CG_MAX_INTERVAL_SOUNDS, 3328);
}

// The three kinds are placed at x = 1, 4 and 7, so the x that comes back tells which table
// answered.
TEST_F(LevelEffectScriptTest, AmbientPositionsAnswerEachRangeAndNothingForTheHands) {
  const float loopAt[3] = {1, 2, 3}, loopAngles[3] = {0, 90, 0}, birdAt[3] = {7, 8, 9};
  ASSERT_TRUE(CG_AddLoopSound(loopAt, nullptr, loopAngles));
  ASSERT_TRUE(CG_AddIntervalSound(birdAt, nullptr, 10, 20));
  Ents("\tent = createReactiveEnt();\n" + Placement("4, 5, 6", "0, 0, 0") +
       "\tent.v[ \"soundalias\" ] = \"react_ping\";\n\tent.v[ \"reactive_radius\" ] = 8;\n");
  const struct {
    int entity;
    bool found;
    float x;
  } cases[] = {{2048, false, 0}, {2049, false, 0}, {CG_LOOP_SOUND_ENTITY, true, 1}, {CG_REACTIVE_ENT_ENTITY, true, 4},
               {CG_INTERVAL_SOUND_ENTITY, true, 7}, {4000, false, 0}};
  for (const auto& c : cases) {
    // The origin starts at -1 and the axis at zero, so that the misses prove something was
    // written: a failed lookup still gives a zero origin and an identity axis.
    float origin[3] = {-1, -1, -1}, axis[3][3] = {};
    // The function takes the entity number counted from 2048, not the full number.
    EXPECT_EQ(CG_GetAmbientSoundEntityPosition(c.entity - 2048, origin, axis), c.found) << c.entity;
    EXPECT_EQ(origin[0], c.x) << c.entity;
    if (c.found) continue;
    EXPECT_EQ(axis[0][0], 1.0f);
    EXPECT_EQ(axis[1][1], 1.0f);
  }
  float origin[3], axis[3][3];
  CG_GetAmbientSoundEntityPosition(CG_LOOP_SOUND_ENTITY - 2048, origin, axis);
  // The forward axis for a yaw of 90 is (cos 90, sin 90, 0), which is (0, 1, 0) up to rounding.
  EXPECT_NEAR(axis[0][1], 1.0f, 1e-6f) << "the record's yaw of 90 turns the forward axis to +y";
}

// The records are numbered in text order, so indices 0 to 4 lie at x = 500, 100, 300, 200 and 400.
// The nearest three are therefore 1, 3 and 2, played in that order. Each radius of 600 covers the
// whole spread.
TEST_F(LevelEffectScriptTest, ReactiveEntitiesPlayTheThreeNearestToTheViewerAtMostEveryThreeSeconds) {
  std::string body;
  for (const char* x : {"500", "100", "300", "200", "400"}) {
    body += "\tent = createReactiveEnt();\n" + Placement((std::string(x) + ", 0, 0").c_str(), "0, 0, 0") +
            "\tent.v[ \"soundalias\" ] = \"react_ping\";\n\tent.v[ \"reactive_radius\" ] = 600;\n";
  }
  Ents(body);
  ASSERT_EQ(CG_GetReactiveEntCount(), 5);
  CgViewState* view = CG_GetViewState(0);
  view->origin[0] = view->origin[1] = view->origin[2] = 0;
  cgameGlob[0].time = 10000;
  const float at[3] = {0, 0, 0};
  // Turns the sound entities back into record indices and empties the shared list, so each call
  // returns just the sounds since the one before.
  auto played = [] {
    std::vector<int> out;
    for (const Output& o : g_outputs) {
      if (o.kind == CG_OUT_SOUND) out.push_back(o.entityNum - CG_REACTIVE_ENT_ENTITY);
    }
    g_outputs.clear();
    return out;
  };
  CG_TriggerReactiveEnts(0, at, 10);
  EXPECT_EQ(played(), (std::vector<int>{1, 3, 2}));
  // 2999 ms have passed, so the first three still wait and the two farther ones get their turn. At
  // 13000 the wait is exactly 3000 ms, which is enough, and the nearest three play again.
  cgameGlob[0].time = 12999;
  CG_TriggerReactiveEnts(0, at, 10);
  EXPECT_EQ(played(), (std::vector<int>{4, 0})) << "the three wait 3000 ms";
  cgameGlob[0].time = 13000;
  CG_TriggerReactiveEnts(0, at, 10);
  EXPECT_EQ(played(), (std::vector<int>{1, 3, 2}));
  // Only the viewer moves; the trigger point stays among the entities, and by this time all the
  // waits are over. The silence is thus due to the viewer's distance.
  view->origin[0] = 20000;
  cgameGlob[0].time = 20000;
  CG_TriggerReactiveEnts(0, at, 10);
  EXPECT_TRUE(played().empty()) << "too far from the viewer";
}

// The name file is read into 98304 bytes with its terminator: a file of one byte less is read
// to its last line, a longer one drops the level before any name is taken.
TEST_F(LevelEffectScriptTest, ANameFileFillsItsBufferToTheLastByteAndNoFurther) {
  constexpr size_t kBuffer = 98304;
  auto line = [](const char* id, const char* path) {
    return std::string("\tlevel._effect[ \"") + id + "\" ] = loadfx( \"" + path + "\" );";
  };
  // A map each: a raw file once registered keeps its text.
  const struct {
    const char* map;
    // Counted without the terminator: 98303 characters fill the buffer exactly, while 98304 need
    // the 98305 bytes that the message names.
    size_t length;
    const char* message;  // none: read whole
  } cases[] = {
      {"mp_fxfull", kBuffer - 1, nullptr},
      {"mp_fxover", kBuffer, "\x1frawfile 'maps/mp/mp_fxover_fx.gsc' exceeded max size for len 98305"},
  };
  for (const char* path : {"fx/first", "fx/last"}) Effect(path);
  std::string body;
  // One exploder for each of the two ids. Its effect pointer is later the proof that the id's line
  // in the name file was read.
  for (const char* id : {"first", "last"}) {
    body += std::string("\tent = createExploder( \"") + id + "\" );\n"
            "\tent set_origin_and_angles( ( 0, 0, 0 ), ( 0, 0, 0 ) );\n"
            "\tent.v[ \"fxid\" ] = \"" + id + "\";\n\tent.v[ \"delay\" ] = 0;\n\tent.v[ \"exploder\" ] = 1;\n";
  }
  for (const auto& c : cases) {
    Dvar_SetStringByHash(0x86B15458u, "mapname", c.map);
    TestRegisterRawFile(KeepName((std::string("maps/createfx/") + c.map + "_fx.gsc").c_str()), std::string(kHeader) + body + "}\n");
    // The last line ends at the file's last byte, with no line feed after it.
    std::string text = "main()\n{\n" + line("first", "fx/first") + "\n";
    const std::string last = line("last", "fx/last");
    while (text.size() + 65 + last.size() <= c.length) text += "\t// " + std::string(60, 'x') + "\n";
    // Each filler line is 65 characters long, so fewer than 65 remain when the loop stops. Spaces
    // make up that rest, which puts the closing semicolon of the last line on the exact final
    // byte.
    text += std::string(c.length - last.size() - text.size(), ' ') + last;
    ASSERT_EQ(text.size(), c.length);
    TestRegisterRawFile(KeepName((std::string("maps/mp/") + c.map + "_fx.gsc").c_str()), text);
    std::string message;
    try {
      ComErrorJumpPoint jump;
      CG_LoadLevelEffectScripts(0);
    } catch (const ComErrorJump&) {
      EXPECT_EQ(Com_GetErrorLevel(), ERR_DROP);
      message = Com_GetErrorText();
      Com_ResetErrorState();
    }
    EXPECT_EQ(message, c.message ? c.message : "") << c.length;
    if (c.message) {
      // The case before left two exploders, so a count of 0 also shows that the load clears the
      // old table before it reads the name file.
      EXPECT_EQ(CG_GetExploderCount(), 0) << "the load stops before the entity file";
      continue;
    }
    ASSERT_EQ(CG_GetExploderCount(), 2);
    // The second effect is found only if the line that ends on the last byte was read whole.
    for (int i = 0; i < 2; i++) EXPECT_NE(CG_GetExploder(i)->effect, nullptr) << "exploder " << i;
  }
}

// The two files work together: the name file maps "fire" to "fx/fire_a", and the entity file's
// exploder finds its effect through that id. The name file therefore has to be read first.
TEST_F(LevelEffectScriptTest, LoadingReadsBothFilesOfTheMapUnlessSwitchedOff) {
  Effect("fx/fire_a");
  TestRegisterRawFile("maps/mp/mp_fxtest_fx.gsc", "main()\n{\n\tlevel._effect[ \"fire\" ] = loadfx( \"fire_a\" );\n}\n");
  TestRegisterRawFile(
      "maps/createfx/mp_fxtest_fx.gsc",
      std::string(kHeader) + "\tent = createExploder( \"fire\" );\n"
                             "\tent set_origin_and_angles( ( 0, 0, 0 ), ( 0, 0, 0 ) );\n"
                             "\tent.v[ \"fxid\" ] = \"fire\";\n\tent.v[ \"delay\" ] = 0;\n\tent.v[ \"exploder\" ] = 3;\n"
                             "\tent = createDynamicAmbience();\n" + Placement("4, 4, 4", "0, 0, 0") +
          "\tent.v[ \"ambiencename\" ] = \"amb_room\";\n\tent.v[ \"dynamic_distance\" ] = 500;\n}\n");
  CG_LoadLevelEffectScripts(0);
  ASSERT_EQ(CG_GetExploderCount(), 1);
  ASSERT_NE(CG_GetExploder(0)->effect, nullptr) << "named through the effect-name file";
  EXPECT_EQ(CG_GetDynamicAmbienceCount(), 1);
  CG_ShutdownLevelEffects(0);
  EXPECT_EQ(CG_GetDynamicAmbienceCount(), 0);
  EXPECT_EQ(CG_GetExploderCount(), 1) << "kept until the next load";
  Dvar_SetBool(Dvar_FindByHash(CG_DVAR_LEVEL_FX_SCRIPTS_ENABLE), false);
  // Both raw files are still registered, so the empty tables come from the switch and not from
  // missing text.
  CG_LoadLevelEffectScripts(0);
  EXPECT_EQ(CG_GetExploderCount(), 0) << "switched off, the load only clears";
  EXPECT_EQ(CG_GetDynamicAmbienceCount(), 0);
}

}  // namespace
