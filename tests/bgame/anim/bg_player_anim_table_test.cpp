/*
 * Checks the animation table that results when scripts and the animation tree are joined: lengths,
 * speeds, flags, event classes, twitch sets and the maps between local and network indices. It
 * also covers how those indices travel in an entity's animation word and which errors the size
 * limits raise. Animation lengths and script files have to be set before Load, which builds the
 * table of whichever module is current. Tests then look entries up by name or follow them from
 * scripts and events.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bgame/anim/player_anim_test_support.h"
#include "bgame/bg_state.h"

namespace {

constexpr int kDefines = 0;
constexpr int kStates0 = 1;
constexpr int kEvents = 4;

class PlayerAnimTableTest : public PlayerAnimTest {
 protected:
  // Uses animations in different roles, some of them twice, because the role seen last decides
  // which network map an animation enters. a1 goes from aim set to TORSO, last_aim from BOTH to
  // aim set.
  void LoadUsageScript() {
    SetFile(kDefines, "aim_sets\naimset std = a1 a2 a3 a4 a6 a7 a8 a9\n");
    SetFile(kStates0, R"(animations
state COMBAT
{
  IDLE
  {
    default
    {
      TORSO torso_only
      LEGS legs_only
      BOTH both_anim
      TORSO a1
      BOTH last_aim
    }
  }
}
)");
    SetFile(kEvents, R"(events
RELOAD
{
  default
  {
    TORSO reload_a
  }
}
DEATH
{
  default
  {
    BOTH death_a
  }
}
)");
    // last_aim is used as BOTH first, then in an aim set (body part 0) by the later file.
    SetFile(3, "aim_sets\naimset late = last_aim b2 b3 b4 b6 b7 b8 b9\n");
    Load();
  }
};

TEST_F(PlayerAnimTableTest, EntriesFromTheTree) {
  Spec("short_anim", 0.3f);
  Spec("odd_anim", 1.2345f, true);
  Spec("still_anim", 0.0f);
  SetFile(kStates0, "animations\nstate COMBAT\n{\nRUN\n{\ndefault\n{\nLEGS short_anim\nLEGS odd_anim\n"
                    "LEGS still_anim\n}\n}\n}\n");
  Load();
  const PlayerAnimScriptData* d = Data();
  // The tree's fixed nodes come first, so the three scripted animations start at kFirstLeaf.
  EXPECT_EQ(d->numAnimations, static_cast<uint32_t>(kFirstLeaf + 3));
  EXPECT_STREQ(d->animations[0].name, "root");
  EXPECT_EQ(d->animations[0].flags, PANIM_NOT_NAMED | PANIM_BLEND_NODE);
  // The fixed nodes are not named by the scripts.
  EXPECT_STREQ(d->animations[1].name, "unused");
  EXPECT_EQ(d->animations[1].flags, PANIM_NOT_NAMED);
  // Lengths below 500 ms are raised to 500, including a length of zero. The speed still uses the
  // true 0.3 s: about 24.08 units over 0.3 s is roughly 80.3 units per second.
  EXPECT_EQ(A("short_anim").duration, 500);
  // 1.2345 s is cut to whole milliseconds, not rounded up.
  EXPECT_EQ(A("odd_anim").duration, 1234);
  EXPECT_EQ(A("odd_anim").flags & PANIM_LOOPING, PANIM_LOOPING);
  // The script gives this animation no blendtime, and 0xFFFF records that.
  EXPECT_EQ(A("odd_anim").blendTime, 0xFFFF);
  EXPECT_EQ(A("odd_anim").nameHash, BG_KeywordHash("odd_anim"));
  EXPECT_EQ(A("still_anim").duration, 500);
  // A zero length gets speed 0, since distance over time has no value there.
  EXPECT_EQ(A("still_anim").speed, 0.0f);
  // The root moves (16, 0, -18) over the whole animation.
  EXPECT_NEAR(A("short_anim").speed, std::sqrt(16.0f * 16.0f + 18.0f * 18.0f) / 0.3f, 1e-3f);
  EXPECT_EQ(d->nodeIndices[PANIM_NODE_TORSO], 1);
  EXPECT_EQ(d->nodeIndices[PANIM_NODE_ROOT], 0);
  EXPECT_EQ(d->nodeIndices[PANIM_NODE_STNDRD_AIM], 3);
  EXPECT_EQ(d->nodeIndices[PANIM_NODE_LEAN_RIGHT], 23);
}

TEST_F(PlayerAnimTableTest, NetworkIndicesFollowTheLastUse) {
  LoadUsageScript();
  const PlayerAnimScriptData* d = Data();
  // An animation used as BOTH is sent through the legs map alone, and one whose last use is an aim
  // set enters neither map.
  const struct {
    const char* name;
    bool legs;
    bool torso;
  } cases[] = {
      {"torso_only", false, true}, {"legs_only", true, false}, {"both_anim", true, false},
      {"a1", false, true},  // aim set first (0), then TORSO: the last use decides
      {"last_aim", false, false},   {"b2", false, false},
  };
  for (const auto& c : cases) {
    const int i = Index(c.name);
    // Index 0 is the root, so a scripted animation must lie above it before its index is used on
    // the maps.
    ASSERT_GT(i, 0) << c.name;
    EXPECT_EQ(d->localToNetLegs[i] != ANIM_NO_NET_INDEX, c.legs) << c.name;
    EXPECT_EQ(d->localToNetTorso[i] != ANIM_NO_NET_INDEX, c.torso) << c.name;
    if (c.legs) {
      EXPECT_EQ(d->netToLocalLegs[d->localToNetLegs[i]], i) << c.name;
    }
    if (c.torso) {
      EXPECT_EQ(d->netToLocalTorso[d->localToNetTorso[i]], i) << c.name;
    }
  }
  // Index 0 maps to itself, which lets a zero field mean no animation.
  EXPECT_EQ(d->localToNetLegs[0], 0);
  EXPECT_EQ(d->netToLocalTorso[0], 0);
}

TEST_F(PlayerAnimTableTest, AnimWordCarriesNetworkIndicesAndToggles) {
  LoadUsageScript();
  PlayerState ps{};
  EntityState es{};
  es.animWord = 0x80000000u;  // bits above the player part stay
  const uint32_t legs = static_cast<uint32_t>(Index("legs_only"));
  const uint32_t torso = static_cast<uint32_t>(Index("torso_only"));
  ps.legsAnim = static_cast<int32_t>(legs | ANIM_TOGGLE_BIT);
  ps.torsoAnim = static_cast<int32_t>(torso);
  BG_PlayerStateToAnimWord(&ps, &es);
  EXPECT_EQ(es.animWord & 0x80000000u, 0x80000000u);
  // The legs index takes 11 bits starting at bit 11, and its toggle sits just above them at bit
  // 22.
  EXPECT_EQ((es.animWord >> 11) & 0x7FF, Data()->localToNetLegs[legs]);
  EXPECT_EQ(es.animWord & (1u << 22), 1u << 22);
  EXPECT_EQ(BG_GetEntityLegsAnim(&es), legs | ANIM_TOGGLE_BIT);
  EXPECT_EQ(BG_GetEntityTorsoAnim(&es), torso);

  // A restart of the same legs animation flips bit 22 only.
  const uint32_t before = es.animWord;
  ps.legsAnim ^= ANIM_TOGGLE_BIT;
  BG_PlayerStateToAnimWord(&ps, &es);
  EXPECT_EQ(es.animWord ^ before, 1u << 22);

  // Bit 22 is clear at this point. Setting new legs flips it, so the index reads back with the
  // toggle although it was passed without one, and the torso part stays as it was.
  BG_SetAnimWordLegs(&es, static_cast<uint32_t>(Index("both_anim")));
  EXPECT_EQ(BG_GetEntityLegsAnim(&es), static_cast<uint32_t>(Index("both_anim")) | ANIM_TOGGLE_BIT);
  EXPECT_EQ(BG_GetEntityTorsoAnim(&es), torso);

  es.animWord |= 1;  // an animation-class entity
  EXPECT_EQ(BG_GetEntityLegsAnim(&es), 0u);
  EXPECT_EQ(BG_GetEntityTorsoAnim(&es), 0u);
}

TEST_F(PlayerAnimTableTest, LegsIndicesStopAt2048) {
  LoadUsageScript();
  std::vector<uint8_t> usage(ANIM_MAX_PLAYER_ANIMS, ANIM_BP_LEGS);
  // Index 0 uses one network slot, so 2048 table entries fill the 11-bit range exactly, and entry
  // 2047 gets the last index.
  BG_BuildAnimNetIndexMaps(usage.data(), 2048);  // 2047 animations after index 0
  EXPECT_EQ(Data()->localToNetLegs[2047], 2047);
  Q7_EXPECT_COM_ERROR(BG_BuildAnimNetIndexMaps(usage.data(), 2050), ERR_DROP,
                      "Too many leg animations specified for the player. Specified 2049 animations, max is 2048\n");
  std::vector<uint8_t> torso(ANIM_MAX_PLAYER_ANIMS, ANIM_BP_TORSO);
  // The torso range is smaller: 511 animations plus index 0 make 512.
  BG_BuildAnimNetIndexMaps(torso.data(), 512);
  Q7_EXPECT_COM_ERROR(BG_BuildAnimNetIndexMaps(torso.data(), 600), ERR_DROP,
                      "Too many torso animations specified for the player. Specified 599 animations, max is 512\n");
}

TEST_F(PlayerAnimTableTest, QueriesCheckTheIndex) {
  LoadUsageScript();
  const uint32_t count = Data()->numAnimations;
  // The toggle bit is dropped before the range check; otherwise this last valid index would be
  // rejected.
  EXPECT_EQ(BG_GetAnimationForIndex((count - 1) | ANIM_TOGGLE_BIT), &Data()->animations[count - 1]);
  Q7_EXPECT_COM_ERROR(BG_GetAnimationForIndex(count), ERR_DROP, "BG_GetAnimationForIndex: index out of bounds");
  Q7_EXPECT_COM_ERROR(BG_IsReloadAnim(count), ERR_DROP, "index out of bounds");
  EXPECT_TRUE(BG_IsReloadAnim(static_cast<uint32_t>(Index("reload_a"))));
  EXPECT_FALSE(BG_IsReloadAnim(static_cast<uint32_t>(Index("death_a"))));
  // The move type comes from the script that uses the animation, here IDLE; one used only by an
  // event reports 0.
  EXPECT_EQ(BG_GetAnimMoveType(static_cast<uint32_t>(Index("legs_only"))), 1);
  EXPECT_EQ(BG_GetAnimMoveType(static_cast<uint32_t>(Index("reload_a"))), 0);
}

// The client game and the game logic each keep their own tables; only the client game marks
// reload and death animations for its notetrack queue.
TEST_F(PlayerAnimTableTest, ModulesKeepTheirOwnTables) {
  SetFile(kStates0, "animations\nstate COMBAT\n{\nIDLE\n{\ndefault\n{\nBOTH general_idle\n}\n}\n}\n");
  // The same slot is filled a second time for mp_two, and only a Load with that name picks this
  // text over the general one.
  SetFile(kStates0, "animations\nstate COMBAT\n{\nIDLE\n{\ndefault\n{\nBOTH map_idle\n}\n}\n}\n", "mp_two");
  SetFile(kEvents, "events\nRELOAD\n{\ndefault\n{\nTORSO reload_a\n}\n}\nDEATH\n{\ndefault\n{\nBOTH death_a\n}\n}\n");
  UseModule(GAME_MODULE_CGAME);
  Load();
  UseModule(GAME_MODULE_GAME);
  Load("mp_two");
  const PlayerAnimScriptData& cg = BG_GetPlayerAnimModule(GAME_MODULE_CGAME)->scriptData;
  const PlayerAnimScriptData& g = BG_GetPlayerAnimModule(GAME_MODULE_GAME)->scriptData;
  EXPECT_NE(&cg, &g);
  // Indexes state 0 and move type 1, the COMBAT IDLE script; events 9 and 0 below are RELOAD and
  // DEATH.
  EXPECT_STREQ(cg.animations[cg.scripts[0][1].items[0]->commands[0].anim].name, "general_idle");
  EXPECT_STREQ(g.animations[g.scripts[0][1].items[0]->commands[0].anim].name, "map_idle");
  const int cgReload = cg.events[9].items[0]->commands[0].anim;
  const int cgDeath = cg.events[0].items[0]->commands[0].anim;
  EXPECT_EQ(cg.animations[cgReload].eventClass, 1);
  EXPECT_EQ(cg.animations[cgDeath].eventClass, 4);
  EXPECT_EQ(g.animations[g.events[9].items[0]->commands[0].anim].eventClass, 0);
  // Each thread's context reaches its own module's tables.
  UseModule(GAME_MODULE_CGAME);
  EXPECT_EQ(BG_GetScriptData(), &cg);
  UseModule(GAME_MODULE_GAME);
  EXPECT_EQ(BG_GetScriptData(), &g);
}

TEST_F(PlayerAnimTableTest, TwitchCycleTime) {
  Spec("idle_t", 2.0f, true);
  Spec("tw_a", 1.0f);
  Spec("tw_b", 0.5f);
  SetFile(kStates0, "animations\nstate COMBAT\n{\nIDLE\n{\ndefault\n{\nBOTH idle_t twitches\n{\ntw_a\ntw_b\n}\n}\n}\n}\n");
  Load();
  // The set number is one-based: 1 refers to twitchSets[0].
  ASSERT_EQ(A("idle_t").idleTwitchSet, 1);
  const IdleTwitchSet& set = Data()->twitchSets[0];
  EXPECT_EQ(set.count, 2);
  // (2.0 - 0.1) x 2 + (1.0 - 0.1) + (0.5 - 0.1)
  EXPECT_NEAR(set.cycleTime, 3.8f + 0.9f + 0.4f, 1e-5f);
  EXPECT_EQ(A("tw_a").flags & PANIM_TWITCH, PANIM_TWITCH);
}

}  // namespace

namespace {

class PlayerAnimTableLimitsTest : public PlayerAnimTest {};

TEST_F(PlayerAnimTableLimitsTest, TreeAndNameBufferLimits) {
  // 1430 names of 44 characters do not fit the 58,000-byte name buffer: 13 move types of ten
  // items of eleven commands.
  const char* const moveTypes[] = {"IDLE",  "IDLECR",  "IDLEPRONE",   "WALK",  "WALKBK", "WALKCR", "WALKCRBK",
                                   "WALKPRONE", "WALKPRONEBK", "RUN", "RUNBK", "RUNCR", "RUNCRBK"};
  // 13 x 10 x 11 names of 44 characters need 62,920 bytes, more than the buffer holds even without
  // terminators.
  std::string text = "animations\nstate COMBAT\n{\n";
  int n = 0;
  for (const char* m : moveTypes) {
    text += std::string(m) + "\n{\n";
    for (int item = 0; item < 10; item++) {
      text += "default\n{\n";
      for (int c = 0; c < 11; c++) {
        char name[64];
        // The running number makes each name different, so no two commands can share one stored
        // name.
        snprintf(name, sizeof(name), "anim_%039d", n++);
        text += std::string("LEGS ") + name + "\n";
      }
      text += "}\n";
    }
    text += "}\n";
  }
  SetFile(1, text + "}\n");
  Q7_EXPECT_COM_ERROR(Load(), ERR_DROP, "Animation name buffer out of space, failed copying 'anim_");
}

TEST_F(PlayerAnimTableLimitsTest, TreeLargerThanTheTableIsRefused) {
  // Load is avoided here: the test collects the script names itself, puts in its own oversized
  // tree and then finalizes.
  Collect();
  // One root plus 2395 leaves makes 2396 nodes, exactly one over the limit.
  XAnimSet* set = NewSet(ANIM_MAX_PLAYER_ANIMS + 1);
  XAnim_SetNodeChildren(set, 0, 0, 1, ANIM_MAX_PLAYER_ANIMS, 0);
  XAnim* leaf = TestBuildAnim({"leaf", 1.0f});
  for (int i = 1; i <= ANIM_MAX_PLAYER_ANIMS; i++) XAnim_SetLeafAsset(set, i, leaf);
  BG_SetPlayerAnimTree(set);
  Q7_EXPECT_COM_ERROR(BG_FinalizePlayerAnims("", names_.data(), nameCount_), ERR_DROP,
                      "Player animation tree has 2396 animations, max is 2395");
}

}  // namespace
