/*
 * Exercises the services the server offers to the game: skeleton scratch memory, touch tests,
 * world bounds, configstrings, client slots, position history, script objects, bots and the
 * loopback queue. No client connects and no map is loaded; the fixture clears the server globals,
 * and each test writes the slot or entity fields it needs, calls the service and reads the result
 * back from a getter or from the same globals. Since that state is global, steps inside a test
 * build on one another and their order matters.
 */
#include "server/sv_game.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/memory/memory_test_thread.h"
#include "core/memory/scratch.h"
#include "game/g_records.h"
#include "net/msg.h"
#include "net/net_loopback.h"
#include "script/scr_class.h"
#include "script/scr_stringlist.h"
#include "script/scr_stringlist_local.h"
#include "script/scr_variable.h"
#include "script/scr_variable_local.h"
#include "server/server.h"
#include "server/sv_configstring.h"
#include "server/sv_history.h"
#include "support/expect_error.h"

namespace {

class ServerGameTest : public MainThreadTest {
 protected:
  void SetUp() override {
    MainThreadTest::SetUp();
    // A client entering the world is sent its entity links as server commands, built in scratch.
    static const bool scratchReady = (Scratch_Init(), true);
    (void)scratchReady;
    SL_ResetForTest();
    // Tests write straight into these globals, so each must start from zeros. The client count is
    // set after the clearing, which would otherwise wipe it.
    memset(&g_svs, 0, sizeof(g_svs));
    memset(&g_sv, 0, sizeof(g_sv));
    memset(&g_svHistory, 0, sizeof(g_svHistory));
    g_svs.clientCount = SV_MAX_CLIENTS;
    SV_InitConfigstrings();
    memset(&ent_, 0, sizeof(ent_));
  }
  // The returned string is a copy, so it stays valid after the local buffer is gone.
  std::string Configstring(int index) {
    char text[1024];
    SV_GetConfigstring(index, text, sizeof(text));
    return text;
  }
  GameEntity ent_;
};

// The allocator hands out 16-byte-aligned pieces of one buffer. When a request no longer fits, it
// starts again at the beginning and raises the stamp, so memory obtained under an older stamp may
// be overwritten.
TEST_F(ServerGameTest, SkeletonScratchStartsAFrameWhenFull) {
  SV_ResetSkeletonCache();
  const uint32_t stamp = SV_GetSkeletonFrameStamp();
  EXPECT_NE(stamp, 0u);
  uint8_t* a = static_cast<uint8_t*>(SV_AllocSkeleton(20));  // rounded to 32
  // Together with the 32 bytes before it, this fills the 0x3FFF0 bytes exactly. The next 16 bytes
  // cannot fit, which is why c lands on a with a new stamp.
  uint8_t* b = static_cast<uint8_t*>(SV_AllocSkeleton(0x3FFF0 - 32));
  EXPECT_EQ(b, a + 32);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
  EXPECT_EQ(SV_GetSkeletonFrameStamp(), stamp);  // exactly at the limit still fits
  uint8_t* c = static_cast<uint8_t*>(SV_AllocSkeleton(16));
  EXPECT_EQ(c, a);
  EXPECT_EQ(SV_GetSkeletonFrameStamp(), stamp + 1);
  uint8_t* d = static_cast<uint8_t*>(SV_AllocSkeleton(1));
  EXPECT_EQ(d, a + 16);
  // The stamp never becomes 0.
  g_sv.skelTimeStamp = 0xFFFFFFFFu;
  // Adding one to 0xFFFFFFFF wraps to 0, which is skipped, so the stamp becomes 1. The reset also
  // rewinds the buffer, hence the next piece is at a again.
  SV_ResetSkeletonCache();
  EXPECT_EQ(SV_GetSkeletonFrameStamp(), 1u);
  EXPECT_EQ(SV_AllocSkeleton(48), a);
}

TEST_F(ServerGameTest, UprightShapesTouchStrictlyInside) {
  // A cylinder of radius 16 from z 0 to 72 at (100, 0, 0).
  ent_.shapeKind = SV_SHAPE_CYLINDER;
  // The box is a centre and half sizes relative to the origin: 36 plus or minus 36 gives z 0 to
  // 72.
  ent_.box = {{0, 0, 36}, {16, 16, 36}};
  ent_.currentOrigin[0] = 100;
  const struct {
    const char* label;
    SvTouchQuery query;
    bool touches;
  } cases[] = {
      {"point at the centre", {{100, 0, 10}, 0, 0}, true},
      {"point exactly on the radius", {{116, 0, 0}, 0, 0}, false},
      {"point just inside the radius", {{115.9f, 0, 0}, 0, 0}, true},
      {"radius reaching in", {{120, 0, 0}, 5, 0}, true},
      {"point at the vertical limit", {{100, 0, 72}, 0, 0}, false},
      {"point just below the limit", {{100, 0, 71.9f}, 0, 0}, true},
      {"half-height reaching down", {{100, 0, 80}, 0, 9}, true},
      {"point below the base", {{100, 0, -72}, 0, 0}, false},
  };
  // Limits are exclusive, and the query's own size widens them. At x 120 the distance is 20, less
  // than 16 + 5 = 21, so it touches; at z 80 the point is 8 above the top, less than its
  // half-height of 9.
  for (const auto& c : cases) EXPECT_EQ(SV_BoundsTouchEntity(&c.query, &ent_), c.touches) << c.label;
  // Any other kind: at least (radius + query radius - 64) away in the plane.
  ent_.shapeKind = 2;
  // 80 + 0 - 64 gives a limit of 16: the query 10 away does not touch and the one 17 away does.
  ent_.box.half[0] = 80;
  const SvTouchQuery nearQuery = {{110, 0, 0}, 0, 0};
  const SvTouchQuery farQuery = {{117, 0, 0}, 0, 0};
  EXPECT_FALSE(SV_BoundsTouchEntity(&nearQuery, &ent_));
  EXPECT_TRUE(SV_BoundsTouchEntity(&farQuery, &ent_));
}

TEST_F(ServerGameTest, BoxEntitiesTouchThroughTheirCapsule) {
  ent_.shapeKind = SV_SHAPE_CAPSULE;
  ent_.contents = 1;
  // Around z 100 the capsule spans 68 to 132 with radius 16. The point at z 140 is therefore above
  // it, and the one at x 40 is beside it.
  ent_.box = {{0, 0, 0}, {16, 16, 32}};
  ent_.currentOrigin[2] = 100;
  const float inside[3] = {4, 0, 110}, outside[3] = {40, 0, 100}, above[3] = {0, 0, 140};
  EXPECT_TRUE(SV_PointTouchEntity(inside, &ent_));
  EXPECT_FALSE(SV_PointTouchEntity(outside, &ent_));
  EXPECT_FALSE(SV_PointTouchEntity(above, &ent_));
  // The same x of 40 now touches, because a radius of 30 reaches in to x 10, inside the 16.
  const SvTouchQuery reaching = {{40, 0, 100}, 30, 30};
  EXPECT_TRUE(SV_BoundsTouchEntity(&reaching, &ent_));
  // A model kind without a valid model of the map touches nothing.
  ent_.shapeKind = SV_SHAPE_VOLUME;
  ent_.modelIndex = 5;
  EXPECT_FALSE(SV_PointTouchEntity(inside, &ent_));
}

TEST_F(ServerGameTest, BrushModelsMustBeInlineModels) {
  ent_.modelIndex = 3;
  // The error leaves the function before the entity is linked, which the next check confirms.
  Q7_EXPECT_COM_ERROR(SV_SetBrushModel(&ent_), ERR_DROP, "Invalid brush model assigned to entity [");
  EXPECT_FALSE(ent_.linked);
  ent_.box.half[0] = 5;
  // The same model index is accepted here: the entity gets an empty box and is linked. The half
  // size of 5 was set beforehand so that the zeroing can be seen.
  EXPECT_TRUE(SV_SetClipModel(&ent_));
  EXPECT_EQ(ent_.box.half[0], 0.0f);
  EXPECT_TRUE(ent_.linked);
  EXPECT_TRUE(SV_EntityIsLinkedSolid(&ent_));
  // Bit 0 of svFlags makes the query answer false although the entity is still linked.
  ent_.svFlags = 1;
  EXPECT_FALSE(SV_EntityIsLinkedSolid(&ent_));
}

TEST_F(ServerGameTest, TheWorldBoxAroundItsOrigin) {
  const float origin[3] = {1000, -2000, 0.5f};
  SV_SetMapCenter(origin);
  float mins[3], maxs[3];
  SV_GetWorldBounds(mins, maxs);
  // The box is one unit longer on the negative side: 32668 below the origin and 32667 above it on
  // each axis.
  EXPECT_EQ(mins[0], 1000.0f - 32668.0f);
  EXPECT_EQ(maxs[1], -2000.0f + 32667.0f);
  EXPECT_EQ(maxs[2], 32667.5f);
  EXPECT_EQ(Configstring(8), "1000.000000 -2000.000000 0.500000");
  float far[3] = {1e9f, -1e9f, 5.0f};
  // Each axis is clamped by itself: x drops to 33667, y rises to -34668, and z, already inside, is
  // untouched.
  SV_ClampToWorldBounds(far);
  EXPECT_EQ(far[0], maxs[0]);
  EXPECT_EQ(far[1], mins[1]);
  EXPECT_EQ(far[2], 5.0f);
}

TEST_F(ServerGameTest, TheTimeConfigstringMovesOnlyPast500Milliseconds) {
  const struct {
    // The steps run in order, since each time is compared with the last one published. From 600,
    // 1100 is exactly 500 away and is ignored, while 1101 is published; going back, 601 is 500
    // away and ignored, and 600 is 501 away and published.
    int time;
    const char* expected;
  } steps[] = {{400, ""}, {600, "600"}, {1100, "600"}, {1101, "1101"}, {601, "1101"}, {600, "600"}};
  for (const auto& s : steps) {
    SV_SetGameEndTime(s.time);
    EXPECT_EQ(Configstring(7), s.expected) << s.time;
  }
}

TEST_F(ServerGameTest, UserinfoOfTheSlots) {
  // Storing the userinfo also copies its name value into the slot's name field.
  SV_SetUserinfo(3, "\\name\\Sergeant\\rate\\25000");
  EXPECT_STREQ(g_svs.clients[3].name, "Sergeant");
  char buffer[8];
  SV_GetUserinfo(3, buffer, sizeof(buffer));
  // Eight bytes hold seven characters and the terminator, so a long userinfo is cut rather than
  // refused.
  EXPECT_STREQ(buffer, "\\name\\S");
  // A null pointer is accepted and empties the stored text.
  SV_SetUserinfo(3, nullptr);
  SV_GetUserinfo(3, buffer, sizeof(buffer));
  EXPECT_STREQ(buffer, "");
  Q7_EXPECT_COM_ERROR(SV_GetUserinfo(3, buffer, 0), ERR_DROP, "\x1fSV_GetUserinfo: bufferSize == 0");
  Q7_EXPECT_COM_ERROR(SV_GetUserinfo(18, buffer, 8), ERR_DROP, "\x1fSV_GetUserinfo: bad index 18\n");
  Q7_EXPECT_COM_ERROR(SV_SetUserinfo(-1, ""), ERR_DROP, "\x1fSV_SetUserinfo: bad index -1\n");
}

TEST_F(ServerGameTest, SlotQueries) {
  g_svs.clients[0].state = CS_ACTIVE;
  g_svs.clients[0].netchan.remoteAddress.type = NA_LOOPBACK;
  g_svs.clients[1].state = CS_ACTIVE;
  g_svs.clients[1].netchan.remoteAddress.type = NA_IP;
  g_svs.clients[2].state = CS_PRIMED;
  g_svs.clients[2].netchan.remoteAddress.type = NA_BOT;
  strcpy(g_svs.clients[1].playerIdText, "0110000100000001");
  // Slots 0 and 1 count; slot 2 is only primed.
  EXPECT_EQ(SV_CountActiveClients(), 2);
  EXPECT_TRUE(SV_IsLocalClient(0));
  EXPECT_FALSE(SV_IsLocalClient(1));
  // A bot address counts as local, just like loopback.
  EXPECT_TRUE(SV_IsLocalClient(2));
  EXPECT_STREQ(SV_GetClientIdText(1), "0110000100000001");
  // An index past the slots gives empty text here, where the userinfo calls raise an error.
  EXPECT_STREQ(SV_GetClientIdText(30), "");
  // The game's client records, of the size it gives.
  static GameClient clients[2];
  // The server steps through the records by the size passed here, so it must be the real size of
  // GameClient for slot 1 to resolve to clients[1]. The array is static because the server goes on
  // using its address after the call.
  SV_LocateGameData(nullptr, 116, clients, sizeof(GameClient));
  EXPECT_EQ(SV_GetClientPlayerState(1), &clients[1].ps);
  // Without a session the talk mask is the host slot's bit; no party gives no team.
  EXPECT_EQ(SV_GetClientTalkMask(1), 1u);
  EXPECT_FALSE(SV_HasPartyTeam(1));
  EXPECT_EQ(SV_GetPartyTeam(1), 0);
  EXPECT_FALSE(SV_IsGroupMateActive(1));
  uint8_t flag = 9, record[SV_LOBBY_RECORD_SIZE];
  const uint8_t costume[SV_LOBBY_RECORD_SIZE] = {1, 2, 3};
  // Slot 17 is the last one accepted. The flag starts as 9, so reading 1 shows that it was really
  // written.
  SV_SetLocalLobbyRecord(17, 1, costume);
  EXPECT_TRUE(SV_GetLocalLobbyRecord(17, &flag, record));
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(record[2], 3);
  EXPECT_FALSE(SV_GetLocalLobbyRecord(18, &flag, record));
  EXPECT_EQ(SV_NoStreamSlot(), 0);
}

TEST_F(ServerGameTest, ClearingClientMarksInEveryHistoryRecord) {
  for (PositionHistoryRecord& r : g_svHistory.records) {
    memset(r.recorded, 1, sizeof(r.recorded));
    memset(r.bonesRecorded, 1, sizeof(r.bonesRecorded));
  }
  // With 0 as the second argument both the position and the bone marks of the client are cleared;
  // with 1 only the bone marks go, as slot 5 shows. Everything was filled with ones first, and
  // slot 3 shows that neighbours are left alone.
  SV_ClearClientMarks(4, 0);
  SV_ClearClientMarks(5, 1);
  SV_ClearClientMarks(20, 0);  // an agent: no bones
  for (const PositionHistoryRecord& r : g_svHistory.records) {
    EXPECT_EQ(r.recorded[4], 0);
    EXPECT_EQ(r.bonesRecorded[4], 0);
    EXPECT_EQ(r.recorded[5], 1);
    EXPECT_EQ(r.bonesRecorded[5], 0);
    EXPECT_EQ(r.recorded[20], 0);
    EXPECT_EQ(r.recorded[3], 1);
    EXPECT_EQ(r.bonesRecorded[3], 1);
  }
}

TEST_F(ServerGameTest, ClientScriptObjectsAtLevelShutdown) {
  Scr_ResetObjectsForTest();
  const uint32_t link = SL_GetString("link", 0);
  for (int i = 0; i < 3; i++) g_svs.clients[i].scriptId = static_cast<uint16_t>(Scr_AllocArray());
  // One slot for each state that matters: migrated and active slots are marked and renewed, a
  // zombie is passed over by both.
  g_svs.clients[0].state = CS_MIGRATED;
  g_svs.clients[1].state = CS_ZOMBIE;
  g_svs.clients[2].state = CS_ACTIVE;
  // A plain object inside the slot's array is kept by the mark.
  const uint32_t inside = Scr_AllocObject();
  // Builds a chain by hand: the array of slot 0 holds a pointer to the object, which has a child
  // of its own. If marking stopped at the array, the sweep would empty the object.
  const uint32_t element = Scr_GetNewArrayVariable(g_svs.clients[0].scriptId, 0);
  ScriptChildVariable* c = Scr_GetChild(Scr_PoolOf(g_svs.clients[0].scriptId), element);
  c->type = VAR_POINTER;
  c->value.pointerValue = inside;
  Scr_GetNewVariable(inside, link);
  SV_MarkClientScriptObjects();
  EXPECT_EQ(g_scrSaveIdMap.forward[inside], 1);
  EXPECT_EQ(g_scrSaveIdMap.forward[g_svs.clients[1].scriptId], 0);
  Scr_SweepUnmarkedObjects();
  EXPECT_NE(Scr_GetFirstChild(inside), 0u);
  const uint32_t old1 = g_svs.clients[1].scriptId;
  // Counted after the sweep, so only the renewal changes it: two arrays go, two new ones come, and
  // the object inside the old array of slot 0 goes with it, a net loss of one.
  const uint32_t objects = Scr_GetObjectCount();
  SV_RenewClientScriptObjects();
  // Slots 0 and 2 have new empty arrays; the old one of slot 0 took its element along.
  EXPECT_EQ(Scr_GetObjectCount(), objects - 1);
  EXPECT_EQ(Scr_GetObjectTypeById(g_svs.clients[0].scriptId), VAR_ARRAY);
  EXPECT_EQ(Scr_GetArraySize(g_svs.clients[0].scriptId), 0u);
  EXPECT_EQ(g_svs.clients[1].scriptId, old1);  // a zombie keeps its object
  // Gives back the reference that SL_GetString took at the start of the test.
  SL_RemoveRefToString(link);
}

TEST_F(ServerGameTest, BotsBeginOnlyInBotSlots) {
  g_svs.clients[6].state = CS_CONNECTED;
  g_svs.clients[6].clientKind = SV_CLIENT_KIND_HUMAN;
  EXPECT_FALSE(SV_BotReady(6));
  EXPECT_FALSE(SV_BotBegin(6));
  g_svs.clients[6].clientKind = SV_CLIENT_KIND_BOT;
  // A leftover command time, there to show that beginning clears the last user command.
  g_svs.clients[6].lastUsercmd.serverTime = 55;
  EXPECT_TRUE(SV_BotBegin(6));
  EXPECT_EQ(g_svs.clients[6].state, CS_ACTIVE);
  EXPECT_EQ(g_svs.clients[6].lastUsercmd.serverTime, 0);
  UserCmd cmd;
  SV_GetLastUsercmd(6, &cmd);
  EXPECT_EQ(cmd.buttons, 0u);
}

TEST_F(ServerGameTest, DrainingTheLoopbackQueue) {
  NetAdr to{};
  to.type = NA_LOOPBACK;
  const char packet[] = "hello";
  // What the client side sends arrives in the server's queue, so the check below reads as
  // NETSRC_SERVER.
  for (int i = 0; i < 3; i++) NET_SendLoopPacket(NETSRC_CLIENT, sizeof(packet), packet, to);
  SV_DrainLoopbackPackets();
  uint8_t buffer[NET_LOOPBACK_PACKET_SIZE];
  NetMsg msg;
  MSG_Init(&msg, buffer, sizeof(buffer));
  NetAdr from;
  EXPECT_FALSE(NET_GetLoopPacket(NETSRC_SERVER, &from, &msg));
}

}  // namespace
