// The server world through the game-state archive: a round trip gives back the same bodies
// under the same handles, and every malformed count, slot or link of a crafted block is refused
// with an error instead of being used.
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "core/memory/mem_file.h"
#include "physics/phys_archive.h"
#include "physics/phys_entity_body.h"
#include "phys_game_test.h"
#include "support/expect_error.h"

namespace {

constexpr int kServer = PHYS_WORLD_SERVER;

// The fixture saves only the world block, without the contacts block. Save fills the shared buffer
// and sets kData and written_; Load reads them back. The offset helpers build on kData and on the
// live world's pool, so a server world and a Save must come before the first Patch or Peek.
class PhysArchiveTest : public PhysGameTest {
 protected:
  static uint8_t buffer_[1 << 20];
  // Byte count of the last save and the length handed to the reader. Lowering it cuts the file
  // short without touching the buffer.
  uint64_t written_ = 0;
  // Where the block starts: the position in the file once its raw segment is open.
  static inline size_t kData = 0;

  // Read from the live library world, so it needs a created server world.
  static int PoolCapacity() { return wqWorld_Get(Phys_GetLibraryWorld(kServer))->bodies.capacity; }
  // Offsets of the block's parts.
  static size_t PoolAt() { return kData + PHYS_ARCHIVE_WORLD_RECORD_SIZE; }
  // Slot s's generation (u16) and link (u32), slots written from the top down.
  static size_t PoolSlotAt(int s) { return PoolAt() + 4 + static_cast<size_t>(PoolCapacity() - 1 - s) * 6; }
  // Slot 0 is not written. With capacity c, slot c - 1 sits at PoolAt() + 4 and slot 1 ends at
  // PoolAt() + 4 + (c - 1) * 6, where the free list head begins. The high-water mark follows it at
  // + 4.
  static size_t PoolHeadAt() { return PoolAt() + 4 + static_cast<size_t>(PoolCapacity() - 1) * 6; }
  // The static body's state stands in its own place ahead of the count, so the count covers the
  // other bodies only.
  static size_t CountAt() { return PoolHeadAt() + 12 + PHYS_ARCHIVE_STATIC_STATE_SIZE; }

