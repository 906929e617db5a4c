// The end of a client's frame: what a playing, dead or spectating client shows and sends,
// following with its confirmation wait, the killcam's walk back through the archive, and
// players pushed apart.
#include <cmath>
#include <cstring>
#include <string>

#include "anim/dobj.h"
#include "bgame/anim/bg_player_anim.h"
#include "collision/sv_world.h"
#include "core/config/dvar.h"
#include "g_model_fixture.h"
#include "game/g_client.h"
#include "game/g_configstring.h"
#include "game/g_entity.h"
#include "game/g_frame.h"
#include "game/g_level.h"
#include "game/g_level_local.h"
#include "game/g_model.h"
#include "game/g_script_level_fixture.h"
#include "game/g_spectator.h"
#include "game/g_taglink.h"
#include "script/scr_program_support.h"
#include "server/server.h"
#include "server/sv_configstring.h"
#include "server/sv_game.h"

namespace {

// Drives connected clients through server frames and checks what the end of a frame leaves in
// their player state, entity flags and follow slots. A test starts a level with StartWith, adds
// clients with Player or Spectator, writes session state or client fields by hand, and then runs
// Frame() so that the level code derives the rest. Other tests skip the frame and call one step
// directly, such as damage feedback, tracking, pushing or the character sync, on state they have
// just prepared. Clients are told apart by their number, which is also their entity number, so
// client 0 is entity 0.
class SpectatorTest : public ServerLevelTest {
 protected:
  // Session state and team are set before ClientSpawn so that the spawn sees a playing client of
  // that team, and the game context is held just for that call. Health is written afterwards, so
  // tests start from 100 whatever the spawn left there.
  GameEntity* Player(int n, float x, uint32_t team = 1) {
    GameEntity* ent = Connected(n);
    ent->client->sessionstate = G_SESSION_PLAYING;
    ent->client->cs.csMember06 = team;
    const float origin[3] = {x, 0, 0}, angles[3] = {0, 0, 0};
    G_InstallGameContext();
    ClientSpawn(ent, origin, angles);
    G_RemoveGameContext();
    ent->health = 100;
    return ent;
  }
  // No ClientSpawn runs here, so the spectator gets no position from this helper. A test that
  // needs one calls G_ResetSpectatorState, as the free-look test does.
  GameEntity* Spectator(int n) {
    GameEntity* ent = Connected(n);
    ent->client->sessionstate = G_SESSION_SPECTATOR;
    ent->client->cs.csMember06 = G_TEAM_SPECTATOR;
    ent->client->ps.pm_type = PM_TYPE_SPECTATOR;
    return ent;
  }
  int time_ = 1000;
  void Frame() {
    // The time moves on before the frame runs, so after Frame() returns time_ is the time of the
    // frame just run: the first one is at 1050. Tests measure waits against it.
    time_ += 50;
    G_RunLevelFrame(time_);
    // Script threads run after the level frame, so a thread woken by a notify in that frame can
    // print before the test reads Printed().
    G_RunDueScriptThreads();
  }
};

TEST_F(SpectatorTest, APlayingClientIsNetworkedAndADeadOneIsNot) {
  StartWith("", {});
  GameEntity* ent = Player(0, 0);
  Frame();
  // The mask looks at two bits together: bit 0 must be clear, since it marks an entity that is not
  // sent, and bit 1 must be set. A value of 3 would be an unsent player.
  EXPECT_EQ(ent->svFlags & 3, 2) << "sent, as a player";
  EXPECT_EQ(ent->takeDamage, 1);
  EXPECT_TRUE(ent->client->ps.statusFlags & G_STATUS_IN_WORLD);
  EXPECT_EQ(ent->client->ps.pm_type, PM_TYPE_NORMAL);
  EXPECT_EQ(ent->contents, 0x2000000u);
  EXPECT_EQ(ent->handlerId, 10) << "the living player's row";
  EXPECT_EQ(ent->client->ps.stats[0], 100) << "health from the entity";
  // Only the session state and health are changed by hand. The new move type, contents, handler
  // and send bit below must all come from the next frame.
  ent->client->sessionstate = G_SESSION_DEAD;
  ent->health = 0;
  Frame();
  EXPECT_EQ(ent->svFlags & 1, 1) << "not sent";
  EXPECT_EQ(ent->takeDamage, 0);
  EXPECT_EQ(ent->client->ps.pm_type, PM_TYPE_DEAD);
  EXPECT_EQ(ent->contents, 0u);
  EXPECT_EQ(ent->handlerId, 12) << "the dead player's row";
  // Linked to a parent, the dead player's move type is 8.
  GameEntity* parent = G_Spawn();
  // Tag 0 links to the parent itself instead of one of its bones, so a freshly spawned entity
  // without a model will do as the parent.
  ASSERT_TRUE(G_LinkEntityToTag(ent, parent, 0));
  Frame();
  EXPECT_EQ(ent->client->ps.pm_type, PM_TYPE_HELD_LINKED);
  G_EntityUnlink(ent);
}

TEST_F(SpectatorTest, APendingTargetIsTakenAfterTheConfirmationWait) {
  StartWith(Listener("hears", "spectating_cycle", "cycle"), {"hears"});
  GameEntity* player = Player(1, 64);
  GameEntity* spec = Spectator(0);
  Listen("hears", spec);
  Frame();
  // The cycle only fills the pending slot. Client 1 becomes the followed one later, when a frame
  // finds that the confirmation wait has passed.
  G_FollowCycle(spec, 1);
  EXPECT_EQ(spec->client->follow[G_PENDING], 1);
  // Read after the cycle, because choosing a target is what starts the wait.
  const int chosen = spec->client->followStartTime;
  // The loop stops one 50 ms frame short of the wait, with the followed slot still -1 after each
  // pass. The Frame() after it is therefore the first to reach the limit, which shows that a wait
  // of exactly G_FOLLOW_CONFIRM_MSEC is enough.
  while (time_ - chosen < G_FOLLOW_CONFIRM_MSEC - 50) {
    Frame();
    ASSERT_EQ(spec->client->follow[G_FOLLOWED], -1) << "waiting at " << time_ - chosen;
  }
  Frame();
  EXPECT_EQ(time_ - chosen, G_FOLLOW_CONFIRM_MSEC);
  EXPECT_EQ(spec->client->follow[G_FOLLOWED], 1);
  EXPECT_EQ(spec->client->follow[G_LAST_FOLLOWED], 1);
  // Taking the target empties the pending slot, so the same choice is not confirmed again on the
  // next frame.
  EXPECT_EQ(spec->client->follow[G_PENDING], -1);
  EXPECT_EQ(Printed(), "cycle\n");
  // The spectator now shows the followed player's state, not in the world itself.
  EXPECT_EQ(spec->client->ps.clientNum, 1);
  // 64 is the x at which Player(1, 64) spawned, so the origin was copied from the followed client.
  EXPECT_FLOAT_EQ(spec->client->ps.origin[0], 64.0f);
  EXPECT_TRUE(spec->client->ps.statusFlags & G_STATUS_SPECTATING);
  EXPECT_FALSE(spec->client->ps.statusFlags & G_STATUS_IN_WORLD);
  EXPECT_EQ(spec->svFlags & 1, 1);
  // A team the permissions forbid ends the following.
  spec->client->spectatePermissions = 1u << 1;
  // Bit 1 of the permissions stands for team 1, the default team of Player(), so the client being
  // followed is now a forbidden one.
  Frame();
  EXPECT_EQ(spec->client->follow[G_FOLLOWED], -1);
  // With the following over, the player state carries the spectator's own number again.
  EXPECT_EQ(spec->client->ps.clientNum, 0);
  (void)player;
}

TEST_F(SpectatorTest, WithoutFreeLookASpectatorWithNobodyToFollowKeepsCycling) {
  StartWith("", {});
  GameEntity* spec = Spectator(0);
  spec->client->spectatePermissions = G_SPECTATE_NO_FREE_LOOK;
  const float origin[3] = {10, 20, 30}, angles[3] = {0, 90, 0};
  // Gives the spectator a known position. With no followed client to copy an origin from, the
  // frames below must leave it at 10, 20, 30.
  G_ResetSpectatorState(spec, origin, angles);
  // Several frames show that a cycle that finds nobody leaves both slots at -1 and can be tried
  // again on the next frame without moving the view.
  for (int i = 0; i < 3; i++) {
    Frame();
    EXPECT_EQ(spec->client->follow[G_PENDING], -1);
    EXPECT_EQ(spec->client->follow[G_FOLLOWED], -1);
    EXPECT_FLOAT_EQ(spec->client->ps.origin[0], 10.0f);
    EXPECT_FLOAT_EQ(spec->client->ps.origin[2], 30.0f);
  }
  // A player to follow turns up: the next frame's cycle picks it.
  Player(3, 0);
  Frame();
  // Only the pending slot is filled here. The confirmation wait still lies ahead before client 3
  // is followed.
  EXPECT_EQ(spec->client->follow[G_PENDING], 3);
}

TEST_F(SpectatorTest, AKillcamPastTheArchiveEndsAndResetsItsFields) {
  StartWith("", {});
  Player(1, 0);
  GameEntity* spec = Spectator(0);
  GameClient* c = spec->client;
  // Client 1 is connected and playing, so the killcam below ends because of the archive time and
  // not because its target is missing.
  c->forcespectatorclient = 1;
  c->spectatekillcam = 1;
  c->killcamentity = 40;
  c->killcamentitylookat = 1;
  c->archivetime = 5000;  // there is no archive to play back
  Frame();
  EXPECT_EQ(c->forcespectatorclient, -1);
  EXPECT_EQ(c->killcamentity, -1);
  // This field does not reset to -1 like the two above. It goes back to the spectator's own entity
  // number, which is 0 here.
  EXPECT_EQ(c->killcamentitylookat, 0) << "its own number";
  EXPECT_EQ(c->follow[G_FOLLOWED], -1);
  // The archive time is cleared too, so the next frame works on live state and not on an
  // unreachable past.
  EXPECT_EQ(c->archivetime, 0);
  // A live killcam (archive time 0) of the forced client shows its state at once.
  c->forcespectatorclient = 1;
  c->archivetime = 0;
  Frame();
  // One frame is enough: a forced client skips the pending slot and its confirmation wait.
  EXPECT_EQ(c->ps.clientNum, 1);
  EXPECT_EQ(c->ps.statusFlags & G_STATUS_SPECTATOR_MODES, 0u) << "forced: no spectator mode bits";
}

TEST_F(SpectatorTest, PlayersStandingInsideEachOtherArePushedApart) {
  StartWith("", {});
  GameEntity* a = Player(0, 0);
  // Only 4 units from the first player, so the two bodies overlap from the start.
  GameEntity* b = Player(1, 4);
  Frame();
  for (GameEntity* e : {a, b}) {
    EXPECT_EQ(e->client->ps.pmTime, G_PUSH_TIME);
    EXPECT_TRUE(e->client->ps.moveFlags & 0x80u);
  }
  // Standing still, each moves off at its own speed field (190), in opposite directions.
  const float* va = a->client->ps.velocity;
  const float* vb = b->client->ps.velocity;
  EXPECT_NEAR(std::hypot(va[0], va[1]), 190.0f, 0.01f);
  EXPECT_NEAR(std::hypot(vb[0], vb[1]), 190.0f, 0.01f);
  // A negative dot product means that the two velocities point more than 90 degrees apart.
  EXPECT_LT(va[0] * vb[0] + va[1] * vb[1], 0.0f);
  // a stands at x = 0 and b at x = 4, so moving apart takes a towards negative x.
  EXPECT_LT(va[0], 0.0f) << "a is the one on the left";
}

TEST_F(SpectatorTest, TheSnapshotCopyOfAPlayerState) {
  StartWith("", {});
  GameEntity* ent = Player(0, 0);
  Frame();
  PlayerState out;
  // The pattern makes fields the call does not write stand out: a clientNum of 0 below must have
  // been written by the copy.
  std::memset(&out, 0xAB, sizeof(out));
  EXPECT_EQ(G_GetPlayerStateForSnapshot(0, &out), 1);
  EXPECT_EQ(out.clientNum, 0);
  ent->client->ps.statusFlags &= ~G_STATUS_IN_WORLD;
  // The buffer is filled again because the first call overwrote it. The zeros expected below then
  // show that a refused copy clears the output instead of leaving it as it was.
  std::memset(&out, 0xAB, sizeof(out));
  EXPECT_EQ(G_GetPlayerStateForSnapshot(0, &out), 0);
  EXPECT_EQ(out.commandTime, 0);
  EXPECT_EQ(out.origin[0], 0.0f);
}

}  // namespace

