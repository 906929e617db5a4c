// A bot in a war match on mp_testmap, armed with the test rifle, and an enemy bot that looks away:
// the first holds its fire until its reaction time has passed, then fires at the enemy in bursts,
// with pauses between them; given a goal across the room, the enemy walks and the bot's aim
// follows it. Given a riot shield too, the bot takes it out while its enemy faces it; flashed, it
// dives prone as its blind dive chance says.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "bot_enter_script.h"
#include "support/engine_process.h"
#include "support/engine_relay.h"
#include "support/engine_zone.h"

namespace {

using q7test::EngineProcess;

// Arguments are pushed last first. #649 AddBot, #702 PrintToConsole, #61 GetTime;
// methods #33813 CanEnterWorld, #33814 ForceEnterWorld, #33517 GetCurrentWeaponClipAmmo,
// #33591 SetPlayerAngles, #33592 GetPlayerAngles, #33618 BotSetScriptGoal. The bots are added as
// the level starts, before the map start drops the last level's bots: they keep their slots.
// Alpha (-320, 0) enters first and is turned 30 degrees off the line to bravo's spawn (320, 0),
// inside its view; bravo enters looking away from alpha, with health enough to outlast the
// bursts. Both camp where they entered: a bot without a goal wanders off. Alpha, and bravo's
// position (its goals may still move it), are sampled every tick for 4 s after bravo entered.
const char* const kMapScript = R"(file maps/mp/mp_testmap
function #615
  CheckParamsEnd
  ThreadCall bots 0
  Pop
  End
function bots
  CreateLocal a
  CreateLocal b
  CreateLocal i
  CheckParamsEnd
  PushString "alpha"
  CallBuiltin1 #649
  SetLocal a
  PushString "bravo"
  CallBuiltin1 #649
  SetLocal b
  PushString "axis"
  PushLocal a
  EvalObjectFromTop
  EvalObjectFieldRef team
  SetField
  PushString "allies"
  PushLocal b
  EvalObjectFromTop
  EvalObjectFieldRef team
  SetField
  PushMarker
  PushLocal a
  Call enter
  Pop
  PushFloat 0.5
  Wait
  PushString "camp"
  PushFloat 16
  EvalLocalObject a
  EvalObjectField origin
  PushLocal a
  CallBuiltinMethod3 #33618
  Pop
  PushVector 0 30 0
  PushLocal a
  CallBuiltinMethod1 #33591
  Pop
  EvalLocalObject a
  EvalObjectField origin
  PushString "alpha at "
  CallBuiltin2 #702
  Pop
  PushMarker
  PushLocal b
  Call enter
  Pop
  PushFloat 0.05
  Wait
  PushString "camp"
  PushFloat 16
  EvalLocalObject b
  EvalObjectField origin
  PushLocal b
  CallBuiltinMethod3 #33618
  Pop
  PushVector 0 0 0
  PushLocal b
  CallBuiltinMethod1 #33591
  Pop
  PushInt 100000
  PushLocal b
  EvalObjectFromTop
  EvalObjectFieldRef health
  SetField
  PushInt 100000
  PushLocal a
  EvalObjectFromTop
  EvalObjectFieldRef health
  SetField
  EvalLocalObject b
  EvalObjectField origin
  PushString "bravo at "
  CallBuiltin2 #702
  Pop
  CallBuiltin0 #61
  PushString "entered at "
  CallBuiltin2 #702
  Pop
  PushZero
  SetLocal i
sample:
  CallBuiltin0 #61
  PushString "t "
  CallBuiltin2 #702
  Pop
  EvalLocalObject a
  EvalObjectField origin
  PushString "o "
  CallBuiltin2 #702
  Pop
  EvalLocalObject b
  EvalObjectField origin
  PushString "b "
  CallBuiltin2 #702
  Pop
  PushLocal a
  CallBuiltinMethod0 #33592
  PushString "v "
  CallBuiltin2 #702
  Pop
  PushLocal a
  CallBuiltinMethod0 #33517
  PushString "c "
  CallBuiltin2 #702
  Pop
  PushFloat 0.05
  Wait
  EvalLocalRef i
  IncField
  PushLocal i
  PushInt 80
  Less
  JumpIfFalse done
  LoopBack sample
done:
  PushString "bots done"
  CallBuiltin1 #702
  Pop
  End
)";

