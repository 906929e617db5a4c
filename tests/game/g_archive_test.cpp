// The game-state archive: a full level with 18 players saved into the migration buffer, the
// level shut down and started again from the buffer; the header's layout; the refusals of an
// archive from another build or with damaged data.
#include "game/g_archive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ai/agent/agent_movement.h"
#include "ai/agent/agent_pool.h"
#include "ai/agent_anim.h"
#include "ai/ai_enthandle.h"
#include "ai/ai_badplace.h"
#include "ai/ai_sentient.h"
#include "ai/agent_frame.h"
#include "ai/bot/bot_brain.h"
#include "anim/dobj.h"
#include "anim/xanim.h"
#include "anim/xanim_local.h"
#include "anim/xanim_types.h"
#include "bgame/bg_objective.h"
#include "client/cl_local.h"
#include "client/cl_migration.h"
#include "core/config/dvar.h"
#include "core/memory/mem_file.h"
#include "core/text/info_string.h"
#include "game/g_client.h"
#include "game/g_entity.h"
#include "game/g_level.h"
#include "game/g_level_local.h"
#include "game/g_model.h"
#include "game/g_model_fixture.h"
#include "game/g_records.h"
#include "game/g_script_level_fixture.h"
#include "game/g_utils.h"
#include "game/script/gsc_hud_elem.h"
#include "game/script/gsc_match_data.h"
#include "game/script/gsc_player_identity.h"
#include "net/msg.h"
#include "net/net_adr.h"
#include "net/net_signature.h"
#include "playerdata/match_rules.h"
#include "script/scr_stringlist.h"
#include "server/sv_migration.h"
#include "support/expect_error.h"

