// The client game's sound helpers: the answer of every play for a list that cannot play, the
// names of sound indices within their configstrings, the packed sound-parameter and tag events
// and the sound system's placement callbacks.

#include "cgame/entities/cg_sound_helpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "anim/dobj.h"
#include "bgame/bg_entity_types.h"
#include "cg_event_fixture.h"
#include "cg_sound_fixture.h"
#include "cgame/cg_client_queries.h"
#include "cgame/cg_configstrings.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_snapshot_feed.h"
#include "cgame/cg_test_process.h"
#include "cgame/weapons/cg_view_model.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "database/db_test_support.h"
#include "fx/fx_system.h"
#include "net/net_const_strings.h"
#include "sound/snd_types.h"
#include "sound/snd_voice.h"

namespace {

// Drives the sound helpers directly and through server commands and events, then checks return
// values, voices, recorded plays and queued commands. The plain fixture needs only the test
// process and checks answers and arithmetic; the command and radar tests start a real sound system
// and look at its voices; the tag tests raise entity events and read the effects system's queue.
// They share process-wide state for local client 0: cgameGlob, g_cgEntities, the configstrings and
// the network constant strings. The setups therefore clear the string tables first, and the feed
// then supplies just the configstrings a test relies on.
class SoundHelperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    q7test::CgTestProcess();
    NetConstStrings_Reset();
    // Names left by an earlier test would give an answer to indices that are expected to have
    // none, such as 4 in the sound index test.
    CL_ClearConfigstrings(0);
    // A fixed frame time lets a test step to a second frame by itself, as the turret test does
    // with 1050.
    cgameGlob[0].time = 1000;
  }
  q7test::ClientFeed feed;
};

TEST_F(SoundHelperTest, EveryPlayAnswersMinusOneForANullOrEmptyList) {
  // The list is not null and has a name, so a play has to refuse it for its zeroed contents rather
  // than for a missing pointer.
  SndAliasList empty{};
  empty.name = "empty";
  const float at[3] = {1, 2, 3};
  using Play = std::function<int32_t(SndAliasList*)>;
  // The helpers take different arguments, so each lambda fixes those and leaves just the list
  // open; one loop can then give both unusable lists to each helper.
  const std::vector<std::pair<const char*, Play>> plays = {
      {"at position", [&](SndAliasList* l) { return CG_PlaySoundAtPosition(0, 5, at, l, 1.0f, 1.0f); }},
      {"plain", [&](SndAliasList* l) { return CG_PlaySound(0, 5, at, l); }},
      {"entity", [&](SndAliasList* l) { return CG_PlayEntitySound(0, 5, l); }},
      {"local player", [&](SndAliasList* l) { return CG_PlayLocalPlayerSound(0, l); }},
      {"timed", [&](SndAliasList* l) { return CG_PlayTimedSound(0, 5, at, l, 2000); }},
      {"flagged", [&](SndAliasList* l) { return CG_PlaySoundFlagged(0, 5, at, l, 1.0f, 1.0f); }},
      {"with params", [&](SndAliasList* l) { return CG_PlaySoundWithParams(0, 5, at, l, 0, 0, 0); }},
  };
  for (const auto& [what, play] : plays) {
    EXPECT_EQ(play(nullptr), -1) << what;
    EXPECT_EQ(play(&empty), -1) << what;
  }
  EXPECT_EQ(CG_PlayEntitySoundByName(0, 5, at, nullptr), -1);
  EXPECT_EQ(CG_PlayEntitySoundByName(0, 5, at, ""), -1);
  // Index 0 is the "no sound" value and 16001 is one past the highest sound index; both end in the
  // same -1 as an unusable list.
  EXPECT_EQ(CG_PlayEntitySoundByIndex(0, 5, at, 0), -1);
  EXPECT_EQ(CG_PlayLocalPlayerSoundByIndex(0, 16001), -1);
}