// The same level with bravo sent to a "guard" goal at (0, 380) instead of camping as it enters
// (#33618 BotSetScriptGoal), ignoring its enemies so that it walks on, and its origin sampled
// beside alpha's.
std::string MovingTargetScript() {
  std::string script = kMapScript;
  const std::string goal = R"(  PushInt 1
  PushLocal b
  EvalObjectFromTop
  EvalObjectFieldRef ignoreall
  SetField
  PushString "guard"
  PushFloat 16
  PushVector 0 380 0
  PushLocal b
  CallBuiltinMethod3 #33618
  Pop
)";
  // In place of bravo's camp where it entered: a camp goal outranks a guard goal.
  const std::string camp = R"(  PushString "camp"
  PushFloat 16
  EvalLocalObject b
  EvalObjectField origin
  PushLocal b
  CallBuiltinMethod3 #33618
  Pop
)";
  script.replace(script.find(camp), camp.size(), goal);
  const std::string clip = "  PushLocal a\n  CallBuiltinMethod0 #33517";
  const std::string target = R"(  EvalLocalObject b
  EvalObjectField origin
  PushString "p "
  CallBuiltin2 #702
  Pop
)";
  script.replace(script.find(clip), 0, target);
  return script;
}

// Pieces of the level scripts below. The map's start function threads "bots", which holds the
// locals named (and the sample count i).
std::string BotsFunction(const std::vector<std::string>& locals) {
  std::string out = "file maps/mp/mp_testmap\nfunction #615\n  CheckParamsEnd\n  ThreadCall bots 0\n  Pop\n  End\n";
  out += "function bots\n";
  for (const std::string& l : locals) out += "  CreateLocal " + l + "\n";
  return out + "  CreateLocal i\n  CheckParamsEnd\n";
}

// A bot named so (#649 AddBot) in the local, on the team, entered into the world.
std::string AddBot(const std::string& local, const std::string& name, const std::string& team) {
  return "  PushString \"" + name + "\"\n  CallBuiltin1 #649\n  SetLocal " + local + "\n  PushString \"" + team +
         "\"\n  PushLocal " + local + "\n  EvalObjectFromTop\n  EvalObjectFieldRef team\n  SetField\n" +
         "  PushMarker\n  PushLocal " + local + "\n  Call enter\n  Pop\n";
}

// The bot's field set to the integer.
std::string SetIntField(const std::string& local, const char* field, int value) {
  return "  PushInt " + std::to_string(value) + "\n  PushLocal " + local +
         "\n  EvalObjectFromTop\n  EvalObjectFieldRef " + field + "\n  SetField\n";
}

// #33618 BotSetScriptGoal: the goal's kind, radius and place.
std::string SetGoal(const std::string& local, const char* kind, int radius, const char* place) {
  return std::string("  PushString \"") + kind + "\"\n  PushFloat " + std::to_string(radius) + "\n  PushVector " +
         place + "\n  PushLocal " + local + "\n  CallBuiltinMethod3 #33618\n  Pop\n";
}

// The value the pushes leave, printed after the label (#702 PrintToConsole).
std::string Print(const std::string& push, const char* label) {
  return push + "  PushString \"" + label + "\"\n  CallBuiltin2 #702\n  Pop\n";
}
std::string Origin(const std::string& local) { return "  EvalLocalObject " + local + "\n  EvalObjectField origin\n"; }
std::string Method(const std::string& local, int id) {
  return "  PushLocal " + local + "\n  CallBuiltinMethod0 #" + std::to_string(id) + "\n";
}

// "entered at" the level time (#61 GetTime), then every tick for 4 s the time ("t") and the
// samples; then "bots done".
std::string SampleFor4s(const std::string& samples) {
  return Print("  CallBuiltin0 #61\n", "entered at ") + "  PushZero\n  SetLocal i\nsample:\n" +
         Print("  CallBuiltin0 #61\n", "t ") + samples +
         "  PushFloat 0.05\n  Wait\n  EvalLocalRef i\n  IncField\n  PushLocal i\n  PushInt 80\n  Less\n"
         "  JumpIfFalse done\n  LoopBack sample\ndone:\n" +
         "  PushString \"bots done\"\n  CallBuiltin1 #702\n  Pop\n  End\n";
}

