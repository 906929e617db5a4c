// Snapshot delta coding: 1024 entities, 18 client states and the player state, coded against
// the previous snapshot, beside two baselines in the same run: copying the states (memcpy)
// and sending every field of every table in full, without deltas. A quarter of the entities
// move between the snapshots and a few raise events, as in a running match.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "net/msg_delta.h"

namespace {

// Builds two successive snapshots once and times coding them as a delta, as full fields and as a
// plain copy. EncodeLoop and DecodeLoop own the buffer and the timing, and the benchmarks pass in
// the writer and reader to run. Writer and reader must handle the same parts in the same order,
// because the message carries no description of its layout. DecodeLoop starts its output from the
// base snapshot and afterwards compares it with the next one byte for byte, padding included, so
// both snapshots need defined bytes throughout.
constexpr int kEntities = 1024;
constexpr int kClients = MSG_MAX_CLIENTS;
constexpr int kBufferBytes = 1 << 21;

struct Snapshot {
  EntityState entities[kEntities];
  ClientState clients[kClients];
  PlayerState ps;
};

// Sums the states without any padding between the arrays, and serves as the amount of work behind
// every reported throughput.
constexpr size_t kStateBytes = sizeof(EntityState) * kEntities + sizeof(ClientState) * kClients + sizeof(PlayerState);

uint8_t TypeFor(int i) {
  static const uint8_t mix[] = {0, 0, 0, 3, 3, 4, 6, 6, 8, 9, 10, 11, 12, 14, 16, 18, 2, 20 + 5, 20 + 41, 20 + 90};
  // The first kClients entities get type 1 and the others cycle through the 20 entries by index:
  // entity 37 takes entry 17, which is 25, and entity 40 starts over at entry 0.
  return i < kClients ? 1 : mix[i % (sizeof(mix) / sizeof(mix[0]))];
}

struct Scene {
  std::unique_ptr<Snapshot> base = std::make_unique<Snapshot>();
  std::unique_ptr<Snapshot> next = std::make_unique<Snapshot>();