TEST_F(SoundHelperTest, SoundIndicesNameOnlyTheirOwnConfigstrings) {
  feed.Configstring(CG_CS_SOUND_ALIASES + 3, "weap_fire");
  feed.Configstring(CG_CS_SOUND_ALIASES + 511, "last_alias");
  feed.Configstring(CG_CS_SOUND_ALIASES + 512, "not_a_sound");  // the next range's first entry
  struct Case {
    int index;
    const char* name;  // null: none
  };
  // 511 is the last slot of the alias range. 512 is refused although its configstring is filled,
  // so the range decides and not the presence of text; 4 lies inside the range but was never set.
  const Case cases[] = {{3, "weap_fire"}, {511, "last_alias"}, {512, nullptr}, {4, nullptr},
                        {-1, nullptr},    {16001, nullptr},    {40000, nullptr}};
  for (const Case& c : cases) {
    const char* name = CG_GetSoundAliasName(0, c.index);
    // Both sides turn null into "(none)", because a std::string must not be built from a null
    // pointer and the texts then compare by content.
    EXPECT_EQ(name ? std::string(name) : std::string("(none)"), c.name ? c.name : "(none)") << c.index;
  }
}

struct SetterCall {
  uint32_t entity;
  float value;
  int time;
};
// File-level storage outlives a test case, so it is cleared before each call whose records are
// counted.
std::vector<SetterCall> s_calls;
// Has the form of a sound parameter setter; being a plain function it captures nothing and must
// write to s_calls.
void RecordSetter(uint32_t entity, float value, int time) { s_calls.push_back({entity, value, time}); }

// The bits from 15 up hold the fraction in steps of 1/32767 and the low 15 bits the time. The
// value is minimum + fraction x (maximum - minimum): 16384 over 0 to 1 gives about 0.50002, and
// 32767 reaches the maximum exactly.
TEST_F(SoundHelperTest, APackedSoundParameterIsAFractionOfItsRangeAndATime) {
  struct Case {
    uint32_t packed;
    float minimum, maximum;
    float value;
    int time;
  };
  const Case cases[] = {
      {0u, 0.001f, 2.0f, 0.001f, 0},
      {32767u << 15 | 0x7FFF, 0.01f, 4.0f, 4.0f, 0x7FFF},
      {16384u << 15 | 250, 0.0f, 1.0f, 16384.0f / 32767.0f, 250},
  };
  for (const Case& c : cases) {
    s_calls.clear();
    // The maximum is passed before the minimum, the reverse of their order in Case; swapping them
    // would turn the range round.
    CG_ApplySoundParamEvent(0, 9, c.packed, RecordSetter, c.maximum, c.minimum);
    ASSERT_EQ(s_calls.size(), 1u);
    EXPECT_EQ(s_calls[0].entity, 9u);
    EXPECT_FLOAT_EQ(s_calls[0].value, c.value) << c.packed;
    EXPECT_EQ(s_calls[0].time, c.time) << c.packed;
  }
  s_calls.clear();
  // Without a setter the event is dropped, leaving nothing recorded.
  CG_ApplySoundParamEvent(0, 9, 1, nullptr, 1.0f, 0.0f);
  EXPECT_TRUE(s_calls.empty());
}

TEST_F(SoundHelperTest, EventTagsAreBonesOfCharactersAndPlainBytesOtherwise) {
  g_cgEntities[0][20].currentState.eType = ET_SCRIPTMOVER;
  g_cgEntities[0][3].currentState.eType = ET_PLAYER;
  // A mover is no character, so 17 comes back unchanged with no string or model lookup.
  EXPECT_EQ(CG_ResolveEventTag(0, 20, 20, 17), 17);
  // A player without a model instance, or a tag the network strings do not hold, has no bone.
  EXPECT_EQ(CG_ResolveEventTag(0, 3, 3, 17), CG_NO_EVENT_BONE);
  // An entity number past the client entities gets the "no bone" answer instead of indexing the
  // table.
  EXPECT_EQ(CG_ResolveEventTag(0, 4000, 4000, 17), CG_NO_EVENT_BONE);
}

