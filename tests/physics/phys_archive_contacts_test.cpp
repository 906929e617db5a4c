// The contacts block of the server world's archive: a loaded world goes on exactly as the
// saved one, and every malformed count, name, slot and link of a crafted block is refused with
// an error instead of being used.
#include <bit>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "phys_archive_scene.h"
#include "phys_game_test.h"
#include "support/expect_error.h"

namespace {

constexpr int kServer = PHYS_WORLD_SERVER;

// Saves the server world to one buffer, loads it back or damages it first, and compares the worlds
// before and after. The helpers turn a world into plain values that hold no pointers into it, so a
// snapshot taken before a load can be compared with one taken after it.
class PhysArchiveContactsTest : public PhysGameTest {
 protected:
  static uint8_t buffer_[1 << 21];
  // Bytes of the buffer that belong to the save. A test may lower it to cut the save short.
  uint64_t written_ = 0;
  PhysArchiveScene scene_;

  void SetUp() override {
    PhysGameTest::SetUp();
    scene_.CreateWorld();
  }
  void Save() {
    written_ = PhysArchiveScene::Save(buffer_, sizeof(buffer_));
    ASSERT_NE(written_, 0u);
  }
  void Load() {
    MemFile file;
    scene_.Load(&file, buffer_, written_);
    MemFile_BeginSegmentRead(&file, -1);
  }
  static wqWorld* World() { return wqWorld_Get(Phys_GetLibraryWorld(kServer)); }

