// The snapshot archive: what goes in at each tick comes back out of the cache, keyframes come
// at least every 21 frames, the history is bounded by the frame ring and the byte ring, and
// damaged or oversized frames are refused.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "bgame/bg_trajectory.h"
#include "collision/sv_world.h"
#include "game/g_level.h"
#include "game/g_spectator.h"
#include "net/msg.h"
#include "net/net_signature.h"
#include "server/sv_archive.h"
#include "server/sv_history.h"
#include "server/sv_match_fixture.h"
#include "support/expect_error.h"

namespace {

using svtest::Cmd;
using svtest::MatchTest;
using svtest::Move;
using svtest::Player;

class ArchiveTest : public MatchTest {
 protected:
  void SetUp() override {
    MatchTest::SetUp();
    SV_ResetSnapshotArchive();
  }

  GameEntity* AddEntity(float x) {
    GameEntity* e = G_Spawn();
    const float at[3] = {x, 64, 0};
    G_SetEntityOrigin(e, at);
    e->box = {{0, 0, 4}, {4, 4, 4}};
    e->contents = 1;
    SV_LinkEntity(e);
    return e;
  }

  // The archive's own tick, without the game: the header copy, then the frame.
  static void ArchiveTicks(int n, const std::function<void(int)>& before = nullptr) {
    for (int i = 0; i < n; i++) {
      g_svs.time += SV_TICK_MSEC;
      if (before) before(g_svs.nextArchivedSnapshotFrames);
      SV_CopyServerStaticHeader();
      SV_ArchiveTick();
    }
  }