TEST_F(SoundHelperTest, PlacementsAreClientEntitiesBelow2048AndAmbienceAbove) {
  g_cgEntities[0][12].lerpOrigin[0] = 64.0f;
  // A yaw of 90 degrees turns the forward axis to (cos 90, sin 90, 0) = (0, 1, 0); the check on
  // axis[0][1] allows for float rounding.
  g_cgEntities[0][12].lerpAngles[1] = 90.0f;
  float origin[3], axis[3][3];
  ASSERT_TRUE(CG_GetSoundEntityPosition(12, origin, axis));
  EXPECT_EQ(origin[0], 64.0f);
  EXPECT_NEAR(axis[0][1], 1.0f, 1e-6f);  // facing +y
  ASSERT_TRUE(CG_GetSoundEntityOrientation(0, 12, origin, axis));
  EXPECT_EQ(origin[0], 64.0f);
  // 2046 stands for the world: the origin and an unrotated axis, whatever was written to the
  // output arrays by the calls before.
  ASSERT_TRUE(CG_GetSoundEntityOrientation(0, 2046, origin, axis)) << "the world";
  EXPECT_EQ(origin[0], 0.0f);
  EXPECT_EQ(axis[0][0], 1.0f);
  EXPECT_EQ(axis[1][1], 1.0f);
  EXPECT_EQ(axis[0][1], 0.0f);
  EXPECT_FALSE(CG_GetSoundEntityPosition(2048, origin, axis)) << "a loop sound of the level effects: none yet";
  EXPECT_FALSE(CG_GetSoundEntityPosition(-1, origin, axis));
}

TEST_F(SoundHelperTest, TurretSoundsCountOncePerFrameAndOnlyOnTurrets) {
  g_cgEntities[0][30].currentState.eType = ET_TURRET;
  g_cgEntities[0][31].currentState.eType = ET_SCRIPTMOVER;
  // The count is kept outside the fixture and is not reset in SetUp, so the checks measure growth
  // from this value.
  const int32_t before = CG_GetTurretSoundCount(0, 30);
  // The entity sits in the upper 16 bits; the low bits differ between these two calls without
  // making them different turrets. Both come at time 1000, so the count grows by 2 once and not by
  // 4.
  CG_AddTurretSoundCount(2, 30u << 16 | 0x1234);
  CG_AddTurretSoundCount(2, 30u << 16);
  EXPECT_EQ(CG_GetTurretSoundCount(0, 30), before + 2);
  // A new frame time lets the same turret count again: 2 + 3 = 5 above the start.
  cgameGlob[0].time = 1050;
  CG_AddTurretSoundCount(3, 30u << 16);
  EXPECT_EQ(CG_GetTurretSoundCount(0, 30), before + 5);
  CG_AddTurretSoundCount(3, 31u << 16);
  EXPECT_EQ(CG_GetTurretSoundCount(0, 31), 0);
  CG_AddTurretSoundCount(3, 0xFFFFu << 16);  // an entity number past the client entities
}

TEST_F(SoundHelperTest, EventsBeforeTheSnapshotStartAreDropped) {
  cgameGlob[0].snapshotStartTime = 5000;
  // The start time itself belongs to the snapshot: 4999 is before it, 5000 is not.
  EXPECT_TRUE(CG_IsBeforeSnapshotStart(0, 4999));
  EXPECT_FALSE(CG_IsBeforeSnapshotStart(0, 5000));
  SndAliasList list{};
  const float at[3] = {};
  EXPECT_EQ(CG_PlayTimedSound(0, 1, at, &list, 4000), -1);
}

// The server's local sound commands take an exact length: 'n' mode index plays sound n to the
// local player and 'h' index stops it; index 0 and those past 16000 name no sound.
class LocalSoundCommandTest : public q7test::CgSoundTest {
 protected:
  // The base setup has to run first, since it prepares the test process and starts the sound
  // system; the string tables are then emptied for this test's own names.
  void SetUp() override {
    CgSoundTest::SetUp();
    NetConstStrings_Reset();
    CL_ClearConfigstrings(0);
  }
  // Feeds the command and runs the server commands up to the connection's sequence, so its effect
  // can be checked as soon as this returns.
  void Run(const std::string& text) {
    feed.Command(text);
    CG_RunServerCommands(0, g_clConn[0].serverCommandSequence);
  }
  q7test::ClientFeed feed;
};