  // Every body's state, in slot order.
  static std::vector<PhysBodyState> Bodies() {
    std::vector<PhysBodyState> out;
    for (wqBodyHandle b = wqWorld_GetFirstBody(Phys_GetLibraryWorld(kServer)); b.index != WQ_INVALID_INDEX;
         b = wqWorld_GetNextBody(b)) {
      // Value-initialised before it is filled, since SameBits compares the raw bytes of the
      // entries.
      out.emplace_back();
      Phys_ObjGetState(b, &out.back());
    }
    return out;
  }
  // A fixture as body slot and place in its body's chain.
  static std::string Name(const wqWorld* lw, int32_t f) {
    // Fixture slots may differ after a load, but the archive names a fixture by its body's slot
    // and its place in the chain, so this name holds on both sides. The third fixture in the chain
    // of body 7 is 7.2. f must be in its body's chain, or the walk runs past the end.
    const int32_t body = lw->fixtures.records[f].body;
    int ordinal = 0;
    for (int32_t g = lw->bodies.records[body].fixtureList; g != f; g = lw->fixtures.records[g].next) ordinal++;
    return std::to_string(body) + "." + std::to_string(ordinal);
  }
  // Each fixture's contacts in list order, by the other fixture's name; with the manifold
  // count and the first point's impulse, so that manifolds travel with their contacts.
  static std::vector<std::string> ContactLists() {
    const wqWorld* lw = World();
    std::vector<std::string> out;
    for (int32_t b = 0; b < lw->bodies.highWater; b++) {
      if (!wqPool_IsLive(&lw->bodies, b)) continue;
      for (int32_t f = lw->bodies.records[b].fixtureList; f != -1; f = lw->fixtures.records[f].next) {
        std::string line = Name(lw, f) + ":";
        // A key picks a contact and one of its two edges. On side B this fixture is edge B, so the
        // other fixture is read from edge A while the walk goes on through edge B's next.
        // Following the wrong edge would lead into the other fixture's list.
        for (int32_t key = lw->fixtures.records[f].contactList; key != -1;) {
          const wqContact& c = lw->contacts.records[wqContactEdge_Contact(key)];
          const bool sideB = wqContactEdge_Side(key) != 0;
          line += " " + Name(lw, (sideB ? c.edgeA : c.edgeB).fixture) + "/" + std::to_string(c.manifoldCount);
          // to_string keeps six decimals, so this catches impulses that went to the wrong contact
          // but not differences in the last bits; the byte comparison after further steps covers
          // those.
          if (c.manifoldCount > 0) line += "/" + std::to_string(c.manifolds[0].points[0].normalImpulse);
          key = (sideB ? c.edgeB : c.edgeA).next;
        }
        // A fixture without contacts still gives a line, such as 7.0:, so that a lost fixture
        // shows as well.
        out.push_back(line);
      }
    }
    return out;
  }
  // Each fixture's touching list holds its contact list's touching edges, in that order.
  static bool TouchingListsFollowContactLists() {
    wqWorld* lw = World();
    for (int32_t f = 0; f < lw->fixtures.highWater; f++) {
      if (!wqPool_IsLive(&lw->fixtures, f)) continue;
      std::vector<int32_t> want, got;
      for (int32_t key = lw->fixtures.records[f].contactList; key != -1;) {
        wqContact* c = &lw->contacts.records[wqContactEdge_Contact(key)];
        if (c->flags & WQ_CONTACT_TOUCHING) want.push_back(key);
        key = wqContact_Edge(c, wqContactEdge_Side(key))->next;
      }
      // The bound on got stops a looping list one entry past what is wanted, and the comparison
      // then fails.
      for (int32_t key = lw->fixtures.records[f].touchingList; key != -1 && got.size() <= want.size();) {
        got.push_back(key);
        key = wqContact_Edge(&lw->contacts.records[wqContactEdge_Contact(key)], wqContactEdge_Side(key))->nextTouching;
      }
      if (got != want) return false;
    }
    return true;
  }
  // Where the saved contacts block starts: past the world block, read with the shapes given
  // again; with the number of fixtures it lists one by one.
  size_t ContactsBlockAt(size_t* fixtures) {
    MemFile file;
    MemFile_InitForReading(&file, written_, buffer_, false);
    MemFile_BeginSegmentRead(&file, 1);
    // This is a real load: it replaces the live world with the saved one. The shapes are not part
    // of what is read, so they are added below before the fixtures are counted.
    Phys_ArchiveServerWorld(&file);
    // Taken before the segment is closed, because the world block ends where the contacts block
    // begins.
    const size_t at = file.position;
    MemFile_BeginSegmentRead(&file, -1);
    for (const PhysArchiveScene::Piece& piece : scene_.pieces) PhysArchiveScene::AddShapes(piece, true);
    const wqWorld* lw = World();
    *fixtures = 0;
    for (int32_t b = 0; b < lw->bodies.highWater; b++) {
      // The static body's fixtures are not among the records at the start of the block, so
      // counting them would shift the offsets computed from this number.
      if (!wqPool_IsLive(&lw->bodies, b) || static_cast<uint32_t>(b) == Phys_GetWorldStaticBody(kServer).index) continue;
      for (int32_t f = lw->bodies.records[b].fixtureList; f != -1; f = lw->fixtures.records[f].next) ++*fixtures;
    }
    return at;
  }
  // Each fixture's filter and broad-phase box.
  static std::vector<std::vector<uint32_t>> FixtureBoxes() {
    const wqWorld* lw = World();
    std::vector<std::vector<uint32_t>> out;
    for (int32_t b = 0; b < lw->bodies.highWater; b++) {
      if (!wqPool_IsLive(&lw->bodies, b)) continue;
      for (int32_t f = lw->bodies.records[b].fixtureList; f != -1; f = lw->fixtures.records[f].next) {
        const wqFixture& fixture = lw->fixtures.records[f];
        wqAABB fat = {};
        wqFixture_GetFatBox(&fixture, lw, &fat);
        const float corners[6] = {fat.min.x, fat.min.y, fat.min.z, fat.max.x, fat.max.y, fat.max.z};
        std::vector<uint32_t> line = {fixture.filter.categoryBits, fixture.filter.maskBits, fixture.filter.groupIndex};
        // Stored as bits, so the comparison is exact and tells 0 from -0.
        for (float c : corners) line.push_back(std::bit_cast<uint32_t>(c));
        out.push_back(line);
      }
    }
    return out;
  }
  static bool SameBits(const std::vector<PhysBodyState>& a, const std::vector<PhysBodyState>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(PhysBodyState)) == 0;
  }
};
uint8_t PhysArchiveContactsTest::buffer_[1 << 21];