  static const ArchivedEntity* FindEntity(const CachedSnapshotFrame* f, int number) {
    for (int k = 0; k < f->numEntities; k++) {
      const ArchivedEntity* e = SV_CachedSnapshotEntity(f->firstEntity + k);
      if (e->s.number == number) return e;
    }
    return nullptr;
  }
};

TEST_F(ArchiveTest, EveryFrameReadsBackWhatWasLiveAtItsTick) {
  Player p(svtest::LoopbackAdr(), 5);
  Connect(&p);
  Enter(&p);
  GameEntity* mover = AddEntity(100);
  const int number = mover->s.number;
  PlayerState* ps = &G_GetClient(0)->ps;
  ps->statusFlags |= PS_STATUS_ARCHIVED;
  std::vector<int32_t> times;
  ArchiveTicks(45, [&](int frame) {
    mover->s.typeData[0] = 1000 + frame;
    mover->s.pos.trBase[0] = static_cast<float>(8 * frame);
    ps->origin[1] = static_cast<float>(16 * frame);
    ps->commandTime = g_svs.time;
    ps->lastCrouchSoundTime = g_svs.time;
    ps->viewHeightLerpTime = g_svs.time;
    ps->mantleState.mantleStartTime = g_svs.time;
    times.push_back(g_svs.time);
  });
  ASSERT_EQ(g_svs.nextArchivedSnapshotFrames, 45);
  std::vector<int> keyframes;
  for (int f = 0; f < 45; f++) {
    const CachedSnapshotFrame* c = SV_GetCachedSnapshot(f, 0);
    ASSERT_NE(c, nullptr) << f;
    EXPECT_EQ(c->time, times[f]);
    if (!c->fromDelta) keyframes.push_back(f);
    const ArchivedEntity* e = FindEntity(c, number);
    ASSERT_NE(e, nullptr) << f;
    EXPECT_EQ(e->s.typeData[0], 1000 + f);
    EXPECT_EQ(e->s.pos.trBase[0], static_cast<float>(8 * f));
    ASSERT_EQ(c->numClients, 1);
    const CachedSnapshotClient* client = SV_CachedSnapshotClient(c->firstClient);
    ASSERT_EQ(client->hasPlayerState, 1u);
    EXPECT_EQ(client->ps.origin[1], static_cast<float>(16 * f));
  }
  // A delta is coded against a keyframe at most 20 frames older.
  EXPECT_EQ(keyframes, (std::vector<int>{0, 21, 42}));
  // 1000 ms back is 20 frames back; the player state comes forward by its age.
  int archiveTime = 1000;
  PlayerState old;
  float origin[3];
  ASSERT_TRUE(SV_GetArchivedClientState(0, &archiveTime, &old, nullptr, origin, nullptr, nullptr));
  EXPECT_EQ(archiveTime, 1000);
  EXPECT_EQ(origin[1], static_cast<float>(16 * 25));
  // The level times of the old state come forward by its age; an unset one stays unset.
  for (int32_t t : {old.commandTime, old.lastCrouchSoundTime, old.viewHeightLerpTime, old.mantleState.mantleStartTime}) {
    EXPECT_EQ(t, g_svs.time);
  }
  EXPECT_EQ(old.jumpTime, 0);
  EXPECT_EQ(SV_GetMaxArchiveTime(), 45 * 50);
}

// The entities that did not change since the last tick replay its coding against the same
// keyframe: every stored frame must be the one coding each tick anew gives, across keyframes,
// moves, flag changes and an entity that comes and goes.
TEST_F(ArchiveTest, ReplayedEntityCodingsStoreTheBytesOfCodingEachTickAnew) {
  auto run = [this](bool sharing) {
    SV_SetArchiveDeltaSharingForTest(sharing);
    std::vector<GameEntity*> world;
    for (int i = 0; i < 60; i++) world.push_back(AddEntity(static_cast<float>(i) * 16.0f));
    GameEntity* visitor = AddEntity(-200);
    uint32_t noise = 5;
    int replays = 0;
    std::vector<std::vector<uint8_t>> frames;
    ArchiveTicks(45, [&](int frame) {
      for (size_t k = static_cast<size_t>(frame) % 4; k < world.size(); k += 4) {
        noise = noise * 1664525u + 1013904223u;
        world[k]->s.pos.trBase[2] = static_cast<float>(noise >> 22);
        if (k % 3 == 0) world[k]->s.eFlags ^= 0x40;
      }
      if (frame % 10 == 3) SV_LinkEntity(visitor);
      if (frame % 10 == 7) SV_UnlinkEntity(visitor);
      replays += frame > 0 ? SV_GetArchiveDeltaReplaysForTest() : 0;
    });
    std::vector<uint8_t> buffer(SV_ARCHIVE_MESSAGE_SIZE);
    for (int32_t f = 0; f < g_svs.nextArchivedSnapshotFrames; f++) {
      const int size = SV_CopyArchivedFrameForTest(f, buffer.data(), static_cast<int>(buffer.size()));
      frames.emplace_back(buffer.begin(), buffer.begin() + std::max(size, 0));
    }
    SV_SetArchiveDeltaSharingForTest(true);
    return std::make_pair(frames, replays);
  };
  const auto alone = run(false);
  TearDown();
  SetUp();
  const auto shared = run(true);
  ASSERT_EQ(alone.first.size(), 45u);
  EXPECT_EQ(alone.second, 0);
  EXPECT_GT(shared.second, 1000) << "the unchanged entities replay";
  ASSERT_EQ(shared.first.size(), alone.first.size());
  for (size_t f = 0; f < alone.first.size(); f++) {
    EXPECT_FALSE(alone.first[f].empty()) << f;
    EXPECT_TRUE(shared.first[f] == alone.first[f]) << "frame " << f;
  }
}

TEST_F(ArchiveTest, TheHistoryIsSixtySeconds) {
  // Keyframes fall on every 21st frame: frame 105 is one, and 1200 frames back from 1305.
  ArchiveTicks(1305);
  int archiveTime = 100000;
  const CachedSnapshotFrame* f = SV_GetArchivedSnapshotAtTime(&archiveTime);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(archiveTime, 60000);
  EXPECT_EQ(f->archivedFrame, 105);
  EXPECT_EQ(SV_GetMaxArchiveTime(), 60000);
  // Five frames later the oldest frame is a delta whose keyframe left the frame ring: the
  // history starts at the next keyframe.
  ArchiveTicks(5);
  archiveTime = 100000;
  f = SV_GetArchivedSnapshotAtTime(&archiveTime);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->archivedFrame, 126);
  EXPECT_EQ(archiveTime, (1310 - 126) * 50);
  archiveTime = 0;
  EXPECT_EQ(SV_GetArchivedSnapshotAtTime(&archiveTime), nullptr) << "the present is not archived";
  // While a host migration holds its state buffer nothing is read.
  NET_AllocMigrationBuffer();
  archiveTime = 1000;
  EXPECT_EQ(SV_GetArchivedSnapshotAtTime(&archiveTime), nullptr);
  EXPECT_EQ(archiveTime, 0);
  EXPECT_EQ(SV_GetMaxArchiveTime(), 0);
  NET_FreeMigrationBuffer();
}