// Two bots of one side, ignoring everything, walk across the room to "guard" goals: alpha's
// arrival radius is 256, bravo's 16. Both are sampled: origin, #33750 IsSprinting and #33721
// SprintButtonPressed.
std::string SprintScript() {
  return BotsFunction({"a", "b"}) + AddBot("a", "alpha", "axis") + AddBot("b", "bravo", "axis") +
         SetIntField("a", "ignoreall", 1) + SetIntField("b", "ignoreall", 1) + SetGoal("a", "guard", 256, "432 48 0") +
         SetGoal("b", "guard", 16, "-432 48 0") +
         SampleFor4s(Print(Origin("a"), "o ") + Print(Origin("b"), "b ") + Print(Method("a", 33750), "as ") +
                     Print(Method("b", 33750), "bs ") + Print(Method("b", 33721), "bp "));
}

// A weapon file of the test's zone: its name and text.
struct ZoneWeapon {
  std::string name;
  std::string text;
};

// One bot walks to a "guard" goal near where it entered (radius 16) and holds it, nobody about;
// its origin and #33595 AdsButtonPressed are sampled.
std::string SightsScript() {
  return BotsFunction({"a"}) + AddBot("a", "alpha", "axis") + SetGoal("a", "guard", 16, "-240 48 0") +
         SampleFor4s(Print(Origin("a"), "o ") + Print(Method("a", 33595), "ads "));
}

// The test rifle's file with each text replaced, under the name; an empty name when a text is
// not found (the rifle's file changed).
ZoneWeapon TestRifleWith(const char* name, std::initializer_list<std::pair<const char*, const char*>> edits) {
  std::ifstream in(std::string(Q7_SOURCE_DIR) + "/content/zones/src/weapons/q7_bullets_mp.json");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const auto& [from, to] : edits) {
    const size_t at = text.find(from);
    if (at == std::string::npos) return {};
    text.replace(at, std::string(from).size(), to);
  }
  return {name, text};
}

// The test rifle made a sniper rifle (class 1) of short engagement range (damage ranges of 64),
// so that the view from any node of the room reaches past 1.25 times it.
ZoneWeapon ShortSniperRifle() {
  return TestRifleWith("q7_sniper_mp", {{"\"1340\": {\"u32\": [1, 0]}", "\"1340\": {\"u32\": [1, 1]}"},
                                        {"\"3248\": {\"f32\": [1024, 2048]}", "\"3248\": {\"f32\": [64, 64]}"}});
}

// The test rifle made a riot shield (type 4, class 14).
ZoneWeapon RiotShield() {
  return TestRifleWith("q7_riotshield_mp", {{"\"1340\": {\"u32\": [1, 0]}", "\"1340\": {\"u32\": [4, 14]}"}});
}

// The first level with the riot shield precached as the level starts (#329 PrecacheWeapon) and
// given to alpha (#33547 GiveWeapon), alpha left at its ordinary health; bravo ignores everything
// and is turned each tick to the yaw given (180: toward alpha). Alpha's weapon (#33550
// GetCurrentWeapon) is sampled.
std::string ShieldScript(int bravoYaw) {
  std::string script = kMapScript;
  const auto Replace = [&script](const std::string& from, const std::string& to) {
    const size_t at = script.find(from);
    if (at == std::string::npos) return false;
    script.replace(at, from.size(), to);
    return true;
  };
  const std::string turn =
      "  PushVector 0 " + std::to_string(bravoYaw) + " 0\n  PushLocal b\n  CallBuiltinMethod1 #33591\n  Pop\n";
  const bool ok =
      Replace("function #615\n  CheckParamsEnd\n",
              "function #615\n  CheckParamsEnd\n  PushString \"q7_riotshield_mp\"\n  CallBuiltin1 #329\n  Pop\n") &&
      Replace("  PushInt 100000\n  PushLocal a\n  EvalObjectFromTop\n  EvalObjectFieldRef health\n  SetField\n", "") &&
      Replace("  PushString \"alpha at \"\n  CallBuiltin2 #702\n  Pop\n",
              "  PushString \"alpha at \"\n  CallBuiltin2 #702\n  Pop\n"
              "  PushString \"q7_riotshield_mp\"\n  PushLocal a\n  CallBuiltinMethod1 #33547\n  Pop\n") &&
      Replace("  PushVector 0 0 0\n  PushLocal b\n  CallBuiltinMethod1 #33591\n  Pop\n",
              turn + SetIntField("b", "ignoreall", 1)) &&
      Replace("sample:\n", "sample:\n" + turn + Print(Method("a", 33550), "w "));
  return ok ? script : std::string();
}