TEST_F(LocalSoundCommandTest, PlayAndStopRunOnlyWithTheirLengthAndASoundIndex) {
  List("weap_fire", &Alias("weap_fire"), 1);
  // Slot 0 names a playable alias on purpose: "n l 0" must then fail because of its index and not
  // for want of a sound.
  feed.Configstring(CG_CS_SOUND_ALIASES + 0, "weap_fire");
  feed.Configstring(CG_CS_SOUND_ALIASES + 3, "weap_fire");
  struct Case {
    const char* command;
    bool playing;  // weap_fire plays after it
  };
  // The valid command comes last, because a voice started earlier would make the refused ones look
  // as if they had played.
  const Case plays[] = {{"n l", false}, {"n l 3 1", false}, {"n l 0", false}, {"n l 3", true}};
  for (const Case& c : plays) {
    Run(c.command);
    EXPECT_EQ(Playing("weap_fire") > 0, c.playing) << c.command;
  }
  // The voice started by "n l 3" has to survive each malformed or out-of-range stop, so the valid
  // "h 3" closes the list.
  const Case stops[] = {{"h", true}, {"h 3 1", true}, {"h 0", true}, {"h 16001", true}, {"h 3", false}};
  for (const Case& c : stops) {
    Run(c.command);
    EXPECT_EQ(Playing("weap_fire") > 0, c.playing) << c.command;
  }
}

// The radar's ping rises in pitch as the swept blip nears the centre: 1.5 at the centre, 0 at
// the edge, along 1.5 x (1 - f^2).
class UavPingTest : public q7test::CgSoundTest {};

// At half the radius the pitch is 1.5 x (1 - 0.25) = 1.125, and at 0.8 it is 1.5 x (1 - 0.64) =
// 0.54.
TEST_F(UavPingTest, ThePingsPitchFallsWithTheSquareOfTheDistanceFraction) {
  List("uav_ping", &Alias("uav_ping"), 1);
  const float at[3] = {10, 20, 30};
  struct Case {
    float fraction;
    float pitch;
  } cases[] = {{0.0f, 1.5f}, {0.5f, 1.125f}, {0.8f, 0.54f}, {1.0f, 0.0f}};
  // Each ping gets an entity number of its own, from 101 up, so its voice can be told from those
  // of earlier pings that may still be playing.
  uint32_t entity = 100;
  for (const Case& c : cases) {
    entity++;
    EXPECT_GE(CG_PlayUavPing(0, static_cast<int>(entity), at, c.fraction), 0) << c.fraction;
    const SndVoice* voice = nullptr;
    for (const SndVoice& v : g_snd.voices) {
      // The state is tested as well as the number, so a voice slot marked free is not taken for
      // the ping.
      if (v.state != SND_VOICE_FREE && v.entityNumber == entity) voice = &v;
    }
    ASSERT_NE(voice, nullptr) << c.fraction;
    EXPECT_NEAR(voice->pitchFade.current, c.pitch, 1e-5f) << c.fraction;
  }
}

// The tag-effect events as the server raises them: the effect index in bits 0-8, the tag in
// 9-16 (a constant string for characters, the bone itself otherwise) and the owner in 17-21.
// Plays reach the effect on the bone; stops and kills queue on the effects system.
class TagEffectEventTest : public q7test::ClientEventTest {
 protected:
  static constexpr int kMover = 20;
  void SetUp() override {
    ClientEventTest::SetUp();
    FX_InitSystem(0);
    Com_InitDObjs();
    NetConstStrings_Reset();
    CL_ClearConfigstrings(0);
    CG_ResetConfigstringState(0);
    // The asset is registered before the configstring that names it, so the name can be resolved
    // once it arrives. Index 8 stays unset for the case of an effect the level lacks.
    TestRegister(ASSET_TYPE_FX, "fx/q7_spark");
    feed.Configstring(CG_CS_EFFECTS + 7, "fx/q7_spark");
    ClientEntity* mover = CG_GetClientEntity(kLocalClient, kMover);
    mover->flags = 1;
    mover->currentState.number = kMover;
    mover->currentState.eType = ET_SCRIPTMOVER;
    CL_SkeletonFrameBegin();
    // Bone numbers follow the order of these names: tag_flash is bone 1 on both the shooter and
    // the view model, and tip is bone 2 on the mover.
    GiveModel(kShooter, {"j_root", "tag_flash"});
    GiveModel(kMover, {"root", "arm", "tip"});
    GiveModel(CG_ViewModelEntityNumber(kLocalClient, 0), {"j_gun", "tag_flash"});
    // The string order differs from the bone order, so a string number mistaken for a bone shows
    // up: string 2 is j_root, which is bone 0 of the shooter. No model here has tag_nothing. The
    // arrays are static so that they outlive SetUp while the tests look strings up.
    static const void* tags[] = {"tag_nothing", "tag_flash", "j_root"};
    static NetConstStringList list = {"ncs_tag_level", NCS_CATEGORY_CLIENT_TAGS, 0, 3, tags};
    ASSERT_TRUE(NetConstStrings_AddList(&list));
  }
  void TearDown() override {
    for (int n : {static_cast<int>(kShooter), kMover, CG_ViewModelEntityNumber(kLocalClient, 0)}) Com_ClientDObjFree(n);
    NetConstStrings_Reset();
    // The effect's configstring goes with the level whose asset it names: a later test's media
    // registration would look the gone asset up.
    CL_ClearConfigstrings(0);
    CG_ResetConfigstringState(0);
    FX_ShutdownSystem(0);
    ClientEventTest::TearDown();
  }
  // The fields are not masked, so arguments must fit their bits. Packed(7, 1, 9) is 7 + 512 +
  // 1179648 = 1180167.
  static uint32_t Packed(uint32_t effect, uint32_t tag, uint32_t owner) { return effect | tag << 9 | owner << 17; }
  q7test::ClientFeed feed;
};