TEST_F(ArchiveTest, AFrameWhoseKeyframeLeftTheByteRingGivesWayToANewerOne) {
  std::vector<GameEntity*> crowd;
  for (int i = 0; i < 900; i++) crowd.push_back(AddEntity(static_cast<float>(i) * 10));
  // Every entity changes every tick, so every frame is large and the 4 MiB ring wraps.
  uint32_t noise = 1;
  ArchiveTicks(400, [&](int) {
    for (GameEntity* e : crowd) {
      for (int k = 1; k <= 8; k++) {
        noise = noise * 1664525u + 1013904223u;
        e->s.typeData[k] = static_cast<int32_t>(noise);
      }
    }
  });
  const int32_t next = g_svs.nextArchivedSnapshotFrames;
  int32_t oldestPresent = -1;
  for (int32_t f = 0; f < next && oldestPresent < 0; f++) {
    if (SV_ArchivedFrameIsPresent(f)) oldestPresent = f;
  }
  ASSERT_GT(oldestPresent, 0) << "the byte ring wrapped";
  int archiveTime = next * 50;
  const CachedSnapshotFrame* f = SV_GetArchivedSnapshotAtTime(&archiveTime);
  ASSERT_NE(f, nullptr);
  EXPECT_GE(f->archivedFrame, oldestPresent);
  EXPECT_EQ(archiveTime, (next - f->archivedFrame) * 50);
  EXPECT_EQ(SV_GetMaxArchiveTime(), archiveTime) << "the oldest decodable frame bounds the history";
}

TEST_F(ArchiveTest, MoreThan1200EntitiesAreCachedAndReported) {
  for (int i = 0; i < 1201; i++) AddEntity(static_cast<float>(i) * 6);
  ArchiveTicks(2);
  // Frame 1 is a delta on the keyframe the writer cached: reading it counts every entity.
  Q7_EXPECT_COM_ERROR(SV_GetCachedSnapshot(1, 0), ERR_DROP, "** Too many entities 1201 > 1200 to cache snapshot data. ***\n");
  Com_ResetErrorState();
  const CachedSnapshotFrame* cached = SV_GetCachedSnapshot(1, 0);
  ASSERT_NE(cached, nullptr) << "the frame was recorded before the error";
  EXPECT_EQ(cached->numEntities, 1201);
}

TEST_F(ArchiveTest, ACutFrameIsRefusedAndAnOverflowedOneIsNotStored) {
  ArchiveTicks(1);
  // A keyframe that ends after its time: the client section runs off the end.
  uint8_t bytes[8];
  NetMsg cut;
  MSG_Init(&cut, bytes, sizeof(bytes));
  MSG_WriteBit1(&cut);
  MSG_WriteLong(&cut, g_svs.time);
  SV_StoreArchivedSnapshot(&cut);
  Q7_EXPECT_COM_ERROR(SV_GetCachedSnapshot(1, 0), ERR_DROP, "\x1fSV_GetCachedSnapshot: end of message");
  Com_ResetErrorState();
  NetMsg full;
  MSG_Init(&full, bytes, 2);
  MSG_WriteLong(&full, 1);
  ASSERT_TRUE(full.overflowed);
  SV_StoreArchivedSnapshot(&full);
  EXPECT_EQ(g_svs.nextArchivedSnapshotFrames, 2) << "the tick simply has no archived frame";
  // Outside a running map nothing is archived.
  g_sv.state = SS_LOADING;
  ArchiveTicks(1);
  EXPECT_EQ(g_svs.nextArchivedSnapshotFrames, 2);
  g_sv.state = SS_GAME;
}