// Two bots of one side, no goals, both flashed as they stand (#33158 ShellShock, the flash
// grenade's shock for 2 s, precached by #328 PrecacheShellShock as the level starts): alpha is
// given a blind dive chance of 1, bravo of 0 (#33656 BotSetDifficultySetting). Their stances
// (#33152 GetStance) are sampled.
std::string FlashScript() {
  std::string script = BotsFunction({"a", "b"});
  const std::string precache = "  PushString \"flash_grenade_mp\"\n  CallBuiltin1 #328\n  Pop\n";
  script.replace(script.find("  ThreadCall bots 0\n"), 0, precache);
  script += AddBot("a", "alpha", "axis") + AddBot("b", "bravo", "axis");
  for (const auto& [local, chance] : {std::pair<const char*, int>{"a", 1}, {"b", 0}}) {
    const std::string l = local;
    script += "  PushFloat " + std::to_string(chance) + "\n  PushString \"blindDiveChance\"\n  PushLocal " + l +
              "\n  CallBuiltinMethod2 #33656\n  Pop\n";
  }
  script += "  PushFloat 0.5\n  Wait\n";
  for (const char* l : {"a", "b"}) {
    script += std::string("  PushFloat 2\n  PushString \"flash_grenade_mp\"\n  PushLocal ") + l +
              "\n  CallBuiltinMethod2 #33158\n  Pop\n";
  }
  return script + SampleFor4s(Print(Method("a", 33152), "as ") + Print(Method("b", 33152), "bs "));
}

int AdsPresses(const std::string& out) {
  int n = 0;
  for (size_t at = out.find("\nads "); at != std::string::npos; at = out.find("\nads ", at + 1)) {
    n += std::atoi(out.c_str() + at + 5) != 0;
  }
  return n;
}

struct Sample {
  int time;
  float origin[3];
  float enemy[3];  // bravo's origin, which its own goals move
  float angles[3];
  int clip;
  float target[3];
};

// The text after the label on the line that starts at the position.
bool After(const std::string& line, const char* label, std::string* rest) {
  if (line.rfind(label, 0) != 0) return false;
  *rest = line.substr(std::string(label).size());
  return true;
}

bool Vec(const std::string& text, float* v) {
  return std::sscanf(text.c_str(), " (%f, %f, %f)", &v[0], &v[1], &v[2]) == 3 ||
         std::sscanf(text.c_str(), " %f %f %f", &v[0], &v[1], &v[2]) == 3;
}

float YawDiff(float a, float b) {
  float d = std::fmod(a - b, 360.0f);
  if (d > 180.0f) d -= 360.0f;
  if (d < -180.0f) d += 360.0f;
  return std::fabs(d);
}

struct BotsRun {
  std::string out;
  float bravo[3] = {};
  int entered = -1;
  std::vector<Sample> samples;
};