TEST_F(PhysArchiveContactsTest, ALoadedWorldStepsExactlyAsTheSavedOne) {
  scene_.Drop(30);
  PhysArchiveScene::Step(20);
  const wqWorld* lw = World();
  int touching = 0, mesh = 0;
  for (int32_t c = 0; c < lw->contacts.highWater; c++) {
    if (!wqPool_IsLive(&lw->contacts, c)) continue;
    // Mesh contacts are counted in touching too, so touching - mesh leaves the convex ones.
    touching += lw->contacts.records[c].manifoldCount > 0;
    mesh += lw->contacts.records[c].kind == WQ_CONTACT_MESH && lw->contacts.records[c].manifoldCount > 0;
  }
  // Bodies on the sheet and on each other, in convex and mesh contacts.
  ASSERT_GT(mesh, 10);
  ASSERT_GT(touching - mesh, 5);
  Save();
  const std::vector<std::string> lists = ContactLists();
  const std::vector<std::vector<uint32_t>> boxes = FixtureBoxes();
  const std::vector<PhysBodyState> before = Bodies();

  constexpr int kSteps = 90;
  // The saved world itself runs on first and gives the reference; the loaded one must then repeat
  // the same 90 steps to the bit.
  PhysArchiveScene::Step(kSteps);
  const std::vector<PhysBodyState> saved = Bodies();
  ASSERT_FALSE(SameBits(before, saved)) << "the scene came to rest: nothing to compare";

  // The loading side starts from a world that has stepped elsewhere.
  scene_.Drop(4);
  PhysArchiveScene::Step(5);
  Load();
  // Compared before the loaded world takes a step, so a mismatch here points to the load and not
  // to the stepping.
  EXPECT_EQ(ContactLists(), lists);
  EXPECT_TRUE(TouchingListsFollowContactLists());
  EXPECT_EQ(FixtureBoxes(), boxes);
  EXPECT_TRUE(SameBits(Bodies(), before));
  PhysArchiveScene::Step(kSteps);
  const std::vector<PhysBodyState> loaded = Bodies();
  ASSERT_EQ(loaded.size(), saved.size());
  for (size_t i = 0; i < saved.size(); i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(std::memcmp(&loaded[i], &saved[i], sizeof(PhysBodyState)), 0);
  }
}

TEST_F(PhysArchiveContactsTest, AWorldWithOnlyTheStaticBodySavesAnEmptyBlock) {
  MemFile file;
  MemFile_InitForWriting(&file, sizeof(buffer_), buffer_, true, false);
  MemFile_StartSegment(&file, 1, MEMFILE_CODING_RAW);
  const uint64_t start = file.position;
  Phys_SaveWorldContacts(&file);
  // The move list's end, no contacts, no links, the flag, the inverse step and the gravity.
  EXPECT_EQ(file.position - start, 2u + 4 + 4 + 1 + 4 + 12);
  // The segment is closed before file.size is read, so that the size covers it.
  MemFile_StartSegment(&file, -1, 0);
  written_ = file.size;
  MemFile_InitForReading(&file, written_, buffer_, false);
  MemFile_BeginSegmentRead(&file, 1);
  Phys_LoadWorldContacts(&file);
  MemFile_BeginSegmentRead(&file, -1);
  EXPECT_EQ(World()->contacts.count, 0);
}

// Where the parts of a saved contacts block lie, read by the block's layout.
struct BlockMap {
  size_t moveList = 0;
  size_t contacts = 0;  // the count
  // headers, manifolds and meshRecords run in parallel, one entry per saved contact in file order.
  // Offsets are from the start of the buffer.
  std::vector<size_t> headers;
  std::vector<std::vector<size_t>> manifolds;  // each manifold's header
  std::vector<size_t> meshRecords;             // 0 for a convex contact
  size_t links = 0;                            // the count of the link part
  size_t heads = 0;
  size_t end = 0;
};