  Scene() {
    // The fixed seed gives the same scene on every run. The order of the draws below is part of
    // the scene, so adding or moving one changes all later values.
    std::mt19937 rng(22);
    // Whole numbers from -range up to range - 1: whole(8000) yields -8000 to 7999.
    auto whole = [&rng](int range) { return static_cast<float>(static_cast<int>(rng() % (2 * range)) - range); };
    // Clears padding as well as fields, which the final memcmp in DecodeLoop depends on.
    std::memset(static_cast<void*>(base.get()), 0, sizeof(Snapshot));
    for (int i = 0; i < kEntities; i++) {
      EntityState& e = base->entities[i];
      e.number = static_cast<uint16_t>(i);
      e.eType = TypeFor(i);
      e.otherEntityNum = MSG_ENTITY_NONE;
      e.refEntityNum = MSG_ENTITY_WORLD;
      e.clientNum = static_cast<int8_t>(i < kClients ? i : 0);
      e.esMember9 = rng() % 1024;
      e.weapon = rng() % 5000;
      e.time = static_cast<int32_t>(rng() % 90000);
      e.eFlags = static_cast<int32_t>(rng() & 0xFFFF);
      e.eventCounter = static_cast<int32_t>(rng() % 200);
      e.pos.trType = i % 3 == 0 ? 3 : 1;
      e.pos.trTime = e.time;
      for (int k = 0; k < 3; k++) {
        e.pos.trBase[k] = whole(8000);
        // 4095 steps of this size make 360, so the angles run from 0 to about 359.9 and lie on
        // step boundaries.
        e.apos.trBase[k] = static_cast<float>(rng() % 4095) * 0.08791209f;  // 12-bit angle steps
      }
      e.animWord = (rng() & 0x3FF) << 1;
    }
    for (int c = 0; c < kClients; c++) {
      ClientState& s = base->clients[c];
      s.clientNum = static_cast<uint8_t>(c);
      s.csMember07 = MSG_ENTITY_NONE;
      s.csMember06 = c & 3;
      // Fills 32 consecutive bytes starting at this member with letters, so it depends on the
      // layout of ClientState. Client 3 at k = 25 gets 28 % 26 = 2, the letter c.
      for (int k = 0; k < 32; k++) (&s.csMember48)[k] = static_cast<int8_t>('a' + (c + k) % 26);
      s.csMember10 = static_cast<uint16_t>(rng() % 1024);
    }
    // The player state starts from the library's default state instead of zeros, and the lines
    // below change selected fields.
    std::memcpy(static_cast<void*>(&base->ps), MSG_DefaultPlayerState(), sizeof(PlayerState));
    PlayerState& ps = base->ps;
    ps.commandTime = 90000;
    ps.origin[0] = 100.5f;
    ps.origin[1] = -300.25f;
    ps.origin[2] = 16.0f;
    ps.weapon = 0x123;
    for (int k = 0; k < 6; k++) ps.weapons[k] = 0x100 + k;
    ps.stats[0] = 100;
    for (int k = 0; k < 8; k++) {
      HudElem_SetDefaults(&ps.hudElems[k]);
      ps.hudElems[k].index = static_cast<uint16_t>(k * 3);
      ps.hudElems[k].label = k;
    }

    // Copying the whole snapshot first makes everything not touched below identical to the base,
    // padding included.
    std::memcpy(static_cast<void*>(next.get()), base.get(), sizeof(Snapshot));
    for (int i = 0; i < kEntities; i++) {
      EntityState& e = next->entities[i];
      if (rng() % 4 == 0) {
        e.pos.trBase[0] += static_cast<float>(rng() % 20);
        e.pos.trBase[1] -= static_cast<float>(rng() % 20);
        e.apos.trBase[1] = static_cast<float>(rng() % 4095) * 0.08791209f;
        e.pos.trTime += 50;
      }
      if (rng() % 20 == 0) {
        // The events form a ring of four slots indexed by the low two bits of the counter. With
        // the counter at 6 the event goes to slot 2, and the counter then moves to 7.
        e.events[e.eventCounter & 3] = {41, static_cast<uint32_t>(rng() % 256)};
        e.eventCounter++;
      }
    }
    next->clients[3].csMember10 ^= 1;
    PlayerState& n = next->ps;
    n.commandTime += 50;
    n.origin[0] += 9.5f;
    n.velocity[0] = 190.0f;
    n.hands[0].weaponTime = 120;
    n.stats[0] = 85;
  }
};

const Scene& TheScene() {
  static const Scene scene;
  return scene;
}

// Writes the player state, the entities, an end index, the clients and an end bit, in the order
// Decode reads them. The last entity number is cleared before the entities and again before the
// clients, and Decode clears it at the same two points so that both sides number from the same
// state.
void Encode(NetMsg* msg, const Snapshot& from, const Snapshot& to) {
  SnapshotWriteContext ctx = {};
  ctx.clientNum = 0;
  MSG_WriteDeltaPlayerstate(&ctx, msg, 90050, &from.ps, &to.ps);
  MSG_ClearLastEntityNum(msg);
  for (int i = 0; i < kEntities; i++) {
    MSG_WriteDeltaEntityEntry(&ctx, msg, 0, 0, 90050, &from.entities[i], &to.entities[i], false);
  }
  // Ends the entity list: Decode stops at an index of kEntities or above.
  MSG_WriteEntityIndex(msg, MSG_ENTITY_NONE, MSG_ENTITY_NUM_BITS);
  MSG_ClearLastEntityNum(msg);
  for (int c = 0; c < kClients; c++) MSG_WriteDeltaClient(&ctx, msg, 90050, &from.clients[c], &to.clients[c], false);
  // Ends the client list, since Decode continues only while it reads a 1 bit.
  MSG_WriteBit0(msg);
}

void Decode(NetMsg* msg, const Snapshot& from, Snapshot* to) {
  MsgClientContext client = {0, 0};
  MSG_ReadDeltaPlayerstate(&client, msg, 90050, &from.ps, &to->ps, true);
  // Entities the message leaves out are carried over, as the client's parser does.
  MSG_ClearLastEntityNum(msg);
  int next = 0;
  for (;;) {
    int n = MSG_ReadEntityIndex(msg, MSG_ENTITY_NUM_BITS);
    // Fills the gap before entity n. If the message holds entities 2 and 5, then 0 and 1 are
    // copied before 2 is read, 3 and 4 before 5, and the rest once the list ends.
    for (; next < n && next < kEntities; next++) to->entities[next] = from.entities[next];
    // Must come before n is used as an array index. The overflow test also ends the loop on a
    // message that is cut short.
    if (n >= kEntities || msg->overflowed) break;
    MSG_ReadDeltaEntity(msg, 90050, &from.entities[n], &to->entities[n], n, false);
    next = n + 1;
  }
  // Still has work when the loop stopped on an overflow with a small index, where the gap fill did
  // not reach the end.
  for (; next < kEntities; next++) to->entities[next] = from.entities[next];
  MSG_ClearLastEntityNum(msg);
  // All clients are carried over first, and those present in the message are then overwritten.
  for (int c = 0; c < kClients; c++) to->clients[c] = from.clients[c];
  while (MSG_ReadBit(msg) == 1 && !msg->overflowed) {
    int n = MSG_ReadEntityIndex(msg, MSG_CLIENT_NUM_BITS);
    if (n >= kClients) break;
    MSG_ReadDeltaClient(msg, 90050, &from.clients[n], &to->clients[n], n);
  }
}

// Every row of every table at its member's full width, and the player state's sections as
// they lie in memory.
void WriteRows(NetMsg* msg, const void* state, const NetFieldTable& t) {
  const uint8_t* p = static_cast<const uint8_t*>(state);
  for (int i = 0; i < t.rowCount; i++) {
    const NetField& f = t.rows[i];
    // A row's size can be negative, and its magnitude is the width in bytes.
    int bytes = f.size < 0 ? -f.size : f.size;
    // Room for eight bytes, the widest row this handles. Starting from zero leaves the unused
    // upper bytes of narrow members clear.
    uint32_t v[2] = {0, 0};
    std::memcpy(v, p + f.offset, static_cast<size_t>(bytes));
    // A 2-byte member is one write of 16 bits and an 8-byte member two writes of 32 bits.
    for (int w = 0; w * 4 < bytes; w++) MSG_WriteBits(msg, v[w], bytes >= 4 ? 32 : bytes * 8);
  }
}

void ReadRows(NetMsg* msg, void* state, const NetFieldTable& t) {
  uint8_t* p = static_cast<uint8_t*>(state);
  for (int i = 0; i < t.rowCount; i++) {
    const NetField& f = t.rows[i];
    int bytes = f.size < 0 ? -f.size : f.size;
    uint32_t v[2];
    // Uses the same widths as WriteRows, and just the bytes of the member are copied back, so
    // neighbouring members stay untouched.
    for (int w = 0; w * 4 < bytes; w++) v[w] = MSG_ReadBits(msg, bytes >= 4 ? 32 : bytes * 8);
    std::memcpy(p + f.offset, v, static_cast<size_t>(bytes));
  }
}

constexpr size_t kSectionsOffset = offsetof(PlayerState, stats);
// The run of members from stats up to, but not including, weaponAnimTable, copied as raw bytes.
// Reordering PlayerState changes what it covers.
constexpr size_t kSectionsBytes = offsetof(PlayerState, weaponAnimTable) - kSectionsOffset;

void EncodeEveryField(NetMsg* msg, const Snapshot& s) {
  WriteRows(msg, &s.ps, NetFieldTableList[NETF_TABLE_PLAYERSTATE]);
  MSG_WriteData(msg, reinterpret_cast<const uint8_t*>(&s.ps) + kSectionsOffset, static_cast<int>(kSectionsBytes));
  for (const EntityState& e : s.entities) {
    // 11 bits hold 0 to 2047, enough for the 1024 entity numbers.
    MSG_WriteBits(msg, e.number, 11);
    WriteRows(msg, &e, *MSG_GetEntityFieldTable(e.eType));
  }
  for (const ClientState& c : s.clients) WriteRows(msg, &c, NetFieldTableList[NETF_TABLE_CLIENT]);
}

void DecodeEveryField(NetMsg* msg, Snapshot* s) {
  ReadRows(msg, &s->ps, NetFieldTableList[NETF_TABLE_PLAYERSTATE]);
  MSG_ReadData(msg, reinterpret_cast<uint8_t*>(&s->ps) + kSectionsOffset, static_cast<int>(kSectionsBytes));
  for (EntityState& e : s->entities) {
    e.number = static_cast<uint16_t>(MSG_ReadBits(msg, 11));
    // The table is chosen by the type already in the output, before this entity's rows are read.
    // That works because DecodeLoop prefills the output from the base, and the scene does not
    // change an entity's type between the two snapshots.
    ReadRows(msg, &e, *MSG_GetEntityFieldTable(e.eType));
  }
  for (ClientState& c : s->clients) ReadRows(msg, &c, NetFieldTableList[NETF_TABLE_CLIENT]);
}

void Report(benchmark::State& state, int wireBytes) {
  // Throughput counts state bytes and not message bytes, so the lines compare directly and a
  // smaller message does not look slower.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kStateBytes));
  state.counters["wire_bytes"] = wireBytes;
}

void BM_SnapshotMemcpy(benchmark::State& state) {
  const Scene& scene = TheScene();
  auto out = std::make_unique<Snapshot>();
  for (auto _ : state) {
    std::memcpy(static_cast<void*>(out.get()), scene.next.get(), sizeof(Snapshot));
    benchmark::DoNotOptimize(out.get());
    benchmark::ClobberMemory();
  }
  Report(state, static_cast<int>(kStateBytes));
}

// Writes a snapshot into a fresh message per iteration.
template <typename Write>
void EncodeLoop(benchmark::State& state, Write write) {
  std::vector<uint8_t> buf(kBufferBytes);
  int bytes = 0;
  for (auto _ : state) {
    NetMsg msg;
    MSG_Init(&msg, buf.data(), kBufferBytes);
    write(&msg);
    bytes = msg.cursize;
    benchmark::DoNotOptimize(buf.data());
  }
  Report(state, bytes);
}

// Writes a snapshot once, then reads it per iteration; what is read must be the snapshot.
template <typename Write, typename Read>
void DecodeLoop(benchmark::State& state, Write write, Read read) {
  std::vector<uint8_t> buf(kBufferBytes);
  NetMsg w;
  MSG_Init(&w, buf.data(), kBufferBytes);
  write(&w);
  auto out = std::make_unique<Snapshot>();
  // Members that no table transmits keep their base value, so the comparison below also shows
  // whether one of them changed between the snapshots.
  std::memcpy(static_cast<void*>(out.get()), TheScene().base.get(), sizeof(Snapshot));
  for (auto _ : state) {
    NetMsg msg;
    // Each iteration rereads the same encoded bytes from the start through a fresh message.
    MSG_InitReadOnly(&msg, buf.data(), w.cursize);
    MSG_BeginReading(&msg);
    read(&msg, out.get());
    benchmark::DoNotOptimize(out.get());
  }
  // Checked once after the timed loop, so the comparison costs no measured time and covers the
  // last decode.
  if (std::memcmp(out.get(), TheScene().next.get(), sizeof(Snapshot)) != 0) state.SkipWithError("decoded snapshot differs");
  Report(state, w.cursize);
}

void BM_SnapshotEveryFieldEncode(benchmark::State& state) {
  EncodeLoop(state, [](NetMsg* msg) { EncodeEveryField(msg, *TheScene().next); });
}

void BM_SnapshotEveryFieldDecode(benchmark::State& state) {
  DecodeLoop(state, [](NetMsg* msg) { EncodeEveryField(msg, *TheScene().next); },
             [](NetMsg* msg, Snapshot* out) { DecodeEveryField(msg, out); });
}

void BM_SnapshotDeltaEncode(benchmark::State& state) {
  EncodeLoop(state, [](NetMsg* msg) { Encode(msg, *TheScene().base, *TheScene().next); });
}

void BM_SnapshotDeltaDecode(benchmark::State& state) {
  DecodeLoop(state, [](NetMsg* msg) { Encode(msg, *TheScene().base, *TheScene().next); },
             [](NetMsg* msg, Snapshot* out) { Decode(msg, *TheScene().base, out); });
}

// A keyframe: every entity against a zero baseline, forced, as for a client's first snapshot.
void BM_SnapshotKeyframeEncode(benchmark::State& state) {
  static const std::unique_ptr<Snapshot> zero = [] {
    auto z = std::make_unique<Snapshot>();
    std::memset(static_cast<void*>(z.get()), 0, sizeof(Snapshot));
    // The entity numbers are the one thing not left at zero, so both sides of each delta carry the
    // same number.
    for (int i = 0; i < kEntities; i++) z->entities[i].number = static_cast<uint16_t>(i);
    return z;
  }();
  EncodeLoop(state, [](NetMsg* msg) {
    SnapshotWriteContext ctx = {};
    // A null source state in place of a previous player state. Client states and end markers are
    // not written here, so the byte count covers the player state and the entities.
    MSG_WriteDeltaPlayerstate(&ctx, msg, 90050, nullptr, &TheScene().next->ps);
    MSG_ClearLastEntityNum(msg);
    for (int i = 0; i < kEntities; i++) {
      MSG_WriteDeltaEntityEntry(&ctx, msg, 0, 0, 90050, &zero->entities[i], &TheScene().next->entities[i], true);
    }
  });
}

BENCHMARK(BM_SnapshotMemcpy);
BENCHMARK(BM_SnapshotEveryFieldEncode);
BENCHMARK(BM_SnapshotEveryFieldDecode);
BENCHMARK(BM_SnapshotDeltaEncode);
BENCHMARK(BM_SnapshotDeltaDecode);
BENCHMARK(BM_SnapshotKeyframeEncode);

}  // namespace

BENCHMARK_MAIN();