// With the first keyframe read again before the next tick, or with the lost keyframe's cache
// record still the newest one.
class ArchiveOverflowTest : public ArchiveTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ArchiveOverflowTest, AKeyframeThatOverflowedNeverAnswersForTheFrameStoredUnderItsNumber) {
  const bool readFirstAgain = GetParam();
  // 1600 entities a frame: more than a cached frame may hold, so that six killcam reads of
  // deltas leave the keyframe's cached entities no longer whole, though it stayed safe to read
  // from. Each read reports the excess after caching the frame.
  auto read = [](int32_t frame) {
    Q7_EXPECT_COM_ERROR(SV_GetCachedSnapshot(frame, 0), ERR_DROP, "** Too many entities 1600 > 1200");
    Com_ResetErrorState();
    return SV_GetCachedSnapshot(frame, 0);
  };
  GameEntity* marker = AddEntity(0);
  std::vector<GameEntity*> world{marker};
  for (int i = 1; i < 1600; i++) world.push_back(AddEntity(static_cast<float>(i) * 4));
  ArchiveTicks(7, [&](int frame) { marker->s.typeData[0] = 100 + frame; });
  for (int f = 1; f <= 6; f++) ASSERT_NE(read(f), nullptr) << f;
  // The next tick finds no whole base and writes a keyframe; noise makes it overflow.
  const int32_t lost = g_svs.nextArchivedSnapshotFrames;
  uint32_t noise = 7;
  auto fill = [&](bool noisy) {
    for (GameEntity* e : world) {
      auto next = [&]() { return noisy ? (noise = noise * 1664525u + 1013904223u) : 0u; };
      for (uint32_t& w : e->s.typeData) w = next();
      for (uint32_t& w : e->s.extra) w = next();
      e->s.esMember9 = next();
      e->s.esMember14 = next();
      for (int32_t* t : {&e->s.time, &e->s.time2, &e->s.time3}) *t = static_cast<int32_t>(next());
    }
  };
  ArchiveTicks(1, [&](int) { fill(true); });
  ASSERT_EQ(g_svs.nextArchivedSnapshotFrames, lost) << "the keyframe overflowed and was not stored";
  // A read decodes the first keyframe again: the next tick has a whole base and writes a
  // small delta under the lost keyframe's number. Without the read the next tick has no base
  // but the lost keyframe's record, which it must pass over: a keyframe again.
  if (readFirstAgain) {
    ASSERT_NE(read(0), nullptr);
  }
  ArchiveTicks(1, [&](int) {
    fill(false);
    marker->s.typeData[0] = 777;
  });
  ASSERT_EQ(g_svs.nextArchivedSnapshotFrames, lost + 1);
  // A keyframe is cached as it is written, so reading it decodes nothing and reports nothing.
  const CachedSnapshotFrame* f = readFirstAgain ? read(lost) : SV_GetCachedSnapshot(lost, 0);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->fromDelta, readFirstAgain ? 1u : 0u) << "the stored frame, not the lost keyframe";
  const ArchivedEntity* e = FindEntity(f, marker->s.number);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->s.typeData[0], 777u);
}

INSTANTIATE_TEST_SUITE_P(ReadFirstAgain, ArchiveOverflowTest, ::testing::Bool());

TEST_F(ArchiveTest, AKillcamWatchesTheArchivedWorld) {
  Player p(svtest::LoopbackAdr(), 5);
  Connect(&p);
  Enter(&p);
  GameEntity* clock = AddEntity(200);
  const int number = clock->s.number;
  int tick = 0;
  auto play = [&]() {
    clock->s.typeData[0] = ++tick;
    Send(&p, {Move({Cmd(g_svs.time)})});
    Tick({&p});
  };
  for (int i = 0; i < 80; i++) play();
  G_SetClientArchiveTime(0, 3000);
  play();
  const svtest::ClientFrame* f = p.reader.Latest();
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->entities.count(number), 1u);
  EXPECT_EQ(f->entities.at(number).typeData[0], tick - 60) << "the world 60 ticks back";
  // Further back than the archive reaches: the oldest frame, and no error on either side.
  G_SetClientArchiveTime(0, 500000);
  play();
  EXPECT_EQ(p.reader.errors, 0);
  ASSERT_EQ(p.reader.Latest()->entities.count(number), 1u);
  EXPECT_EQ(p.reader.Latest()->entities.at(number).typeData[0], 1) << "the first archived tick";
}

TEST_F(ArchiveTest, HitRewindReadsTheArchivedPositionsOfTheFrameAsked) {
  Player p(svtest::LoopbackAdr(), 5);
  Connect(&p);
  Enter(&p);
  GameEntity* player = &G_GetEntities()[0];
  SV_LinkEntity(player);  // the game's end of frame would; these ticks skip the game
  ArchiveTicks(45, [&](int frame) {
    player->s.pos.trType = TR_STATIONARY;
    player->s.pos.trBase[0] = static_cast<float>(8 * frame);
    player->s.apos.trBase[1] = static_cast<float>(frame);
  });
  SvArchivedEntityPositions at{};
  ASSERT_TRUE(SV_GetArchivedEntityPositions(1000, &at));
  EXPECT_EQ(at.serverTime, SV_GetCachedSnapshot(25, 0)->time) << "1000 ms back is 20 frames back";
  EXPECT_EQ(at.recorded[0], 1);
  EXPECT_EQ(at.origins[0][0], static_cast<float>(8 * 25));
  EXPECT_EQ(at.yaw[0], 25.0f);
  EXPECT_EQ(at.recorded[1], 0) << "a slot nobody holds";
}