TEST_F(PhysArchiveContactsTest, EveryMalformedCountNameSlotAndLinkIsRefused) {
  scene_.Drop(12);
  PhysArchiveScene::Step(45);
  Save();
  // This undamaged copy is read for the offsets and put back before each case, so patches do not
  // pile up.
  const std::vector<uint8_t> good(buffer_, buffer_ + written_);

  size_t fixtures = 0;
  const size_t at = ContactsBlockAt(&fixtures);
  auto u8 = [&](size_t o) { return good[o]; };
  auto u16 = [&](size_t o) { return static_cast<uint16_t>(good[o] | good[o + 1] << 8); };
  auto u32 = [&](size_t o) { return static_cast<uint32_t>(u16(o) | u16(o + 2) << 16); };
  const uint16_t staticSlot = static_cast<uint16_t>(Phys_GetWorldStaticBody(kServer).index);
  BlockMap m;
  m.moveList = at + fixtures * PHYS_ARCHIVE_FIXTURE_SIZE;
  size_t o = m.moveList;
  while (u16(o) != PHYS_ARCHIVE_MOVE_LIST_END) o += 3;
  // The move list has 3 bytes per entry, a body slot and a place in its chain, and closes with a
  // 2-byte mark that the contact count follows.
  m.contacts = o + 2;
  o = m.contacts + 4;
  for (uint32_t c = 0; c < u32(m.contacts); c++) {
    m.headers.push_back(o);
    // Bytes 0 and 2 of a header hold the two body slots, 12 the manifold count, 13 and 14 the
    // fixtures' places in their chains.
    const int count = u8(o + 12);
    // A mesh contact is known by the static body standing as body A.
    const bool mesh = u16(o) == staticSlot;
    o += PHYS_ARCHIVE_CONTACT_HEADER_SIZE;
    m.manifolds.emplace_back();
    for (int k = 0; k < count; k++) {
      m.manifolds.back().push_back(o);
      // A manifold's length depends on its point count at byte 52, so each one has to be walked to
      // find the next.
      o += PHYS_ARCHIVE_MANIFOLD_HEADER_SIZE + u32(o + 52) * PHYS_ARCHIVE_POINT_SIZE;
    }
    m.meshRecords.push_back(mesh ? o : 0);
    o += mesh ? PHYS_ARCHIVE_MESH_RECORD_SIZE + u32(o + 24) * PHYS_ARCHIVE_TRIANGLE_SIZE
              : PHYS_ARCHIVE_CONVEX_RECORD_SIZE;
  }
  m.links = o;
  const uint32_t n = u32(m.links);
  // Per contact there is a 2-byte slot and 16 bytes of links, 8 for each side; the heads follow
  // with 4 bytes per fixture.
  m.heads = m.links + 4 + n * 2 + n * 16;
  m.end = m.heads + fixtures * 4 + 1 + 4 + 12;
  ASSERT_EQ(n, u32(m.contacts));
  // Ending exactly at the save's size confirms the walk: a wrong size above would send the patches
  // to the wrong fields.
  ASSERT_EQ(m.end, good.size()) << "the block map does not cover the block";

  // A convex and a mesh contact with manifolds (one of them with a single manifold), and a
  // fixture whose list is not empty.
  size_t convex = SIZE_MAX, mesh = SIZE_MAX, single = SIZE_MAX;
  for (size_t c = 0; c < m.headers.size(); c++) {
    if (m.manifolds[c].empty()) continue;
    (m.meshRecords[c] ? mesh : convex) = c;
    if (m.meshRecords[c] && m.manifolds[c].size() == 1) single = c;
  }
  ASSERT_NE(convex, SIZE_MAX);
  ASSERT_NE(mesh, SIZE_MAX);
  ASSERT_NE(single, SIZE_MAX);
  ASSERT_GT(u32(m.meshRecords[mesh] + 24), 0u);
  size_t head = 0;
  while (u32(m.heads + head * 4) == PHYS_ARCHIVE_NO_LINK) head++;
  const size_t headAt = m.heads + head * 4;
  const uint32_t headKey = u32(headAt);
  // The slot list position of a saved contact slot.
  auto position = [&](uint32_t slot) {
    for (uint32_t i = 0; i < n; i++) {
      if (u16(m.links + 4 + i * 2) == slot) return i;
    }
    return n;
  };
  // A key is the contact's slot times two plus the side: 13 is slot 6, side 1, whose links lie 8
  // bytes into the 16-byte entry. The entry is found by the slot's position in the slot list, not
  // by the slot itself.
  const size_t headLinks = m.links + 4 + n * 2 + position(headKey >> 1) * 16 + (headKey & 1) * 8;
  const uint32_t triangles = scene_.floor.desc.triangleCount;

  auto patch8 = [](size_t at, uint8_t v) { buffer_[at] = v; };
  auto patch16 = [](size_t at, uint16_t v) { std::memcpy(buffer_ + at, &v, 2); };
  auto patch32 = [](size_t at, uint32_t v) { std::memcpy(buffer_ + at, &v, 4); };
  const uint32_t nan = 0x7FC00000u;
  const struct {
    const char* name;
    std::function<void()> damage;
    std::string text;
  } cases[] = {
      {"contact count past the limit", [&] { patch32(m.contacts, PHYS_ARCHIVE_MAX_CONTACTS + 1); },
       "Invalid physics contact count (65537) for world 35. Max: 65536.  Savegame is invalid."},
      {"two manifolds on a convex pair", [&] { patch8(m.headers[convex] + 12, 2); },
       "Invalid physics contact manifold count (2) for world 35. Max: 1."},
      {"four manifolds on a mesh pair", [&] { patch8(m.headers[mesh] + 12, 4); },
       "Invalid physics contact manifold count (4) for world 35. Max: 3."},
      {"a manifold without points", [&] { patch32(m.manifolds[convex][0] + 52, 0); }, "manifold point count (0)"},
      {"five points", [&] { patch32(m.manifolds[convex][0] + 52, 5); }, "manifold point count (5) for world 35. Max: 4."},
      {"a negative point count", [&] { patch32(m.manifolds[mesh][0] + 52, 0x80000000u); },
       "manifold point count (-2147483648)"},
      {"a body slot of no body", [&] { patch16(m.headers[convex] + 2, 1500); }, "Invalid physics fixture (body 1500, fixture"},
      {"a fixture past the body's chain", [&] { patch8(m.headers[convex] + 14, 9); }, ", fixture 9) for world 35."},
      {"a queued fixture past its chain", [&] {
         // Overwrites the start of the move list, so it works even if the list is empty and its
         // end mark stands here.
         patch16(m.moveList, 1);
         patch8(m.moveList + 2, 40);
       },
       "Invalid physics fixture (body 1, fixture 40)"},
      {"a pair saved the other way round", [&] {
         // Both slots are copied from good, since reading the buffer for the second copy would
         // find the first one's result.
         std::memcpy(buffer_ + m.headers[single], &good[m.headers[single] + 2], 2);
         std::memcpy(buffer_ + m.headers[single] + 2, &good[m.headers[single]], 2);
         std::swap(buffer_[m.headers[single] + 13], buffer_[m.headers[single] + 14]);
       },
       "contact fixture pair"},
      {"a pair of one fixture", [&] {
         std::memcpy(buffer_ + m.headers[convex], &good[m.headers[convex] + 2], 2);
         // Side A now carries the name of side B, body and place, so both sides are the same
         // fixture.
         buffer_[m.headers[convex] + 13] = good[m.headers[convex] + 14];
       },
       "contact fixture pair"},
      {"more triangles than the mesh", [&] { patch32(m.meshRecords[mesh] + 24, triangles + 1); },
       "mesh contact triangle count"},
      {"a triangle past the mesh", [&] { patch32(m.meshRecords[mesh] + 32, triangles); }, "mesh contact triangle ("},
      {"a box that is not finite", [&] { patch32(at + 12, nan); }, "fixture box"},
      {"an inverted box", [&] { patch32(at + 24, 0xC7C35000u); }, "fixture box"},  // max x = -100000
      {"a normal that is not finite", [&] { patch32(m.manifolds[convex][0], nan); }, "contact manifold"},
      {"a point that is not finite", [&] { patch32(m.manifolds[convex][0] + 64 + 20, nan); }, "contact manifold"},
      {"a link count not the contacts'", [&] { patch32(m.links, n - 1); }, "contact link count"},
      {"a slot list out of order", [&] {
         // The first slot becomes equal to the second, and a list that must strictly rise refuses
         // the repeat.
         patch16(m.links + 4, u16(m.links + 6));
       },
       "contact slot list"},
      {"a link to a slot not listed", [&] { patch32(headAt, 0xFFFF0u * 2); }, "Invalid physics contact link for"},
      {"a list through another fixture's edge", [&] { patch32(headAt, headKey ^ 1); },
       "Invalid physics contact links for"},
      {"a list that loops", [&] { patch32(headLinks + 4, headKey); }, "Invalid physics contact links for"},
      {"a list that drops its contacts", [&] { patch32(headAt, PHYS_ARCHIVE_NO_LINK); },
       "Invalid physics contact links for"},
      {"world values that are not finite", [&] { patch32(m.end - 16, nan); }, "world step values"},
      {"cut short", [&] { written_ = m.links + 6; }, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::memcpy(buffer_, good.data(), good.size());
    written_ = good.size();
    c.damage();
    MemFile file;
    Q7_EXPECT_COM_ERROR(scene_.Load(&file, buffer_, written_), ERR_DROP, c.text.c_str());
    // The error leaves before the segment is closed, so the test closes it.
    MemFile_BeginSegmentRead(&file, -1);
    // What the error left behind still steps.
    PhysArchiveScene::Step(2);
  }
  // The undamaged block still loads, with every saved contact.
  std::memcpy(buffer_, good.data(), good.size());
  written_ = good.size();
  Load();
  EXPECT_EQ(static_cast<uint32_t>(World()->contacts.count), n);
}

TEST_F(PhysArchiveContactsTest, AContactWithAnUnnamedFixtureIsMadeAgainByThePairSearch) {
  scene_.Drop(6);
  PhysArchiveScene::Step(45);
  Save();
  size_t fixtures = 0;
  const size_t at = ContactsBlockAt(&fixtures);
  size_t o = at + fixtures * PHYS_ARCHIVE_FIXTURE_SIZE;
  while (buffer_[o] != 0xFF || buffer_[o + 1] != 0xFF) o += 3;
  // The first saved contact loses the name of its fixture B.
  const uint8_t* h = buffer_ + o + 2 + 4;
  const std::string a = std::to_string(h[0] | h[1] << 8) + "." + std::to_string(h[13]);
  const std::string b = std::to_string(h[2] | h[3] << 8) + "." + std::to_string(h[14]);
  buffer_[o + 2 + 4 + 14] = PHYS_ARCHIVE_NO_FIXTURE;
  auto paired = [&] {
    for (const std::string& line : ContactLists()) {
      // A prefix test; the colon keeps 1.1 from matching 1.10, as the space and slash do for the
      // other name.
      if (line.rfind(a + ":", 0) == 0) return line.find(" " + b + "/") != std::string::npos;
    }
    return false;
  };
  Load();
  // The contact is dropped without an error, unlike the bad names in the test above.
  EXPECT_FALSE(paired());
  PhysArchiveScene::Step(1);
  EXPECT_TRUE(paired());
}

// A save that runs out of room raises its error with the world lock given back: another thread
// can still take it.
TEST_F(PhysArchiveContactsTest, ASaveThatRunsOutOfRoomLeavesTheWorldUnlocked) {
  scene_.Drop(6);
  PhysArchiveScene::Step(20);
  for (auto save : {Phys_SaveWorld, Phys_SaveWorldContacts}) {
    MemFile file;
    // 300 bytes are too few for either save, which makes both raise the error.
    MemFile_InitForWriting(&file, 300, buffer_, true, false);
    MemFile_StartSegment(&file, 1, MEMFILE_CODING_RAW);
    Q7_EXPECT_COM_ERROR(save(&file), ERR_DROP, "");
    Com_ReleaseCompressionLockForError();
    bool taken = false;
    // A critical section lets the thread that owns it enter again, so a try from this thread would
    // succeed even with the lock still held.
    std::thread other([&] {
      taken = Sys_TryEnterCriticalSection(CRITSECT_PHYSICS_WORLD + kServer);
      // It has to be left by the thread that entered it.
      if (taken) Sys_LeaveCriticalSection(CRITSECT_PHYSICS_WORLD + kServer);
    });
    // taken is written by the other thread, so it is read after the join.
    other.join();
    EXPECT_TRUE(taken);
  }
}

}  // namespace