// Runs the level script in a war match with the weapon (the test rifle by default, or one of
// the test's zone, which the script may give instead); the samples of its lines.
void RunBots(const char* name, const std::string& script, BotsRun* run, const ZoneWeapon& weapon = {},
             bool matchWeapon = true) {
  q7test::TestZoneFolder folder(name);
  std::vector<std::pair<std::string, std::string>> files = {{"map.gsa", WithBotEnterFunction(script.c_str())}};
  std::string manifest = "scriptfile maps/mp/mp_testmap map.gsa\n";
  if (!weapon.name.empty()) {
    files.emplace_back(weapon.name + ".json", weapon.text);
    manifest += "weapon " + weapon.name + " " + weapon.name + ".json\n";
  }
  const std::string zone = q7test::BuildTestZone(folder.Dir(), "patch_common_mp", files, manifest);
  ASSERT_FALSE(zone.empty()) << "zonetool failed, see " << (folder.Dir() / "zonetool.txt");
  const std::string weaponName = weapon.name.empty() || !matchWeapon ? "q7_bullets_mp" : weapon.name;
  EngineProcess engine(name,
                       {"+set", "developer_script", "1", "+set", "g_gametype", "war", "+set", "scr_war_weapon",
                        weaponName.c_str(), "+map", "mp_testmap", "+unattended"},
                       q7test::EngineStdout::kFile, std::vector<std::string>{zone});
  ASSERT_TRUE(engine.Started());
  ASSERT_TRUE(q7test::WaitUntil(
      [&] { return engine.Stdout().find("bots done") != std::string::npos || !engine.Running(); },
      q7test::kEngineStartPatienceMs, 100))
      << engine.Stderr();
  EXPECT_EQ(engine.Quit(q7test::kEngineQuitPatienceMs), 0) << engine.Stderr();
  run->out = engine.Stdout();
  const std::string& out = run->out;
  ASSERT_EQ(out.find("bot never ready"), std::string::npos) << out;
  std::vector<Sample>& samples = run->samples;
  size_t start = 0;
  for (size_t end = out.find('\n'); end != std::string::npos; start = end + 1, end = out.find('\n', start)) {
    const std::string line = out.substr(start, end - start);
    std::string rest;
    if (After(line, "bravo at ", &rest)) {
      ASSERT_TRUE(Vec(rest, run->bravo)) << line;
    } else if (After(line, "entered at ", &rest)) {
      run->entered = std::atoi(rest.c_str());
    } else if (After(line, "t ", &rest)) {
      samples.push_back(Sample{std::atoi(rest.c_str()), {}, {}, {}, -1, {}});
    } else if (!samples.empty() && After(line, "o ", &rest)) {
      ASSERT_TRUE(Vec(rest, samples.back().origin)) << line;
    } else if (!samples.empty() && After(line, "b ", &rest)) {
      ASSERT_TRUE(Vec(rest, samples.back().enemy)) << line;
    } else if (!samples.empty() && After(line, "v ", &rest)) {
      ASSERT_TRUE(Vec(rest, samples.back().angles)) << line;
    } else if (!samples.empty() && After(line, "p ", &rest)) {
      ASSERT_TRUE(Vec(rest, samples.back().target)) << line;
    } else if (!samples.empty() && After(line, "c ", &rest)) {
      samples.back().clip = std::atoi(rest.c_str());
    }
  }
  ASSERT_GE(run->entered, 0) << out;
  ASSERT_GE(samples.size(), 60u) << out;
}

float YawTo(const float* from, const float* to) {
  return std::atan2(to[1] - from[1], to[0] - from[0]) * 180.0f / 3.14159265f;
}

TEST(EngineBotCombatRunTest, ABotTurnsToItsEnemyAfterItsReactionTimeAndFiresInBursts) {
  BotsRun run;
  ASSERT_NO_FATAL_FAILURE(RunBots("bot_combat", kMapScript, &run));
  const std::string& out = run.out;
  const std::vector<Sample>& samples = run.samples;
  const int entered = run.entered;

  // Shots: the ticks at which the clip went down.
  std::vector<int> shots;
  for (size_t i = 1; i < samples.size(); i++) {
    if (samples[i].clip >= 0 && samples[i].clip < samples[i - 1].clip) shots.push_back(samples[i].time);
  }
  ASSERT_GE(shots.size(), 3u) << "alpha never fired\n" << out;
  // The match's bot difficulty is recruit: a reaction time of 600 ms, pauses of 700 to 1400 ms
  // between bursts. Alpha holds its fire until it has seen bravo that long; with no route it may
  // look toward an enemy it has sensed before that.
  EXPECT_GE(shots.front() - entered, 600) << out;
  int pauses = 0;
  for (size_t i = 1; i < shots.size(); i++) pauses += shots[i] - shots[i - 1] >= 700;
  EXPECT_GE(pauses, 1) << "no pause between bursts\n" << out;
  // When firing, alpha looks at bravo.
  const Sample* at = nullptr;
  for (const Sample& s : samples) {
    if (s.time == shots.back()) at = &s;
  }
  ASSERT_NE(at, nullptr);
  const float want = YawTo(at->origin, at->enemy);
  EXPECT_LT(YawDiff(at->angles[1], want), 10.0f) << "yaw " << at->angles[1] << " toward bravo " << want << "\n"
                                                 << out;
}