namespace {

// The models a game type precaches at level start for its players.
void PrecacheCharacterModels() {
  // The order of the bones matters: tag_weapon_right is the second one, index 1, which the server
  // model test expects as the parent bone of the attached head.
  RegisterChainModel("sync_body", {"tag_origin", "tag_weapon_right"});
  RegisterChainModel("sync_head", {"j_head"});
  // The flag is raised just for the two lookups, as during a level start. The tests then set these
  // models with it back at 0, when the names already have their indices.
  G_GetLevel()->initializing = 1;
  G_ModelIndexForName("sync_body");
  G_ModelIndexForName("sync_head");
  G_GetLevel()->initializing = 0;
}

TEST_F(SpectatorTest, ACharacterSyncReportsOnlyChanges) {
  StartWith("", {});
  PrecacheCharacterModels();
  GameEntity* ent = Player(0, 0);
  G_InstallGameContext();
  // This first sync takes in what the spawn left, so that the "nothing" row really finds no
  // difference.
  G_SyncCharacterInfo(ent);
  struct Row {
    const char* what;
    void (*change)(GameEntity*);
    bool changed;
  };
  // The rows act on one entity in turn and build on each other, so their order is part of the
  // test. "The same body again" is no change only because the row before it set that body, and the
  // last row clears the body while the head stays attached.
  const Row rows[] = {
      {"nothing", [](GameEntity*) {}, false},
      {"the body model", [](GameEntity* e) { G_SetModel(e, "sync_body"); }, true},
      {"the same body again", [](GameEntity* e) { G_SetModel(e, "sync_body"); }, false},
      {"an attachment at a tag",
       [](GameEntity* e) { G_EntityAttachNoRefresh(e, "sync_head", SL_GetString("tag_origin", 0), false); }, true},
      {"the animation-class bit", [](GameEntity* e) { e->s.animWord |= 1; }, true},
      {"the animation-class bit kept", [](GameEntity*) {}, false},
      {"the body cleared", [](GameEntity* e) { G_SetModel(e, ""); }, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    r.change(ent);
    EXPECT_EQ(G_SyncCharacterInfo(ent), r.changed);
    // A sync must store what it compared. If it only reported the difference, this second call
    // would return true again.
    EXPECT_FALSE(G_SyncCharacterInfo(ent)) << "a second sync finds nothing new";
  }
  const ClientInfo* ci = BG_GetClientInfo(0);
  EXPECT_STREQ(ci->models.modelNames[0], "");
  // Slot 0 is the body and attachments start at slot 1, with the tag name kept at the same index.
  // Clearing the body does not move the head down.
  EXPECT_STREQ(ci->models.modelNames[1], "sync_head");
  EXPECT_STREQ(ci->models.tagNames[1], "tag_origin");
  G_RemoveGameContext();
}

// The snapshot's client record is how other clients learn the player's looks (and its body's).
TEST_F(SpectatorTest, ACharacterSyncNamesTheModelsInTheClientRecord) {
  StartWith("", {});
  PrecacheCharacterModels();
  GameEntity* ent = Player(0, 0);
  G_InstallGameContext();
  G_SetModel(ent, "sync_body");
  G_EntityAttachNoRefresh(ent, "sync_head", SL_GetString("tag_weapon_right", 0), false);
  G_SyncCharacterInfo(ent);
  // A reference, so the checks after the second sync read the updated record and not an old copy.
  const ClientState& cs = ent->client->cs;
  // The record holds model indices, not names, so the test turns them back into names to compare
  // them.
  EXPECT_STREQ(SL_ConvertToString(G_ModelNameForIndex(cs.csMember09)), "sync_body");
  EXPECT_STREQ(SL_ConvertToString(G_ModelNameForIndex(cs.csMember10)), "sync_head");
  EXPECT_EQ(cs.csMember11, 0) << "an unused attachment slot names nothing";
  // Zero means no tag, so it is ruled out before the value is used as an offset from
  // G_CS_TAG_NAMES.
  ASSERT_NE(cs.csMember32, 0);
  EXPECT_STREQ(SL_ConvertToString(SV_GetConfigstringConst(G_CS_TAG_NAMES + cs.csMember32)), "tag_weapon_right");
  EXPECT_EQ(cs.csMember33, 0);
  G_SetModel(ent, "");
  G_SyncCharacterInfo(ent);
  EXPECT_EQ(cs.csMember09, 0) << "a cleared body is cleared in the record too";
  G_RemoveGameContext();
}

TEST_F(SpectatorTest, APlayersSetModelGivesItsServerModelAtTheEndOfItsFrame) {
  StartWith("", {});
  PrecacheCharacterModels();
  GameEntity* ent = Player(0, 0);
  Frame();
  EXPECT_EQ(Com_GetServerDObj(0), nullptr) << "no body model, no instance";
  // This only changes the entity's model index. The server instance appears when the next frame
  // ends.
  G_SetModel(ent, "sync_body");
  ASSERT_NE(ent->modelIndex, 0);
  Frame();
  const DObj* obj = Com_GetServerDObj(0);
  ASSERT_NE(obj, nullptr);
  ASSERT_EQ(DObj_GetNumModels(obj), 1);
  EXPECT_STREQ(DObj_GetModel(obj, 0)->name, "sync_body");
  G_EntityAttachNoRefresh(ent, "sync_head", SL_GetString("tag_weapon_right", 0), false);
  Frame();
  // The instance is fetched again after the frame, since the changed model set may have replaced
  // the earlier one.
  obj = Com_GetServerDObj(0);
  ASSERT_NE(obj, nullptr);
  ASSERT_EQ(DObj_GetNumModels(obj), 2);
  EXPECT_STREQ(DObj_GetModel(obj, 1)->name, "sync_head");
  EXPECT_EQ(DObj_GetModelParentBones(obj)[1], 1) << "hung at the body's second bone";
  // The head is still attached at this point, yet an attachment without a body gives no instance.
  G_SetModel(ent, "");
  Frame();
  EXPECT_EQ(Com_GetServerDObj(0), nullptr) << "the body cleared drops the instance";
}

}  // namespace

namespace {

TEST_F(SpectatorTest, DamageFeedbackTurnsTheFramesDamageIntoKickBlendAndBytes) {
  StartWith("", {});
  GameEntity* ent = Player(0, 0);
  GameClient* c = ent->client;
  Dvar* armourFlag = Dvar_FindByHash(G_DVAR_DAMAGE_FEEDBACK_FLAG);
  ASSERT_NE(armourFlag, nullptr);
  // Inputs first, then the expected results. dir points towards the source of the damage, and
  // blendBefore is the blend still left from earlier hits.
  struct Row {
    const char* what;
    int blood, armour, maxHealth;
    bool noDir;
    float dir[3];
    float kickScale, blendBefore;
    bool armourSetting;
    // expected
    int count;
    float blend, kick0, kick1;
    int yaw, pitch, flags;
  };
  // Looking along +x: forward (1, 0, 0), right (0, -1, 0).
  const Row rows[] = {
      {"blood from ahead", 30, 0, 100, false, {1, 0, 0}, 1, 0, false, 30, 60, 6, 0, 0, 0, 0},
      {"armour only, no direction, setting on", 0, 20, 100, true, {}, 1, 0, true, 20, 40, -5, 0, 255, 255, 1},
      {"armour only, setting off", 0, 20, 100, true, {}, 1, 0, false, 20, 40, -5, 0, 255, 255, 0},
      {"capped count and blend, from the left", 300, 0, 100, false, {0, 1, 0}, 1, 100, false, 127, 255, 0, 25.4f,
       63, 0, 0},
      {"a small hit kicks at least 5, scaled", 5, 0, 200, false, {-1, 0, 0}, 2, 0, false, 2, 4, -10, 0, 127, 0, 0},
      {"blood wins over armour", 10, 50, 100, false, {1, 0, 0}, 1, 0, true, 10, 20, 5, 0, 0, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    PlayerState* ps = &c->ps;
    ps->pm_type = PM_TYPE_NORMAL;
    // The kick and the yaw byte depend on where the player looks, so the view is turned back to +x
    // for each row.
    std::memset(ps->viewAngles, 0, sizeof(ps->viewAngles));
    c->damageBlood = r.blood;
    c->damageArmor = r.armour;
    c->maxhealth = r.maxHealth;
    c->damageNoDir = r.noDir;
    std::memcpy(c->damageDir, r.dir, sizeof(r.dir));
    ps->viewKickScale = r.kickScale;
    ps->damageBlend = r.blendBefore;
    Dvar_SetBool(armourFlag, r.armourSetting);
    const uint8_t event = ps->damageEvent;
    G_DamageFeedback(ent);
    EXPECT_EQ(ps->damageCount, r.count);
    EXPECT_FLOAT_EQ(ps->damageBlend, r.blend);
    EXPECT_NEAR(c->damageKickParts[0], r.kick0, 1e-4f);
    EXPECT_NEAR(c->damageKickParts[1], r.kick1, 1e-4f);
    EXPECT_EQ(ps->damageYaw, r.yaw);
    EXPECT_EQ(ps->damagePitch, r.pitch);
    EXPECT_EQ(ps->damageFlags & 1, r.flags);
    // The cast keeps the difference in eight bits, so a counter going from 255 to 0 still counts
    // as one step.
    EXPECT_EQ(static_cast<uint8_t>(ps->damageEvent - event), 1);
    EXPECT_EQ(c->damageKickTime, G_GetLevel()->time - 20);
    // The damage gathered for the frame is used up here. Left in place, it would be reported again
    // on the next call.
    EXPECT_EQ(c->damageBlood, 0);
    EXPECT_EQ(c->damageArmor, 0);
    EXPECT_EQ(c->damageNoDir, 0u);
  }
  // The setting is shared state, so it is switched off again for whatever runs next.
  Dvar_SetBool(armourFlag, false);
}

TEST_F(SpectatorTest, DamageFeedbackWithoutDamageOnlyLetsTheCountRunOut) {
  StartWith("", {});
  GameEntity* ent = Player(0, 0);
  GameClient* c = ent->client;
  const int now = G_GetLevel()->time;
  struct Row {
    const char* what;
    uint8_t pmType;
    int kickAge;
    int maxHealth;
    int count;
  };
  // A count of 40 must last up to and including 500 ms and be gone at 501. The dead player shows
  // that the move type is checked before the age of the kick.
  const Row rows[] = {
      {"500 ms after the kick the count stays", PM_TYPE_NORMAL, 500, 100, 40},
      {"501 ms after the kick it is 0", PM_TYPE_NORMAL, 501, 100, 0},
      {"without maximum health the count still runs out", PM_TYPE_NORMAL, 501, 0, 0},
      {"a dead player keeps everything", PM_TYPE_DEAD, 501, 100, 40},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    c->ps.pm_type = r.pmType;
    c->ps.damageCount = 40;
    c->damageKickTime = now - r.kickAge;
    c->maxhealth = r.maxHealth;
    // The row without maximum health gets 50 points of damage. With nothing to scale them by they
    // must raise no event, yet the old count still runs out.
    c->damageBlood = r.maxHealth ? 0 : 50;
    c->damageArmor = 0;
    const uint8_t event = c->ps.damageEvent;
    G_DamageFeedback(ent);
    EXPECT_EQ(c->ps.damageCount, r.count);
    EXPECT_EQ(c->ps.damageEvent, event) << "no damage event";
  }
}

}  // namespace

namespace {

TEST_F(SpectatorTest, TheTrackedEntityWordPacksTheNextVisibleClient) {
  StartWith("", {});
  GameEntity* a = Player(0, 0);
  GameEntity* b = Player(1, 0);
  // word is the packed result, or 0 when nobody qualifies, and last is the client number the
  // search remembers for its next call.
  struct Row {
    const char* what;
    uint32_t ownTeam, otherTeam;
    bool radar, otherPlaying, otherSent;
    float x, y, yaw;
    uint32_t word;
    int last;
  };
  // word = ((dx + 2) / 4 + 255) << 6 | ((dy + 2) / 4 + 255) << 15 | yaw * 256 / 360 << 24 | number
  const Row rows[] = {
      {"a team mate", 1, 1, false, true, false, 100, -40, 90, 0x407B4601u, 1},
      {"an enemy without radar", 1, 2, false, true, false, 100, -40, 90, 0, ENTITYNUM_NONE},
      {"an enemy with radar", 1, 2, true, true, false, 100, -40, 90, 0x407B4601u, 1},
      {"no team sees nobody", 0, 0, false, true, false, 100, -40, 90, 0, ENTITYNUM_NONE},
      {"a spectator sees nobody, even with radar", 3, 3, true, true, false, 100, -40, 90, 0, ENTITYNUM_NONE},
      {"linked and sent", 1, 1, false, true, true, 100, -40, 90, 0, ENTITYNUM_NONE},
      {"not playing", 1, 1, false, false, false, 100, -40, 90, 0, ENTITYNUM_NONE},
      {"far ahead: both scaled by 4", 1, 1, false, true, false, 4096, 1024, 0, 0x009FFFC1u, 1},
      {"far behind: both halved", 1, 1, false, true, false, -2044, 0, 0, 0x007F8001u, 1},
  };
  const float eye[3] = {0, 0, 0};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    a->client->cs.csMember06 = r.ownTeam;
    a->client->hasradar = r.radar;
    // Forgets the client found by the previous row, so each search starts from the same place.
    a->client->compassTarget = ENTITYNUM_NONE;
    b->client->cs.csMember06 = r.otherTeam;
    b->client->sessionstate = r.otherPlaying ? G_SESSION_PLAYING : G_SESSION_DEAD;
    // Bit 0 set means that the entity is not sent. Only such a client needs the packed word, since
    // a sent one already reaches the viewer.
    b->svFlags = static_cast<uint8_t>(r.otherSent ? (b->svFlags & ~1u) : (b->svFlags | 1u));
    b->currentOrigin[0] = r.x;
    b->currentOrigin[1] = r.y;
    b->currentAngles[1] = r.yaw;
    EXPECT_EQ(G_FindTrackedEntity(a, eye), r.word);
    EXPECT_EQ(a->client->compassTarget, r.last);
  }
}

TEST_F(SpectatorTest, TrackingTakesTheNextClientAfterTheLastAndWrapsAt18) {
  StartWith("", {});
  GameEntity* a = Player(0, 0);
  GameEntity* b = Player(1, 0);
  GameEntity* c = Player(2, 0);
  for (GameEntity* e : {b, c}) e->svFlags |= 1;
  // Only c carries the flag, so the status bit must be set when c is found and cleared when the
  // search moves on to b.
  c->s.eFlags |= 0x200;
  const float eye[3] = {0, 0, 0};
  a->client->compassTarget = 1;
  // The low six bits of the word hold the client number. This call also stores 2 as the last one,
  // which is where the next call continues.
  EXPECT_EQ(G_FindTrackedEntity(a, eye) & 63, 2u) << "the one after the last";
  EXPECT_TRUE(a->client->ps.statusFlags & G_STATUS_TRACKED_FLAG) << "its flag 0x200";
  EXPECT_EQ(G_FindTrackedEntity(a, eye) & 63, 1u) << "past 17 round to 1, the player itself skipped";
  EXPECT_FALSE(a->client->ps.statusFlags & G_STATUS_TRACKED_FLAG);
}

}  // namespace

namespace {

TEST_F(SpectatorTest, AMovingPlayerIsPushedAtThePushSpeedOncePerFrame) {
  StartWith("", {});
  GameEntity* a = Player(0, 0);
  GameEntity* b = Player(1, 4);
  // c overlaps a as b does, but the call for a below deals with b alone.
  GameEntity* c = Player(2, -4);
  a->client->ps.velocity[0] = 10;
  for (GameEntity* e : {b, c}) e->client->ps.velocity[0] = e->client->ps.velocity[1] = 0;
  // Called directly and without a Frame(), so what the test sees is the work of this one call.
  G_PushApartPlayers(a);
  const float* va = a->client->ps.velocity;
  const float* vb = b->client->ps.velocity;
  // a was moving at 10 and ends at 25, so the push sets the speed instead of keeping the old one.
  EXPECT_NEAR(std::hypot(va[0], va[1]), 25.0f, 0.01f) << "the push setting's default";
  EXPECT_EQ(std::hypot(vb[0], vb[1]), 0.0f) << "standing still: no push speed";
  EXPECT_EQ(b->client->ps.pmTime, G_PUSH_TIME);
  // In the same frame neither is pushed again, so c, overlapping a, waits.
  G_PushApartPlayers(c);
  EXPECT_EQ(c->client->ps.pmTime, 0);
  EXPECT_FALSE(c->client->ps.moveFlags & 0x80u);
}

}  // namespace