TEST_F(TagEffectEventTest, EachFormPlaysStopsOrKillsOnItsTargetsBoneOrDoesNothing) {
  // Weapon effects owned by the local player (owner 0) go to the view model's entity, though the
  // event is raised on the shooter; those of owner 5 stay on the shooter.
  const int view = CG_ViewModelEntityNumber(kLocalClient, 0);
  struct Case {
    const char* what;
    int event;
    uint32_t parm;
    int entity;
    // The plain tag events ignore the owner, as owner 9 in the first case shows; the client forms
    // act just for owner 0 here.
    int target;  // where the effect plays or is stopped; -1 nowhere
    int bone;
    bool kill;
  } cases[] = {
      {"on a player's tag", EV_PLAY_FX_ON_TAG, Packed(7, 1, 9), kShooter, kShooter, 1, false},
      {"effect index 0", EV_PLAY_FX_ON_TAG, Packed(0, 1, 0), kShooter, -1, 0, false},
      {"an effect the level lacks", EV_PLAY_FX_ON_TAG, Packed(8, 1, 0), kShooter, -1, 0, false},
      {"a tag the player's model lacks", EV_PLAY_FX_ON_TAG, Packed(7, 0, 0), kShooter, -1, 0, false},
      {"a tag the strings lack", EV_PLAY_FX_ON_TAG, Packed(7, 9, 0), kShooter, -1, 0, false},
      {"a mover's tag is its bone", EV_PLAY_FX_ON_TAG, Packed(7, 2, 0), kMover, kMover, 2, false},
      {"for the local player", EV_PLAY_FX_ON_TAG_FOR_CLIENTS, Packed(7, 1, 0), kShooter, kShooter, 1, false},
      {"for another player", EV_PLAY_FX_ON_TAG_FOR_CLIENTS, Packed(7, 1, 3), kShooter, -1, 0, false},
      {"for an owner past the clients", EV_PLAY_FX_ON_TAG_FOR_CLIENTS, Packed(7, 1, 31), kShooter, -1, 0, false},
      {"the local player's weapon", EV_PLAY_FX_ON_WEAPON, Packed(7, 1, 0), kShooter, view, 1, false},
      {"another player's weapon", EV_PLAY_FX_ON_WEAPON, Packed(7, 1, 5), kShooter, kShooter, 1, false},
      {"stop on a tag", EV_STOP_FX_ON_TAG, Packed(7, 1, 0), kShooter, kShooter, 1, false},
      {"kill on a tag", EV_KILL_FX_ON_TAG, Packed(7, 2, 0), kMover, kMover, 2, true},
      {"stop for the local player", EV_STOP_FX_ON_TAG_FOR_CLIENT, Packed(7, 1, 0), kShooter, kShooter, 1, false},
      {"kill for the local player", EV_KILL_FX_ON_TAG_FOR_CLIENT, Packed(7, 1, 0), kShooter, kShooter, 1, true},
      {"kill for another player", EV_KILL_FX_ON_TAG_FOR_CLIENT, Packed(7, 1, 4), kShooter, -1, 0, true},
      {"stop on the local player's weapon", EV_STOP_FX_ON_WEAPON, Packed(7, 1, 0), kShooter, view, 1, false},
      {"kill on another player's weapon", EV_KILL_FX_ON_WEAPON, Packed(7, 1, 5), kShooter, kShooter, 1, true},
  };
  EffectSystem* sys = FX_GetSystem(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The effects system keeps two sets of command queues and the low bit of setIndex picks the
    // current one. Emptying its tag queue for each case makes a new command land in slot 0 with a
    // count of exactly 1.
    const uint32_t set = sys->cmdCounts->setIndex & 1;
    sys->cmdCounts->counts[set][FX_CMDQ_TAG] = 0;
    q7test::RecordedOutputs().clear();
    Raise(c.event, c.parm, false, CG_GetClientEntity(kLocalClient, c.entity));
    const bool play = c.event == EV_PLAY_FX_ON_TAG || c.event == EV_PLAY_FX_ON_TAG_FOR_CLIENTS ||
                      c.event == EV_PLAY_FX_ON_WEAPON;
    const std::vector<std::string> played =
        play && c.target >= 0 ? std::vector<std::string>{"fx/q7_spark@" + std::to_string(c.target)}
                              : std::vector<std::string>{};
    EXPECT_EQ(Effects(), played);
    const uint32_t queued = sys->cmdCounts->counts[set][FX_CMDQ_TAG];
    // Plays and refused events leave the queue empty, so slot 0 must not be read: it could still
    // hold the command of an earlier case.
    if (play || c.target < 0) {
      EXPECT_EQ(queued, 0u);
      continue;
    }
    ASSERT_EQ(queued, 1u);
    const FxCmdStopTag& cmd = sys->cmdQueues[set].tag[0];
    EXPECT_STREQ(cmd.def->name, "fx/q7_spark");
    EXPECT_EQ(cmd.entity, static_cast<uint32_t>(c.target));
    // The bone is in the low bits and bit 31 marks a kill: killing on the mover's bone 2 gives
    // 0x80000002, while a stop on bone 1 is just 1.
    EXPECT_EQ(cmd.tagAndKill, static_cast<uint32_t>(c.bone) | (c.kill ? 0x80000000u : 0u));
  }
}