// Bravo walks north across alpha's view toward its goal; once alpha has had its reaction time,
// its view follows bravo where bravo is now, not where it was first seen.
TEST(EngineBotCombatRunTest, ABotsAimFollowsAnEnemyWalkingAcrossItsView) {
  BotsRun run;
  ASSERT_NO_FATAL_FAILURE(RunBots("bot_aim_moving", MovingTargetScript(), &run));
  const std::vector<Sample>& samples = run.samples;
  // From 1 s after bravo entered (reaction time and the turn), the yaws toward bravo and alpha's.
  float firstToward = 0.0f, lastToward = 0.0f;
  int tracked = 0, judged = 0;
  for (const Sample& s : samples) {
    if (s.time - run.entered < 1000) continue;
    const float toward = YawTo(s.origin, s.target);
    if (!judged) firstToward = toward;
    lastToward = toward;
    judged++;
    tracked += YawDiff(s.angles[1], toward) < 12.0f;
  }
  ASSERT_GE(judged, 40) << run.out;
  EXPECT_GE(YawDiff(lastToward, firstToward), 10.0f) << "bravo hardly moved across alpha's view\n" << run.out;
  EXPECT_GE(tracked * 4, judged * 3) << tracked << " of " << judged << " samples aim at bravo\n" << run.out;
  // At the end alpha faces where bravo is, well off where bravo was at first.
  EXPECT_LT(YawDiff(samples.back().angles[1], lastToward), 12.0f) << run.out;
  EXPECT_GE(YawDiff(samples.back().angles[1], firstToward), 6.0f) << run.out;
}

// A bot on its way to a goal sprints while it runs straight at full speed and no look point
// holds its view, unless the route's arrival radius is below 100: then it walks the whole way.
// Alpha's radius is 256: below 200 the route's look-ahead keeps a look point running, and that
// alone keeps a bot from sprinting.
TEST(EngineBotCombatRunTest, ABotSprintsToAGoalOfWideRadiusAndWalksToANarrowOne) {
  BotsRun run;
  ASSERT_NO_FATAL_FAILURE(RunBots("bot_sprint", SprintScript(), &run));
  const std::string& out = run.out;
  int alphaSprints = 0, bravoSprints = 0, bravoPresses = 0;
  for (size_t at = out.find("\nas "); at != std::string::npos; at = out.find("\nas ", at + 1)) {
    alphaSprints += std::atoi(out.c_str() + at + 4) != 0;
  }
  for (size_t at = out.find("\nbs "); at != std::string::npos; at = out.find("\nbs ", at + 1)) {
    bravoSprints += std::atoi(out.c_str() + at + 4) != 0;
  }
  for (size_t at = out.find("\nbp "); at != std::string::npos; at = out.find("\nbp ", at + 1)) {
    bravoPresses += std::atoi(out.c_str() + at + 4) != 0;
  }
  const Sample& last = run.samples.back();
  // Both walked: the route was there, so the difference is the radius alone.
  EXPECT_GT(last.origin[0], 150.0f) << out;
  EXPECT_LT(last.enemy[0], -150.0f) << out;
  EXPECT_GE(alphaSprints, 5) << out;
  EXPECT_EQ(bravoSprints, 0) << out;
  EXPECT_EQ(bravoPresses, 0) << out;
}