namespace {

// The players take slots 0 to 17, so the last one, index 17, is the slot that the first case marks
// as dropped.
constexpr int kPlayers = 18;

// Shares one migration buffer and one archive header among its helpers: Save() fills both,
// Restart() and ExpectRestoreRefused() start a level from them. Between the two calls a case may
// wipe live state or spoil the header, so that a later check can only be met from the archive.
class ArchiveTest : public ServerLevelTest {
 protected:
  void SetUp() override {
    ServerLevelTest::SetUp();
    // Save() writes straight into this buffer, so it has to exist before a case runs.
    NET_AllocMigrationBuffer();
  }
  void TearDown() override {
    // A restore that ended in an error can leave the compression lock held. It is given back
    // before the buffer and the level go, so that the next case does not start with it taken.
    if (Com_IsCompressionLockHeld()) Com_ReleaseCompressionLockForError();
    NET_FreeMigrationBuffer();
    ServerLevelTest::TearDown();
  }
  // Saves the running level into the migration buffer and fills the archive's header.
  uint32_t Save() {
    // The level must still be running here. Returns the count of archive bytes used, which is also
    // what the header records and what bounds the checksum.
    MemFile file;
    MemFile_InitForWriting(&file, NET_GetMigrationBufferSize(), NET_GetMigrationBuffer(), true, true);
    G_SaveGameStateArchive(&file);
    // Segment -1 ends the segment being written. This comes before the header is filled, because
    // the header takes the final size and the checksum over exactly that many bytes.
    MemFile_StartSegment(&file, -1, MEMFILE_CODING_RAW);
    // The literal arguments are markers checked later: 0x1234 is expected in the header word at
    // byte 4 and 3 in the word at byte 12. The same 3 must be the migration count after a restart.
    G_FillArchiveHeader("migration", "migration", "", 0x1234, 0, 3, G_GetGameStateArchive(0)->header, &file);
    return static_cast<uint32_t>(file.size);
  }
  // The last argument of G_InitLevel makes the start read the archive; a start from nothing passes
  // false there. The old level has to be shut down first, and the archive outlives it.
  void Restart() {
    G_ShutdownLevel(false);
    G_InitLevel(2000, 1, false, true, true);
  }
  // The level start from the saved archive fails with a drop error holding text; the next
  // case starts from a fresh level.
  void ExpectRestoreRefused(const char* text) {
    // Needs a running level and a finished Save(), since the shutdown comes first and the refused
    // start reads whatever buffer and header are in place.
    G_ShutdownLevel(false);
    Q7_EXPECT_COM_ERROR(G_InitLevel(2000, 1, false, true, true), ERR_DROP, text);
    if (Com_IsCompressionLockHeld()) Com_ReleaseCompressionLockForError();
    // The error can strike before or after the new level counts as running, so the shutdown
    // depends on the level's own answer.
    if (G_LevelIsRunning()) G_ShutdownLevel(false);
    // Only the script level's part of the fixture is taken down and set up again. Going through
    // ArchiveTest's own TearDown would free the migration buffer, and a loop's next Save() would
    // have nothing to write into.
    ScriptLevelTest::TearDown();
    ScriptLevelTest::SetUp();
  }
  uint8_t* Header() { return G_GetGameStateArchive(0)->header; }
  // The offset is in bytes. The word is copied out because the header is a plain byte array, which
  // promises no alignment for a uint32_t.
  uint32_t HeaderWord(int offset) {
    uint32_t v;
    std::memcpy(&v, Header() + offset, sizeof(v));
    return v;
  }
};

// Gives each kind of record a value that differs from its neighbours', saves, wipes the names and
// userinfo in the server slots, restarts and compares. Pointers from before the restart are not
// used afterwards: entities and the HUD element are found again by number.
TEST_F(ArchiveTest, EighteenPlayersComeBackAfterTheLevelRestarts) {
  StartWith(Listener("listen", "tick", "heard"), {"listen"});
  GameEntity* players[kPlayers];
  for (int i = 0; i < kPlayers; i++) {
    players[i] = Connected(i, ("P" + std::to_string(i)).c_str());
    // Even slots get 2 and odd slots 1, and health runs from 50 to 67, so a record restored into a
    // neighbouring slot shows up.
    players[i]->client->cs.csMember06 = i % 2 ? 1 : 2;
    players[i]->health = 50 + i;
    players[i]->client->ps.origin[0] = 10.0f * static_cast<float>(i);
    std::snprintf(g_svs.clients[i].name, sizeof(g_svs.clients[i].name), "P%d", i);
  }
  GameEntity* crate = G_Spawn();
  crate->classname = SL_GetString("script_model", 0);
  crate->targetname = SL_GetString("crate_a", 0);
  crate->currentOrigin[2] = 64.0f;
  // The owner is a handle to another entity, so the restore has to lead it to player 5 in the new
  // level.
  EntHandle_SetEnt(&crate->owner, players[5]);
  GameHudElem* hud = HudElem_Alloc(7, 0);
  ASSERT_NE(hud, nullptr);
  hud->elem.position[0] = 120.0f;
  G_GetLevel()->objectives[3].type = 2;
  G_GetLevel()->objectives[3].entityNum = static_cast<int16_t>(crate->s.number);
  G_GetLevel()->objectives[3].origin[1] = 5.0f;
  // Leaves a script thread waiting on the crate, which the end of the case wakes after the
  // restart.
  Listen("listen", crate);
  G_GetLevel()->teamScores[TEAM_AXIS] = 14;
  G_GetLevel()->teamScores[TEAM_ALLIES] = 9;
  const int crateNumber = crate->s.number;
  // The element's place in the pool is kept instead of its address, so that the restored one can
  // be looked up by index.
  const int hudIndex = static_cast<int>(hud - HudElem_Get(0));
  const int entities = G_GetLevel()->num_entities;
  g_svs.clients[17].state = 2;  // dropped: only its state travels
  const uint32_t used = Save();
  EXPECT_EQ(HeaderWord(G_ARCHIVE_HDR_USED), used);
  // What the server slots hold must come from the archive.
  for (int i = 0; i < kPlayers; i++) {
    g_svs.clients[i].name[0] = '\0';
    g_svs.clients[i].userinfo[0] = '\0';
  }

  Restart();
  GameEntity* ents = G_GetEntities();
  EXPECT_EQ(SV_MigrationCount(), 3);  // carried on from the header
  EXPECT_EQ(G_GetLevel()->num_entities, entities);
  EXPECT_EQ(G_GetLevel()->teamScores[TEAM_AXIS], 14);
  EXPECT_EQ(G_GetLevel()->teamScores[TEAM_ALLIES], 9);
  for (int i = 0; i < kPlayers; i++) {
    GameEntity* p = &ents[i];
    ASSERT_TRUE(p->inUse) << i;
    // The client pointer must lead into the new level's client array at the same index as the
    // entity.
    ASSERT_EQ(p->client, &G_GetLevel()->clients[i]) << i;
    EXPECT_EQ(p->health, 50 + i) << i;
    EXPECT_EQ(p->client->cs.csMember06, i % 2 ? 1u : 2u) << i;
    EXPECT_EQ(p->client->ps.origin[0], 10.0f * static_cast<float>(i)) << i;
    EXPECT_EQ(p->client->connected, G_CONNECTION_CONNECTED) << i;
    const std::string name = "P" + std::to_string(i);
    EXPECT_EQ(g_svs.clients[i].state, CS_ACTIVE) << i;  // every playing client entered again
    // Slot 17 was saved as dropped, so its name stays as cleared above, although its state is
    // active again like the others'.
    if (i == 17) {
      EXPECT_STREQ(g_svs.clients[i].name, "") << i;
      continue;
    }
    EXPECT_EQ(g_svs.clients[i].name, name) << i;
    // The userinfo was emptied after the save, so the name key found here must have been put back
    // by the restore.
    EXPECT_EQ(Info_ValueForKey(g_svs.clients[i].userinfo, Dvar_HashName("name")), name) << i;
  }
  GameEntity* back = &ents[crateNumber];
  ASSERT_TRUE(back->inUse);
  EXPECT_STREQ(SL_ConvertToString(back->classname), "script_model");
  EXPECT_STREQ(SL_ConvertToString(back->targetname), "crate_a");
  EXPECT_EQ(back->currentOrigin[2], 64.0f);
  EXPECT_EQ(EntHandle_GetEnt(&back->owner), &ents[5]);
  EXPECT_EQ(HudElem_Get(hudIndex)->elem.position[0], 120.0f);
  EXPECT_EQ(HudElem_Get(hudIndex)->clientNum, 7);
  EXPECT_EQ(G_GetLevel()->objectives[3].type, 2u);
  EXPECT_EQ(G_GetLevel()->objectives[3].entityNum, crateNumber);
  // The script thread came back waiting on the crate: a notify now reaches it.
  const size_t printed = Printed().size();
  Scr_NotifyEntity(back, SL_GetString("tick", 0), 0);
  G_RunDueScriptThreads();
  EXPECT_EQ(Printed().substr(printed), "heard\n");
}

// What the level start clears or sets anew must come from the archive: a slot's persistent
// player data, the match records and their member table, the pending exit's argument and the
// bad places.
TEST_F(ArchiveTest, WhatTheLevelStartClearsComesBackFromTheArchive) {
  StartWith("", {});
  Connected(0);
  GameEntity* carrier = Connected(1);
  BadPlace around{};
  around.name = SL_GetString("around_carrier", 0);
  around.kind = BADPLACE_VOLUME;
  around.teamMask = 2;
  around.volume.entity = carrier;
  around.volume.radius = 96.0f;
  BadPlace post{};
  post.kind = BADPLACE_ARC;
  post.expireTime = 9000;
  post.arc.radius = 40.0f;
  post.arc.origin[1] = -8.0f;
  // Slots 0 and 5 leave a gap on purpose. A restore that packed the areas together would put the
  // second into slot 1 and fail the lookups below.
  BadPlace_Restore(0, &post);
  BadPlace_Restore(5, &around);
  // Gives back the reference SL_GetString took, once the area is stored. The name must still be
  // readable after the restart.
  SL_RemoveRefToString(around.name);
  ServerClient* sv = &g_svs.clients[1];
  // The first and last bytes are marked, so a block copied too short or shifted is noticed. The
  // match records and the member table below are marked at their ends for the same reason.
  sv->stats[0] = 0x11;
  sv->stats[SV_STATS_SIZE - 1] = 0x5A;
  sv->statsChanged[3] = 0x81;
  sv->statsDirty = 1;
  // Bit 30 and bit 0 are both set, so the count survives only if it travels as a full 32-bit
  // integer; a float would round it to 0x40000000.
  sv->statPacketsReceived = 0x40000001u;
  G_GetLevel()->exitPending = 3;
  G_GetLevel()->exitArg = 7;
  // The views point into the match records themselves. The same two views are read again after the
  // restart, so they show what the restore wrote there.
  const MatchDataRecordView match = GScr_MatchDataRecord();
  const MatchDataRecordView clientMatch = GScr_ClientMatchDataRecord();
  std::snprintf(match.defName, MATCH_DATA_DEF_NAME_SIZE, "mp/matchdata.ddl");
  match.data[0] = 1;
  match.data[MATCH_DATA_SIZE - 1] = 2;
  std::snprintf(clientMatch.defName, MATCH_DATA_DEF_NAME_SIZE, "mp/clientmatchdata.ddl");
  clientMatch.data[CLIENT_MATCH_DATA_SIZE - 1] = 3;
  GameMatchMember members[GSC_MATCH_MEMBERS] = {};
  members[0] = {0x0110000100000042ull, 1};
  members[GSC_MATCH_MEMBERS - 1] = {0x0110000100000043ull, 0};
  G_RestoreMatchMembers(members);
  Save();
  // The server slots are not part of the level, so their values are wiped by hand. Otherwise the
  // checks would pass on what was left in memory.
  std::memset(sv->stats, 0, sizeof(sv->stats));
  std::memset(sv->statsChanged, 0, sizeof(sv->statsChanged));
  sv->statsDirty = 0;
  sv->statPacketsReceived = 0;

  Restart();
  EXPECT_EQ(sv->stats[0], 0x11);
  EXPECT_EQ(sv->stats[SV_STATS_SIZE - 1], 0x5A);
  EXPECT_EQ(sv->statsChanged[3], 0x81);
  EXPECT_EQ(sv->statsDirty, 1);
  EXPECT_EQ(sv->statPacketsReceived, 0x40000001u);
  // Client 0's stats were left at zero, so a block restored into the wrong slot would show here.
  EXPECT_EQ(g_svs.clients[0].stats[0], 0);
  EXPECT_EQ(G_GetLevel()->exitArg, 7);
  EXPECT_EQ(G_GetLevel()->exitPending, 0u);  // only the argument travels
  EXPECT_STREQ(match.defName, "mp/matchdata.ddl");
  EXPECT_EQ(match.data[0], 1);
  EXPECT_EQ(match.data[MATCH_DATA_SIZE - 1], 2);
  EXPECT_STREQ(clientMatch.defName, "mp/clientmatchdata.ddl");
  EXPECT_EQ(clientMatch.data[CLIENT_MATCH_DATA_SIZE - 1], 3);
  EXPECT_EQ(G_GetMatchMembers()[0].memberId, 0x0110000100000042ull);
  EXPECT_EQ(G_GetMatchMembers()[0].flag, 1);
  EXPECT_EQ(G_GetMatchMembers()[GSC_MATCH_MEMBERS - 1].memberId, 0x0110000100000043ull);
  EXPECT_EQ(G_GetMatchMembers()[1].memberId, 0u);
  int live = 0;
  // Counts the live slots, so that an extra area made by the restore is caught as well as a lost
  // one.
  for (int i = 0; i < BADPLACE_SLOTS; i++) live += BadPlace_Get(i) != nullptr;
  EXPECT_EQ(live, 2);
  const BadPlace* arc = BadPlace_Get(0);
  const BadPlace* volume = BadPlace_Get(5);
  ASSERT_TRUE(arc && volume) << "each area comes back into its own slot";
  EXPECT_EQ(arc->kind, BADPLACE_ARC);
  EXPECT_EQ(arc->expireTime, 9000);
  EXPECT_EQ(arc->arc.radius, 40.0f);
  EXPECT_EQ(arc->arc.origin[1], -8.0f);
  EXPECT_EQ(volume->kind, BADPLACE_VOLUME);
  EXPECT_STREQ(SL_ConvertToString(volume->name), "around_carrier");
  EXPECT_EQ(volume->teamMask, 2);
  // The area's entity was a pointer when saved and must now point at entity 1 of the new level.
  EXPECT_EQ(volume->volume.entity, &G_GetEntities()[1]);
  EXPECT_EQ(volume->volume.radius, 96.0f);
}

// The new host's client takes the archive as the old host sends it: the header in "mhead",
// then the data in 1200-byte chunks in any order; its level start then restores the match.
std::vector<std::string> g_clientSent;
// Keeps only the text up to the first zero byte, which is the message's name, and ignores the
// length. The data therefore has to hold a zero byte.
void CaptureClientSend(const NetAdr&, const uint8_t* data, int) { g_clientSent.emplace_back(reinterpret_cast<const char*>(data)); }

void DeliverToClient(const char* name, const std::vector<uint8_t>& body) {
  // The message gets a copy of its own because the body is const. The copy lives until the
  // dispatch returns.
  std::vector<uint8_t> copy(body);
  NetMsg msg{};
  MSG_InitReadOnly(&msg, copy.data(), static_cast<int>(copy.size()));
  MSG_BeginReading(&msg);
  // A failed ASSERT leaves only this helper; the calling case goes on to its next message.
  ASSERT_TRUE(CL_DispatchMigrationMessage(0, name, NetAdr{}, &msg)) << name;
}

TEST_F(ArchiveTest, TheArchiveAClientReceivedRestoresTheMatch) {
  StartWith("", {});
  Connected(0)->health = 61;
  Connected(1)->health = 62;
  G_GetLevel()->teamScores[TEAM_AXIS] = 31;
  G_GetLevel()->teamScores[TEAM_ALLIES] = 5;
  const uint32_t used = Save();
  // Header and data are copied out before the buffer is freed and the header zeroed. From here on
  // the archive exists only in these two vectors, and the restart depends on what the client puts
  // together from the messages.
  const std::vector<uint8_t> header(Header(), Header() + G_ARCHIVE_HEADER_SIZE);
  const std::vector<uint8_t> data(NET_GetMigrationBuffer(), NET_GetMigrationBuffer() + used);
  NET_FreeMigrationBuffer();
  std::memset(Header(), 0, G_ARCHIVE_HEADER_SIZE);

  g_clientSent.clear();
  CL_SetMigrationSendHookForTest(CaptureClientSend);
  g_clLocal[0].connectionState = CA_ACTIVE;
  g_clLocal[0].migrationMode = 0;
  // The order matters for the first two messages: the start, then the header that describes the
  // data, and only then the chunks.
  DeliverToClient("mstart", {0});
  DeliverToClient("mhead", header);
  // Rounds up so that a short last chunk counts: 3000 used bytes give (3000 + 1199) / 1200 = 3
  // chunks.
  const int chunks = static_cast<int>((used + CL_MIGRATION_CHUNK_SIZE - 1) / CL_MIGRATION_CHUNK_SIZE);
  // With a single chunk the reversed order below would prove nothing.
  ASSERT_GT(chunks, 1);
  // Sends the last chunk first. With 3000 bytes, chunk 2 starts at 2400 and carries 600 bytes,
  // then chunks 1 and 0 carry 1200 each.
  for (int c = chunks - 1; c >= 0; c--) {
    const int at = c * CL_MIGRATION_CHUNK_SIZE;
    const int size = std::min(CL_MIGRATION_CHUNK_SIZE, static_cast<int>(used) - at);
    // The 8 extra bytes hold the chunk's number and size, two shorts, and the 4-byte checksum that
    // follows the data. The checksum covers this chunk's data alone.
    std::vector<uint8_t> body(static_cast<size_t>(size) + 8);
    NetMsg msg{};
    MSG_Init(&msg, body.data(), static_cast<int>(body.size()));
    MSG_WriteShort(&msg, c);
    MSG_WriteShort(&msg, size);
    MSG_WriteData(&msg, data.data() + at, size);
    MSG_WriteLong(&msg, static_cast<int32_t>(Com_Adler32(data.data() + at, static_cast<uint32_t>(size))));
    DeliverToClient("mdata", body);
  }
  // The hook and the client's state are global, so both are put back before the level restarts and
  // other cases run.
  CL_SetMigrationSendHookForTest(nullptr);
  g_clLocal[0] = {};
  // The client must answer the header once and each chunk once, so a refused or repeated chunk
  // changes the counts.
  EXPECT_EQ(std::count(g_clientSent.begin(), g_clientSent.end(), "mhack"), 1);
  EXPECT_EQ(std::count(g_clientSent.begin(), g_clientSent.end(), "mack"), chunks);

  Restart();
  EXPECT_EQ(G_GetLevel()->teamScores[TEAM_AXIS], 31);
  EXPECT_EQ(G_GetLevel()->teamScores[TEAM_ALLIES], 5);
  EXPECT_EQ(G_GetEntities()[0].health, 61);
  EXPECT_EQ(G_GetEntities()[1].health, 62);
  EXPECT_EQ(g_svs.clients[1].state, CS_ACTIVE);
}

// A script model playing its one animation goes on playing it on the new host: the tree is
// made again from the animation's name and takes the saved time, weights and notify.
TEST_F(ArchiveTest, AScriptModelKeepsPlayingItsAnimation) {
  XAnim_Init();  // the start-up's pool of playing states
  StartWith("", {});
  Connected(0);
  RegisterChainModel("arc_crate", {"tag_origin", "j_lid"});
  // Static because DB_AddXAsset is handed its address, which must not dangle once the case
  // returns.
  static XAnim open{};
  open.name = "arc_crate_open";
  open.numFrames = 30;
  open.framerate = 30.0f;
  open.frequency = 1.0f;
  XAssetHeader header = &open;
  DB_AddXAsset(ASSET_TYPE_XANIM, &header);
  G_GetLevel()->initializing = 1;  // models register while the level sets up
  GameEntity* crate = G_Spawn();
  crate->s.eType = ET_SCRIPTMOVER;
  G_SetModel(crate, "arc_crate");
  G_UpdateEntityModel(crate);
  GameEntity* plain = G_Spawn();  // a model without a tree of its own
  G_SetModel(plain, "arc_crate");
  G_UpdateEntityModel(plain);
  G_GetLevel()->initializing = 0;
  DObj* obj = Com_GetServerDObj(crate->s.number);
  ASSERT_NE(obj, nullptr);
  DObj_SetTree(obj, XAnim_CreateSimpleTree1("arc_crate_open"));
  XAnim_PlaySimpleTree1(obj, 0.0f, 0.5f, 0, SL_GetString("lid_open", 0));
  XAnimInfo* node = XAnim_GetInfoPtr(XAnim_GetInfoForAnim(DObj_GetTree(obj), 1));
  // The time is set by hand to a point in mid-play. 0.375 and the rate 0.5 are exact in binary, so
  // the comparisons after the restart can ask for equality.
  node->time = 0.375f;
  const int crateNumber = crate->s.number;
  const int plainNumber = plain->s.number;
  Save();

  Restart();
  DObj* back = Com_GetServerDObj(crateNumber);
  ASSERT_NE(back, nullptr);
  const XAnimTree* tree = DObj_GetTree(back);
  ASSERT_TRUE(XAnim_IsSimpleTree1(tree));
  EXPECT_STREQ(XAnim_GetSimpleAnimName1(tree), "arc_crate_open");
  const XAnimInfo* played = XAnim_GetInfoPtr(XAnim_GetInfoForAnim(tree, 1));
  EXPECT_EQ(played->time, 0.375f);
  EXPECT_EQ(played->rate, 0.5f);
  EXPECT_EQ(played->goalWeight, 1.0f);
  EXPECT_STREQ(SL_ConvertToString(played->notifyName), "lid_open");
  ASSERT_NE(Com_GetServerDObj(plainNumber), nullptr);
  // The model without a tree must come back as an object but gain no tree, although it uses the
  // same model as the animated one.
  EXPECT_EQ(DObj_GetTree(Com_GetServerDObj(plainNumber)), nullptr);
}

// Each case spoils one field of a live record and saves it, so the checksum matches the bad data.
// The refusal then has to come from the check on that record, not from the check on the archive as
// a whole.
TEST_F(ArchiveTest, RestoredRecordsThatIndexNothingValidAreRefused) {
  struct Case {
    const char* what;
    void (*spoil)(GameEntity* ent);
    const char* text;
  } cases[] = {
      {"handler", [](GameEntity* e) { e->handlerId = ENTITY_HANDLER_COUNT; }, "has a bad handler"},
      {"type", [](GameEntity* e) { e->s.eType = 250; }, "has a bad type"},
      {"model", [](GameEntity* e) { e->modelIndex = 1024; }, "has a bad model"},
      {"attached model", [](GameEntity* e) { e->attachModelNames[3] = 5000; }, "has a bad attached model"},
      {"bad place kind",
       [](GameEntity*) {
         // Kind 9 is stored as it is, so it reaches the archive and is refused only when the level
         // start reads it back.
         BadPlace place{};
         place.kind = 9;
         BadPlace_Restore(3, &place);
       },
       "bad place kindnum out of range (9, MAX = 4)"},
  };
  // Each round starts its script level anew, on the fresh state that ExpectRestoreRefused left
  // behind.
  for (const Case& c : cases) {
    StartWith("", {});
    Connected(0);
    GameEntity* ent = G_Spawn();
    c.spoil(ent);
    Save();
    std::memset(ent, 0, sizeof(*ent));  // the live record may not reach the shutdown as it is
    ExpectRestoreRefused(c.text);
  }
}

// The agents' own records: the pool's slots and clients are cleared as a new host has them, so
// that what the agents hold after the restore can only have come from the archive.
class AgentArchiveTest : public ArchiveTest {
 protected:
  void SetUp() override {
    ArchiveTest::SetUp();
    // The agent count belongs to the match rules, which outlive the level. It is raised to the
    // maximum for the case and put back in TearDown, after the level has been shut down with the
    // raised count.
    savedAgents = MatchRules_GetActiveData()->agents;
    MatchRules_GetActiveData()->agents = AGENT_MAX_AGENTS;
  }
  void TearDown() override {
    ArchiveTest::TearDown();
    MatchRules_GetActiveData()->agents = savedAgents;
  }
  // Takes an agent and spawns it at x on the first axis, or returns null when no agent can be had.
  // Callers assert the result before using it.
  static GameEntity* Spawned(float x) {
    GameEntity* ent = SV_AgentSentientInit();
    if (!ent) return nullptr;
    const float origin[3] = {x, 0.0f, 0.0f};
    const float angles[3] = {0.0f, 45.0f, 0.0f};
    SV_AgentSpawn(ent, origin, angles, nullptr, nullptr, AGENT_ENTITY_NONE, false, false);
    return ent;
  }
  // Called between the save and the restart. It clears the client records, the slots' commands and
  // the spawn counts, but leaves each slot's entity pointer alone.
  static void ForgetThePool() {
    for (int i = 0; i < AGENT_MAX_AGENTS; i++) {
      *SV_AgentClientByIndex(i) = AgentClient{};
      SV_AgentSlotByIndex(i)->cmd = UserCmd{};
      SV_AgentSlotByIndex(i)->spawnCount = 0;
    }
  }
  uint8_t savedAgents = 0;
};

// Agents take entity numbers from 18 on, after the 18 player slots: the fighter is 18 in slot 0,
// the walker 19 in slot 1 and the deleted agent 20 in slot 2.
TEST_F(AgentArchiveTest, LiveAgentsComeBackWithTheirCommandsHealthNameTeamAndKind) {
  StartWith("", {});
  GameEntity* fighter = Spawned(10.0f);
  GameEntity* walker = Spawned(20.0f);
  ASSERT_TRUE(fighter && walker);
  GameEntity* deleted = Spawned(30.0f);
  ASSERT_NE(deleted, nullptr);
  G_ReleaseEntity(deleted);  // as a script's delete: its slot stays held until the level ends
  GameEntity* crate = G_Spawn();
  const int crateNumber = crate->s.number;
  SV_AgentMakeAnimated(walker);
  AgentClient* client = SV_AgentClientForEntity(fighter);
  AgentSlot* slot = SV_AgentSlotByIndex(0);
  fighter->health = 70;
  fighter->agent->ps.stats[0] = 70;
  client->maxHealth = 150;
  AgentState_Team(&fighter->agent->state) = TEAM_AXIS;
  AgentState_Team(&walker->agent->state) = TEAM_ALLIES;
  // The slot's command, the client's command and the client's old command get different buttons:
  // 0x200, 0x1 and 0x4. A restore that mixed up the three would be seen.
  slot->cmd.buttons = 0x200;
  slot->cmd.serverTime = 1900;
  slot->cmd.forwardmove = 127;
  client->cmd.buttons = 0x1;
  client->cmd.rightmove = -64;
  client->oldCmd.buttons = 0x4;
  client->lastCmdTime = 1950;
  client->sway[21] = 0.25f;
  client->aimYaw = 12.5f;
  client->damageTaken = 30;
  client->damageDir[2] = -1.0f;
  client->kickPitch = -10.0f;
  // The commands' weapons travel by name: one without an index byte names none, whatever the
  // other bits held.
  slot->cmd.weapon = client->cmd.offHandWeapon = client->oldCmd.weapon = 0x1200;
  ASSERT_EQ(SV_AgentRememberEntity(fighter, crateNumber), 1);
  EntHandle_SetEnt(&client->handle, crate);
  // Kept in a local because ForgetThePool() clears the count in the slot.
  const int spawns = slot->spawnCount;
  Save();
  ForgetThePool();

  Restart();
  GameEntity* ents = G_GetEntities();
  GameEntity* f = &ents[18];
  GameEntity* w = &ents[19];
  ASSERT_TRUE(f->inUse && w->inUse);
  ASSERT_EQ(SV_AgentSlotByIndex(0)->ent, f);
  ASSERT_EQ(SV_AgentSlotByIndex(1)->ent, w);
  EXPECT_TRUE(SV_IsActiveAgentNum(18));
  EXPECT_TRUE(SV_IsAnimatedAgent(w));
  // The movement block is not archived: the animated agent starts it afresh where it stands.
  const AgentMoveBlock* move = SV_AgentMoveBlock(w);
  ASSERT_NE(move, nullptr);
  EXPECT_EQ(move->moveState, AGENT_STATE_NONE);
  EXPECT_EQ(move->goalPos[0], w->currentOrigin[0]);
  EXPECT_STREQ(SV_AgentGetName(f), "agent0");
  EXPECT_STREQ(SV_AgentGetName(w), "agent1");
  EXPECT_EQ(f->health, 70);
  const AgentClient* back = SV_AgentClientForEntity(f);
  EXPECT_EQ(back->maxHealth, 150);
  EXPECT_EQ(AgentState_Team(&f->agent->state), TEAM_AXIS);
  EXPECT_EQ(AgentState_Team(&w->agent->state), TEAM_ALLIES);
  const AgentSlot* s = SV_AgentSlotByIndex(0);
  EXPECT_EQ(s->cmd.buttons, 0x200u);
  EXPECT_EQ(s->cmd.serverTime, 1900);
  EXPECT_EQ(s->cmd.forwardmove, 127);
  EXPECT_EQ(s->spawnCount, spawns);
  EXPECT_EQ(back->cmd.buttons, 0x1u);
  EXPECT_EQ(back->cmd.rightmove, -64);
  EXPECT_EQ(back->oldCmd.buttons, 0x4u);
  EXPECT_EQ(back->lastCmdTime, 1950);
  EXPECT_EQ(s->cmd.weapon, 0u);
  EXPECT_EQ(back->cmd.offHandWeapon, 0u);
  EXPECT_EQ(back->oldCmd.weapon, 0u);
  EXPECT_EQ(back->sway[21], 0.25f);
  EXPECT_EQ(back->aimYaw, 12.5f);
  EXPECT_EQ(back->damageTaken, 30);
  EXPECT_EQ(back->damageDir[2], -1.0f);
  EXPECT_EQ(back->kickPitch, -10.0f);
  EXPECT_TRUE(SV_AgentRemembersEntity(f, crateNumber));
  EXPECT_EQ(EntHandle_GetEnt(&back->handle), &ents[crateNumber]);
  // The player-like agent's fresh brain reads the slot's command as its previous one.
  ASSERT_NE(BotBrain_ForEntity(f), nullptr);
  EXPECT_EQ(BotBrain_ForEntity(f)->prevCmd, &s->cmd);
  // The slots are taken, the deleted agent's too: a new agent gets the next one.
  EXPECT_FALSE(ents[20].inUse);
  // Slots 0 to 2 are held, so the next agent goes into slot 3 and gets entity 18 + 3 = 21.
  GameEntity* fourth = SV_AgentSentientInit();
  ASSERT_NE(fourth, nullptr);
  EXPECT_EQ(fourth->s.number, 21);
  // The handle lives in the agent's record: the crate's release clears it there.
  G_ReleaseEntity(&ents[crateNumber]);
  EXPECT_EQ(EntHandle_GetEnt(&back->handle), nullptr);
}

// A restored agent runs again: the agent frame gives it its next command.
TEST_F(AgentArchiveTest, ARestoredAgentThinksInTheNextFrame) {
  StartWith("", {});
  GameEntity* agent = Spawned(0.0f);
  ASSERT_NE(agent, nullptr);
  agent->sentient->team = TEAM_AXIS;  // only a fighting team's agents think
  Save();
  ForgetThePool();
  Restart();
  // The server's time is set 7 past the level time. The command must then carry the server's time,
  // while the movement below must stop at the level time, and the two cannot be confused.
  g_svs.time = G_GetLevel()->time + 7;
  SV_AgentsFrame();
  EXPECT_EQ(SV_AgentSlotByIndex(0)->cmd.serverTime, g_svs.time);
  // The think ran its movement up to the level time.
  EXPECT_EQ(G_GetEntities()[18].agent->ps.commandTime, G_GetLevel()->time);
}

TEST_F(AgentArchiveTest, AgentRecordsThatDoNotHoldTogetherAreRefused) {
  // Each case breaks a link or a range that the agent reader checks. For instance, the fourth
  // points entity 19 at agent 0's record, so agent 1 no longer matches its entity; the fifth puts
  // 15 into the bits from 13 up of the animation word.
  struct Case {
    const char* what;
    void (*spoil)(GameEntity* agent);
    const char* text;
  } cases[] = {
      {"name", [](GameEntity* a) { std::memset(SV_AgentClientForEntity(a)->name, 'x', AGENT_NAME_SIZE); },
       "SV_AgentReadArchive: agent 0 has a bad name (8)"},
      {"usable entity", [](GameEntity* a) { SV_AgentClientForEntity(a)->usable[1] = 3000; },
       "SV_AgentReadArchive: agent 0 has a bad usable entity (3000)"},
      {"entity number", [](GameEntity* a) { a->agent->state.agentNum = 30; },
       "SV_AgentReadArchive: agent 0 has a bad entity number (30)"},
      {"not its entity's record", [](GameEntity* a) { G_GetEntities()[19].agent = a->agent; },
       "SV_AgentReadArchive: agent 1 has a bad entity (19)"},
      {"animation class", [](GameEntity* a) { a->s.animWord |= 0x1u | (15u << 13); },
       "SV_AgentReadArchive: agent 0 has a bad animation class (15)"},
      {"another entity names the record",
       [](GameEntity* a) {
         // The entity spawned here is no agent, yet it points at the first agent's record. The
         // agents themselves still agree with their entities, so the refusal comes from the
         // entity's side.
         GameEntity* other = G_Spawn();
         other->agent = a->agent;
       },
       "names an agent record not its own"},
  };
  for (const Case& c : cases) {
    // Adds the case's name to a failure message, since all the cases share these lines.
    SCOPED_TRACE(c.what);
    StartWith("", {});
    GameEntity* first = Spawned(0.0f);
    ASSERT_NE(first, nullptr);
    // The second agent becomes entity 19, which the case about a record that is not its entity's
    // needs.
    ASSERT_NE(Spawned(10.0f), nullptr);
    c.spoil(first);
    Save();
    ExpectRestoreRefused(c.text);
  }
}

// Pins the header's layout by literal byte offsets, so that a field moved together with its
// constant still fails here. The values at 4 and 12 are the markers Save() passed.
TEST_F(ArchiveTest, TheHeaderDescribesTheData) {
  StartWith("", {});
  Connected(0);
  const uint32_t used = Save();
  EXPECT_EQ(HeaderWord(0), 61u);
  EXPECT_EQ(HeaderWord(4), 0x1234u);
  EXPECT_EQ(HeaderWord(8), Com_Adler32(NET_GetMigrationBuffer(), used));
  EXPECT_EQ(HeaderWord(12), 3u);
  // Only the low half of this word is compared here; the refusal text for this word prints both
  // halves, as "low.high".
  EXPECT_EQ(HeaderWord(568) & 0xFFFF, 0x243Au);
  EXPECT_EQ(HeaderWord(996), used);
  EXPECT_STREQ(reinterpret_cast<const char*>(Header() + 636), "migration");
  EXPECT_STREQ(reinterpret_cast<const char*>(Header() + 892), "migration");
  EXPECT_STREQ(reinterpret_cast<const char*>(Header() + 572), "");
  // RFC 1950's value for "Wikipedia", and 1 for nothing.
  EXPECT_EQ(Com_Adler32("Wikipedia", 9), 0x11E60398u);
  EXPECT_EQ(Com_Adler32("", 0), 1u);
}

// The game-state section as a reader meets it.
std::vector<uint8_t> GameStateSection() {
  std::vector<uint8_t> buffer(4 << 20);
  MemFile file;
  MemFile_InitForWriting(&file, buffer.size(), buffer.data(), false, false);
  MemFile_StartSegment(&file, 1, MEMFILE_CODING_RAW);
  G_WriteArchiveGameState(&file);
  MemFile_StartSegment(&file, -1, 0);
  std::vector<uint8_t> bytes;
  MemFile_InitForReading(&file, file.size, buffer.data(), false);
  MemFile_BeginSegmentRead(&file, 1);
  try {
    // While this object lives, a raised error arrives as a ComErrorJump. Here that is just another
    // way of reaching the segment's end, so the error state is reset and the bytes read so far are
    // kept.
    ComErrorJumpPoint point;
    for (;;) {
      uint8_t b = 0;
      MemFile_ReadData(&file, 1, &b);
      if (file.failed) break;
      bytes.push_back(b);
    }
  } catch (const ComErrorJump&) {
    Com_ResetErrorState();
  }
  // Ends the segment read on both ways out of the loop, before the buffer goes away.
  MemFile_BeginSegmentRead(&file, -1);
  return bytes;
}

TEST_F(ArchiveTest, WithoutObjectivesTheListEndFollowsTheTurretSlots) {
  StartWith("", {});
  Connected(0);
  // 64 free turret slots (a zero word each), the objective list's end, then entity 0's index.
  std::vector<uint8_t> pattern(64 * 4, 0);
  pattern.insert(pattern.end(), {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0});
  const auto holds = [&](const std::vector<uint8_t>& bytes) {
    return std::search(bytes.begin(), bytes.end(), pattern.begin(), pattern.end()) != bytes.end();
  };
  EXPECT_TRUE(holds(GameStateSection()));
  // An objective with a type is written between the turret slots and the list's end, which breaks
  // the run. The type is set back to 0 afterwards.
  G_GetLevel()->objectives[0].type = 1;
  EXPECT_FALSE(holds(GameStateSection()));
  G_GetLevel()->objectives[0].type = 0;
}

TEST_F(ArchiveTest, ArchivesFromAnotherBuildOrDamagedAreRefusedFirst) {
  StartWith("", {});
  Connected(0);
  // The protocol word 0x80002439 shows how the refusal prints it: the low half 0x2439 is 9273 and
  // the high half 0x8000 is 32768, giving "9273.32768".
  struct Case {
    const char* what;
    int offset;  // header word changed, or -1: a data byte flipped
    uint32_t value;
    const char* text;
  } cases[] = {
      {"version", 0, 60, "G_PreLoadGame: savegame is wrong version (60, should be 61)"},
      {"protocol", 568, 0x80002439u, "G_PreLoadGame: savegame has wrong network protocol version (9273.32768, should be"},
      {"data", -1, 0, "G_PreLoadGame: savegame has wrong checksum ("},
      {"client omnvars", 420, 999, "G_PreLoadGame: savegame has wrong number of client omnvars (999, should be"},
      {"game omnvars", 416, 999, "G_PreLoadGame: savegame has wrong number of game omnvars (999, should be"},
      {"scripts", 24, 7, ", 0!=7, 0==0)"},
  };
  for (const Case& c : cases) {
    // Saving again in each round rewrites header and data, so the change made for the previous
    // case is gone and only one thing is wrong at a time.
    const uint32_t used = Save();
    if (c.offset >= 0) {
      std::memcpy(Header() + c.offset, &c.value, sizeof(c.value));
    } else {
      // Flipping one bit in the middle of the used data is certain to change the byte, whatever it
      // held. The header is left as it was, so its checksum no longer fits.
      NET_GetMigrationBuffer()[used / 2] ^= 0x40;
    }
    G_ShutdownLevel(false);
    Q7_EXPECT_COM_ERROR(G_InitLevel(2000, 1, false, true, true), ERR_DROP, c.text);
    if (Com_IsCompressionLockHeld()) Com_ReleaseCompressionLockForError();
    if (G_LevelIsRunning()) G_ShutdownLevel(false);
    // A level from nothing, with false as the last argument so that the changed archive is not
    // read again. The next round's Save() needs a running level and a connected player.
    G_InitLevel(1000, 1, false, true, false);
    Connected(0);
  }
}

}  // namespace