// The killcam of the game: a spectator forced onto another client sees that client's archived
// state, walking towards the present 50 ms at a time until the archive holds one.
TEST_F(ArchiveTest, AKillcamShowsTheArchivedStateOfItsClientWithItsView) {
  Player victim(svtest::RemoteAdr(2, 28961), 11);
  Player killer(svtest::RemoteAdr(3, 28962), 12);
  ConnectRemote(&victim, "");
  ConnectRemote(&killer, "");
  const int nv = SV_ClientNumFor(victim.slot);
  const int nk = SV_ClientNumFor(killer.slot);
  // Three seconds while the killer is not in the world, then two seconds standing still.
  for (int i = 0; i < 60; i++) Tick({});
  const int32_t firstWithKiller = g_svs.nextArchivedSnapshotFrames;
  const float spot[3] = {96, -32, 0};
  Spawn(nk, spot);
  for (int i = 0; i < 40; i++) Tick({});
  GameClient* c = G_GetClient(nv);
  ASSERT_EQ(c->sessionstate, G_SESSION_SPECTATOR);
  const PlayerState* ps = &c->ps;
  // The walk back must go further than the last archived second leaves room for.
  const int32_t reachable = (g_svs.nextArchivedSnapshotFrames - firstWithKiller) * SV_TICK_MSEC;
  ASSERT_LT(reachable, SV_GetMaxArchiveTime() - G_KILLCAM_MARGIN_MSEC);

  struct Case {
    const char* what;
    int forced;
    int16_t entity;
    int32_t archiveTime;
    int16_t sentEntity;
  };
  const Case cases[] = {
      {"an archive time the killer's states begin after", nk, 40, 4000, 40},
      {"an archive time past the archive", nk, -1, 500000, ENTITYNUM_NONE},
      // The forced client never was in the world: the killcam turns to the client it looks at.
      {"a forced client the archive lacks", 5, 40, 4000, 40},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    c->forcespectatorclient = static_cast<int8_t>(k.forced);
    c->spectatekillcam = 1;
    c->killcamentity = k.entity;
    c->killcamentitylookat = static_cast<int16_t>(nk);
    c->archivetime = k.archiveTime;
    c->psoffsettime = 0;
    // The frames that hold the killer are the newest ones: the oldest of them is where the
    // walk stops, at the next tick's count of frames back.
    const int32_t expected = (g_svs.nextArchivedSnapshotFrames - firstWithKiller) * SV_TICK_MSEC;
    Tick({});
    EXPECT_EQ(c->archivetime, expected);
    EXPECT_EQ(c->forcespectatorclient, k.forced) << "still forced";
    EXPECT_EQ(ps->clientNum, nk);
    EXPECT_EQ(ps->statusFlags & (G_STATUS_SPECTATING | G_STATUS_IN_WORLD), G_STATUS_SPECTATING);
    EXPECT_EQ(ps->statusFlags & G_STATUS_SPECTATOR_MODES, 0u) << "forced";
    EXPECT_FLOAT_EQ(ps->origin[0], spot[0]);
    EXPECT_FLOAT_EQ(ps->origin[1], spot[1]);
    EXPECT_EQ(BG_KillcamEntity(ps), k.sentEntity) << "the killcam entity";
    EXPECT_EQ(BG_KillcamLookAt(ps), nk) << "the client it looks at";
    EXPECT_EQ(BG_KillcamForcedClient(ps), k.forced) << "the forced client";
  }

  // Neither the forced client nor anyone it looks at is in the archive: the killcam walks the
  // whole way to the present and ends.
  c->forcespectatorclient = 5;
  c->killcamentity = -1;
  c->killcamentitylookat = 6;
  c->archivetime = 3000;
  Tick({});
  EXPECT_EQ(c->archivetime, 0);
  EXPECT_EQ(c->forcespectatorclient, -1);
  EXPECT_EQ(c->killcamentity, -1);
  EXPECT_EQ(c->killcamentitylookat, nv) << "its own number";
  for (int slot = 0; slot < 3; slot++) EXPECT_EQ(c->follow[slot], -1) << slot;
}

}  // namespace