// At the match's difficulty (recruit) sights are not allowed: a bot holding a "guard" goal uses
// them only with a sniper rifle, once it has held the goal for a second and its node's view
// reaches past 1.25 times the rifle's range. With the ordinary rifle it never does.
TEST(EngineBotCombatRunTest, WithoutSightsAllowedABotAtAGuardGoalUsesThemOnlyWithASniperRifle) {
  const ZoneWeapon sniper = ShortSniperRifle();
  ASSERT_FALSE(sniper.name.empty()) << "the test rifle's class or ranges moved";
  BotsRun rifle, scoped;
  ASSERT_NO_FATAL_FAILURE(RunBots("bot_sights_rifle", SightsScript(), &rifle));
  ASSERT_NO_FATAL_FAILURE(RunBots("bot_sights_sniper", SightsScript(), &scoped, sniper));
  EXPECT_EQ(AdsPresses(rifle.out), 0) << rifle.out;
  EXPECT_GE(AdsPresses(scoped.out), 20) << scoped.out;
}

// A bot carrying a riot shield beside its rifle takes the shield out while its enemy faces it,
// and keeps the rifle while the enemy looks away.
TEST(EngineBotCombatRunTest, ABotTakesItsRiotShieldOutWhileItsEnemyFacesIt) {
  const ZoneWeapon shield = RiotShield();
  ASSERT_FALSE(shield.name.empty()) << "the test rifle's type moved";
  const struct {
    const char* name;
    int bravoYaw;
    bool shieldOut;
  } cases[] = {{"bot_shield_faced", 180, true}, {"bot_shield_unfaced", 0, false}};
  for (const auto& c : cases) {
    const std::string script = ShieldScript(c.bravoYaw);
    ASSERT_FALSE(script.empty()) << "the level script's pieces moved";
    BotsRun run;
    ASSERT_NO_FATAL_FAILURE(RunBots(c.name, script, &run, shield, false));
    // From 1.5 s after bravo entered: alpha has seen it and turned, and the weapon switches have
    // run (right after the give the choice takes the shield out once, facing or not).
    std::string series;  // per tick: S the shield in hand, R the rifle
    int tick = 0;
    for (size_t at = run.out.find("\nw "); at != std::string::npos; at = run.out.find("\nw ", at + 1), tick++) {
      if (tick >= 30) series += run.out.compare(at + 3, shield.name.size(), shield.name) == 0 ? 'S' : 'R';
    }
    ASSERT_GE(series.size(), 40u) << run.out;
    const size_t out = static_cast<size_t>(std::count(series.begin(), series.end(), 'S'));
    if (c.shieldOut) {
      EXPECT_GE(out * 4, series.size() * 3) << c.name << " " << series;
    } else {
      EXPECT_EQ(out, 0u) << c.name << " " << series;
    }
  }
}

// Flashed, a bot whose blind dive chance is 1 goes prone and gets up once it sees again; one whose
// chance is 0 stumbles about on its feet.
TEST(EngineBotCombatRunTest, AFlashedBotDivesProneOnlyWithItsBlindDiveChance) {
  BotsRun run;
  ASSERT_NO_FATAL_FAILURE(RunBots("bot_flash_dive", FlashScript(), &run));
  std::string alpha, bravo;  // per tick: P prone, C crouched, S standing
  const auto Series = [&run](const char* label, std::string* out) {
    const std::string key = std::string("\n") + label;
    for (size_t at = run.out.find(key); at != std::string::npos; at = run.out.find(key, at + 1)) {
      const char c = run.out[at + key.size()];
      *out += c == 'p' ? 'P' : c == 'c' ? 'C' : 'S';
    }
  };
  Series("as ", &alpha);
  Series("bs ", &bravo);
  ASSERT_GE(alpha.size(), 60u) << run.out;
  // Flashed at the first tick for 2 s: alpha is down within the first second and up again by the
  // last second of the run; bravo is never down.
  EXPECT_NE(alpha.substr(0, 20).find('P'), std::string::npos) << alpha;
  EXPECT_EQ(alpha.substr(alpha.size() - 20).find('P'), std::string::npos) << alpha;
  EXPECT_EQ(bravo.find('P'), std::string::npos) << bravo;
}

}  // namespace