// A packed reference names entity + 1 in bits 0-10 and the tag in 11-18; on a character the tag
// is a client tag string looked up on its model, and whatever cannot be looked up stays the byte.
TEST_F(TagEffectEventTest, APackedTagIsACharactersBoneOrElseTheTagByteItself) {
  // Storing entity + 1 leaves 0 free to mean no entity. Bit 20 marks the tag as a plain bone even
  // on a character. For example ref(20, 2) is 21 + 4096 = 4117.
  const auto ref = [](int entity, uint32_t tag, bool plain = false) {
    return static_cast<uint32_t>(entity + 1) | tag << 11 | (plain ? 1u << 20 : 0u);
  };
  // String 1 (tag_flash) resolves to bone 1 and string 2 (j_root) to bone 0. Tag 9 is past the
  // three strings and stays 9; the plain 7 is returned unchecked although the shooter's model has
  // two bones.
  const struct {
    const char* what;
    uint32_t packed;
    uint8_t answer;
  } cases[] = {
      {"a player's tag string is its bone", ref(kShooter, 1), 1},
      {"whatever the string's own number", ref(kShooter, 2), 0},
      {"a tag string the model lacks", ref(kShooter, 0), 0},
      {"a tag the strings lack", ref(kShooter, 9), 9},
      {"a plain bone on a player", ref(kShooter, 7, true), 7},
      {"a mover's tag is its bone", ref(kMover, 2), 2},
      {"no entity", 0u | 6u << 11, 6},
      {"an entity without a record", ref(2046, 4), 4},
  };
  for (const auto& c : cases) EXPECT_EQ(CG_ResolvePackedTag(kLocalClient, c.packed), c.answer) << c.what;
}

}  // namespace