  void Save() {
    MemFile file;
    MemFile_InitForWriting(&file, sizeof(buffer_), buffer_, true, false);
    // Raw coding keeps the block's bytes in the buffer as they are written. Patch and Peek depend
    // on that, as they address fields by plain offsets.
    MemFile_StartSegment(&file, 1, MEMFILE_CODING_RAW);
    // Taken after the segment opens and before the block is written; at another moment all the
    // offsets would be shifted.
    kData = file.position;
    Phys_ArchiveServerWorld(&file);
    MemFile_StartSegment(&file, -1, 0);
    // The segment is closed first, so that the failure flag and the size take in the whole file.
    ASSERT_FALSE(file.failed);
    written_ = file.size;
  }
  // For blocks expected to load: an error would leave before the closing call. Tests that expect
  // one pass their own MemFile to the overload and end the read themselves.
  void Load() {
    MemFile file;
    Load(&file);
    MemFile_BeginSegmentRead(&file, -1);
  }
  // Ending the read is the caller's, also after an error.
  void Load(MemFile* file) {
    MemFile_InitForReading(file, written_, buffer_, false);
    MemFile_BeginSegmentRead(file, 1);
    Phys_ArchiveServerWorld(file);
  }
  // The fields need not be aligned, since pool entries are 6 bytes long, hence memcpy. Callers
  // name T explicitly because it decides how many bytes are overwritten.
  template <class T>
  static void Patch(size_t at, T value) {
    std::memcpy(buffer_ + at, &value, sizeof(T));
  }
  template <class T>
  static T Peek(size_t at) {
    T value;
    std::memcpy(&value, buffer_ + at, sizeof(T));
    return value;
  }
  // Makes a body without shapes; x and vz tell the bodies of a test apart.
  static wqBodyHandle Body(float x, float vz) {
    const PhysPreset preset = Preset(5.0f);
    const float p[3] = {x, 2.0f, 3.0f};
    const float v[3] = {0.0f, 0.0f, vz};
    return Phys_ObjCreate(kServer, p, kIdentity, v, &preset, 0);
  }
};
uint8_t PhysArchiveTest::buffer_[1 << 20];

// The generation counts too: a reused slot has the same index but is a different body.
bool Same(wqBodyHandle a, wqBodyHandle b) {
  return a.index == b.index && a.generation == b.generation && a.world == b.world;
}

TEST_F(PhysArchiveTest, ARoundTripKeepsTheBodiesTheirHandlesAndTheWorldRecord) {
  Phys_CreateServerWorld();
  std::vector<wqBodyHandle> bodies;
  const PhysBox box = {{0, 0, 0}, {2, 2, 2}};
  for (int i = 0; i < 6; i++) {
    bodies.push_back(Body(10.0f * i, static_cast<float>(i)));
    Phys_ObjAddBoxAxisAligned(kServer, bodies.back(), &box, false);
  }
  const float at[3] = {50, 60, 70};
  Phys_SetEntityBodyCapsule(kServer, 33, at, kStill, 1, 0x2000000, 0x2000000, 1);
  const wqBodyHandle capsule = Phys_GetEntityBodySlots(kServer)->slots[33].body;
  // Gaps and raised generations: slots 2 and 4 are free, slot 4 was used twice and heads the
  // free list.
  const wqBodyHandle gone2 = bodies[1], gone4 = bodies[3];
  // The order matters: a freed slot goes to the front of the free list. Slot 4, freed last, is
  // handed out first, and freeing it again puts it back ahead of slot 2.
  Phys_ObjDestroy(kServer, gone2);
  Phys_ObjDestroy(kServer, gone4);
  const wqBodyHandle again = Body(99.0f, 0.0f);
  ASSERT_EQ(again.index, gone4.index);
  Phys_ObjDestroy(kServer, again);
  bodies = {bodies[0], bodies[2], bodies[4], bodies[5], capsule};

  PhysWorld* w = Phys_GetWorld(kServer);
  // The values differ from one another, so a field that is skipped or read from the wrong place
  // shows up after loading.
  w->previousTime = 1200;
  w->currentTime = 1250;
  w->interpolationFraction = 0.5f;
  w->randomSeed = 0xDEADBEEF;
  w->gravityDirection[0] = 1.0f;
  w->gravityDirection[2] = 0.0f;
  w->explosionWaves[3] = {{1, 2, 3}, 40.0f, 0.025f, 7.0f, 1100, 300, 1};
  w->joltCount = 2;

  Save();
  // 1696 + pool + 53 + 4 + N x 236 + one 9-byte entity entry and the end word.
  const uint64_t block = PHYS_ARCHIVE_WORLD_RECORD_SIZE + 4 + (PoolCapacity() - 1) * 6 + 12 + 53 + 4 +
                         bodies.size() * sizeof(PhysBodyState) + 9 + 4;
  EXPECT_EQ(Peek<uint32_t>(CountAt()), bodies.size());
  // This checks the length of the whole block: if one part were longer or shorter than the sum
  // above, these four bytes would not be the end word.
  EXPECT_EQ(Peek<uint32_t>(kData + block - 4), PHYS_ARCHIVE_SLOT_LIST_END);

  std::vector<std::vector<float>> poses;
  // Read now, because the bodies go away with the world below.
  for (const wqBodyHandle& b : bodies) {
    float p[3], v[3];
    Phys_ObjGetPosition(kServer, b, p);
    Phys_ObjGetLinearVelocity(kServer, b, v);
    poses.push_back({p[0], p[1], p[2], v[0], v[1], v[2], Phys_ObjGetMass(kServer, b)});
  }

  // The loading side starts from a different world.
  Phys_DestroyServerWorld();
  Phys_CreateServerWorld();
  // Nine bodies occupy slots that the saved ones need and outnumber the saved five, so leftovers
  // would show in the live count.
  for (int i = 0; i < 9; i++) Body(-5.0f * i, 0.0f);
  Load();

  for (size_t i = 0; i < bodies.size(); i++) {
    SCOPED_TRACE(i);
    // The handles date from before the save. Going through the archive index and back must return
    // the same generation, not merely the same slot.
    const wqBodyHandle back = Phys_GetBodyFromArchiveIndex(kServer, Phys_GetBodyArchiveIndex(kServer, bodies[i]));
    ASSERT_TRUE(Same(back, bodies[i]));
    float p[3], v[3];
    Phys_ObjGetPosition(kServer, back, p);
    Phys_ObjGetLinearVelocity(kServer, back, v);
    EXPECT_EQ(std::vector<float>({p[0], p[1], p[2], v[0], v[1], v[2], Phys_ObjGetMass(kServer, back)}), poses[i]);
  }
  int live = 0;
  for (wqBodyHandle b = wqWorld_GetFirstBody(w->libraryWorld); b.index != WQ_INVALID_INDEX; b = wqWorld_GetNextBody(b)) {
    live++;
  }
  // Five saved bodies and the static body make six.
  EXPECT_EQ(live, static_cast<int>(bodies.size()) + 1);
  // Handles dead before the save stay dead, and the free list goes on where it stood.
  wqWorld* lw = nullptr;
  for (const wqBodyHandle& dead : {gone2, gone4, again}) {
    EXPECT_TRUE(Phys_IsNullBody(Phys_GetBodyFromArchiveIndex(kServer, static_cast<int32_t>(dead.index))));
    EXPECT_EQ(wqBody_FromHandle(Phys_ToLibraryBody(dead), &lw), nullptr);
  }
  const wqBodyHandle next = Body(0.0f, 0.0f);
  // Slot 4 comes first and slot 2 after it, as before the save. The cast lets the expected
  // generation wrap: 65535 + 1 gives 0, not 65536.
  EXPECT_EQ(next.index, again.index);
  EXPECT_EQ(next.generation, static_cast<uint16_t>(again.generation + 1));
  EXPECT_EQ(Body(0.0f, 0.0f).index, gone2.index);

  const PhysEntityBodySlot& slot = Phys_GetEntityBodySlots(kServer)->slots[33];
  EXPECT_TRUE(Same(slot.body, capsule));
  EXPECT_EQ(slot.kind, PHYS_ENTITY_BODY_NONE);
  EXPECT_EQ(w->previousTime, 1200);
  EXPECT_EQ(w->currentTime, 1250);
  EXPECT_EQ(w->interpolationFraction, 0.5f);
  EXPECT_EQ(w->randomSeed, 0xDEADBEEFu);
  EXPECT_EQ(w->gravityDirection[0], 1.0f);
  EXPECT_EQ(w->explosionWaves[3].duration, 300);
  EXPECT_EQ(w->explosionWaves[3].invRadius, 0.025f);
  EXPECT_EQ(w->explosionWaves[3].active, 1);
  // It was 2 when the world was saved, so loading does not bring the jolts back.
  EXPECT_EQ(w->joltCount, 0);
  EXPECT_EQ(w->waterPieceCount, 0u);
  EXPECT_EQ(w->libraryWorld, Phys_GetLibraryWorld(kServer));
}

TEST_F(PhysArchiveTest, AWorldWithOnlyTheStaticBodyWritesNoBodiesAndAnEmptySlotList) {
  Phys_CreateServerWorld();
  Save();
  EXPECT_EQ(Peek<uint32_t>(CountAt()), 0u);
  // With a count of 0 no states follow, and the slot list starts right behind the count.
  EXPECT_EQ(Peek<uint32_t>(CountAt() + 4), PHYS_ARCHIVE_SLOT_LIST_END);
  Load();
  EXPECT_TRUE(Phys_IsNullBody(Phys_GetBodyFromArchiveIndex(kServer, 1)));
}

TEST_F(PhysArchiveTest, EveryMalformedCountSlotAndLinkIsRefused) {
  Phys_CreateServerWorld();
  const wqBodyHandle a = Body(0, 0);
  const wqBodyHandle b = Body(10, 0);
  const float at[3] = {0, 0, 0};
  Phys_SetEntityBodyCapsule(kServer, 5, at, kStill, 1, 1, 1, 1);
  Save();
  const std::vector<uint8_t> good(buffer_, buffer_ + written_);
  const size_t states = CountAt() + 4;
  // Slots 1 and 2 hold a and b, slot 3 the capsule. An entry is the entity number (4 bytes), the
  // body index (4) and the kind (1).
  const size_t entry = states + 3 * sizeof(PhysBodyState);  // the capsule's body is the third
  const int cap = PoolCapacity();
  const int max = Phys_GetMaxBodies(kServer);
  // Confirms the computed offsets before the cases start to overwrite bytes through them.
  ASSERT_EQ(Peek<uint32_t>(entry), 5u);

  char countText[128];
  std::snprintf(countText, sizeof(countText),
                "Invalid physics body count (%i) for world 35. Max: %i.  Savegame is invalid.", max, max);
  // Each case damages one thing in a good block and names the expected error text. A count of max
  // is already too many, since the static body takes one slot. 0xFFFFFFF0 is printed as a signed
  // number, -16. An empty text leaves the wording open.
  const struct {
    const char* name;
    std::function<void()> damage;
    const char* text;
  } cases[] = {
      {"count at the capacity", [&] { Patch<uint32_t>(CountAt(), static_cast<uint32_t>(max)); }, countText},
      {"huge count", [&] { Patch<uint32_t>(CountAt(), 0xFFFFFFF0u); }, "Invalid physics body count (-16)"},
      {"pool capacity 0", [&] { Patch<uint32_t>(PoolAt(), 0u); }, "body pool capacity (0)"},
      {"pool above the capacity", [&] { Patch<uint32_t>(PoolAt(), static_cast<uint32_t>(cap + 1)); },
       "body pool capacity"},
      {"link to its own slot", [&] { Patch<uint32_t>(PoolSlotAt(7) + 2, 7u); }, "body pool link"},
      {"link to the static slot", [&] { Patch<uint32_t>(PoolSlotAt(7) + 2, 0u); }, "body pool link"},
      {"link past the pool", [&] { Patch<uint32_t>(PoolSlotAt(7) + 2, static_cast<uint32_t>(cap)); },
       "body pool link"},
      {"head past the pool", [&] { Patch<uint32_t>(PoolHeadAt(), static_cast<uint32_t>(cap)); },
       "body pool counters"},
      {"high-water mark past the pool", [&] { Patch<uint32_t>(PoolHeadAt() + 4, static_cast<uint32_t>(cap + 1)); },
       "body pool counters"},
      // Slot 3 ends the chain of saved bodies: pointing it back at the head closes a loop.
      {"free list loop", [&] { Patch<uint32_t>(PoolSlotAt(3) + 2, Peek<uint32_t>(PoolHeadAt())); },
       "body free list"},
      {"body type", [&] { Patch<int32_t>(states + sizeof(PhysBodyState), 9); }, "body state"},
      {"entity slot past the list", [&] { Patch<uint32_t>(entry, PHYS_ARCHIVE_SLOT_LIST_END + 1); },
       "entity slot (2049)"},
      {"entity body kind", [&] { Patch<uint8_t>(entry + 8, 9); }, "entity body kind (9)"},
      {"cut short", [&] { written_ = entry + 2; }, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Restores both the bytes and the length, as the last case shortens written_.
    std::memcpy(buffer_, good.data(), good.size());
    written_ = good.size();
    c.damage();
    MemFile file;
    Q7_EXPECT_COM_ERROR(Load(&file), ERR_DROP, c.text);
    // The error left Load before the read was ended, so it is ended here, ahead of the next case.
    MemFile_BeginSegmentRead(&file, -1);
  }
  // The undamaged block still loads.
  std::memcpy(buffer_, good.data(), good.size());
  written_ = good.size();
  // Also shows that the refused loads before it left a world that can still be loaded into.
  Load();
  EXPECT_TRUE(Same(Phys_GetBodyFromArchiveIndex(kServer, static_cast<int32_t>(b.index)), b));
  EXPECT_TRUE(Same(Phys_GetBodyFromArchiveIndex(kServer, static_cast<int32_t>(a.index)), a));
}

// Unlike a bad entity number, a bad body index is no error: the load goes through and the entity
// has no body.
TEST_F(PhysArchiveTest, AnEntitySlotWithADeadOrStaticBodyStaysEmpty) {
  Phys_CreateServerWorld();
  const float at[3] = {0, 0, 0};
  Phys_SetEntityBodyCapsule(kServer, 5, at, kStill, 1, 1, 1, 1);
  Save();
  const size_t entry = CountAt() + 4 + sizeof(PhysBodyState);
  // Index 0 is the static body, 40 a slot with no body, and the last two lie past the pool. Each
  // patch overwrites the same word, so the block need not be restored in between.
  for (const uint32_t index : {0u, 40u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    SCOPED_TRACE(index);
    Patch<uint32_t>(entry + 4, index);
    Load();
    EXPECT_TRUE(Phys_IsNullBody(Phys_GetEntityBodySlots(kServer)->slots[5].body));
  }
}

}  // namespace
