// The glass across a renderer restart: live shapes packed from slot 0 with their words, bodies
// made again in the client physics world, hinges dropped, and files the restore refuses.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cgame/cg_test_process.h"
#include "cgame/glass/cg_glass.h"
#include "cgame/glass/cg_glass_local.h"
#include "core/memory/mem_file.h"
#include "physics/kestrel/wq_world.h"
#include "physics/phys_body.h"
#include "physics/phys_joint.h"
#include "physics/phys_world.h"
#include "support/glass_system_builder.h"

namespace {

// World index shared by the hinge test's hand-made body and its check of the restored one; the
// check holds only if the restore makes bodies in this same world.
constexpr int kGlassWorld = 1;

// Save and Restore run the same Glass_ArchiveState, and the mode the MemFile was opened in decides
// the direction. Restore reads what the last Save or Write left in buffer_, so one of them has to
// come first.
class GlassArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    q7test::CgFreshPhysics();
    Phys_CreateClientWorlds();
    buffer_.assign(1 << 20, 0);
  }
  // The glass code is detached from its system before the physics worlds go and before the builder
  // that made the system is destroyed with the fixture.
  void TearDown() override {
    Glass_SetSystem(nullptr);
    Phys_DestroyClientWorlds();
  }
  // The def is added even for zero panes. It keeps the address of preset_, which is why the preset
  // is a member and not a local. Glass_Init takes no argument and works on the system set just
  // before it. With one pane, the pane holds slot 0 and the first added piece gets slot 1.
  GlassSystem* Start(int panes) {
    preset_.name = "glass";
    preset_.mass = 1.0f;
    b_.AddDef().physPreset = &preset_;
    for (int i = 0; i < panes; i++) {
      const float origin[3] = {0, 0, 100.0f + 10.0f * i};
      b_.AddPane(GlassSystemBuilder::Rectangle(32 * 16, 32 * 8), origin);
    }
    GlassSystem* s = b_.Build();
    Glass_SetSystem(s);
    Glass_Init();
    return s;
  }
  // A piece of three words marked by its slot.
  uint16_t AddPiece(GlassSystem* s) {
    // Pose, area and outline all depend on the slot, so a restore that mixed up two pieces would
    // show: slot 3 gets x = 150, area 103 and r = 128. The pose starts as a copy of slot 0's, so
    // only x differs between pieces.
    const uint16_t slot = Glass_AllocShape(s, 3, 0, 0, 0);
    s->poses[slot] = s->poses[0];
    s->poses[slot].origin[0] = 50.0f * slot;
    GlassShape& shape = s->shapes[slot];
    shape.pane = 0;
    shape.flags = GLASS_SHAPE_PIECE;
    shape.area = 100.0f + slot;
    const int32_t r = 32 * (slot + 1);
    const uint32_t words[3] = {Glass_RawWord(0, r), Glass_RawWord(r, -r), Glass_RawWord(-r, -r)};
    std::memcpy(s->vertexWords + shape.vertexOffset, words, sizeof(words));
    s->motions[slot].time = GLASS_NO_TIME;
    return slot;
  }
  void Save() {
    MemFile file;
    MemFile_InitForWriting(&file, buffer_.size(), buffer_.data(), true, false);
    Glass_ArchiveState(&file);
    // Closing the segment comes before size and position are read, so both count whatever closing
    // it adds.
    MemFile_StartSegment(&file, -1, 0);
    // A failed assertion returns from Save only, not from the calling test, and leaves written_
    // and position_ at their earlier values.
    ASSERT_FALSE(file.failed);
    written_ = file.size;
    position_ = file.position;
  }
  void Restore() {
    MemFile file;
    MemFile_InitForReading(&file, written_, buffer_.data(), false);
    MemFile_BeginSegmentRead(&file, 0);
    Glass_ArchiveState(&file);
    MemFile_BeginSegmentRead(&file, -1);
  }
  // A file written by hand: the markers, then the given bytes.
  void Write(const char* markers, const std::vector<uint8_t>& rest) {
    // Opens and closes the file exactly as Save does, so the position it ends on can be compared
    // with Save's. Only the two marker characters are written, without the terminating null.
    MemFile file;
    MemFile_InitForWriting(&file, buffer_.size(), buffer_.data(), true, false);
    MemFile_WriteData(&file, 2, markers);
    if (!rest.empty()) MemFile_WriteData(&file, rest.size(), rest.data());
    MemFile_StartSegment(&file, -1, 0);
    written_ = file.size;
    position_ = file.position;
  }
  // Copies the value's bytes as they lie in memory, so the type of the argument sets the width in
  // the file: uint32_t{1} adds four bytes, uint64_t{0} eight.
  template <typename T>
  static void Append(std::vector<uint8_t>* out, const T& value) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
    out->insert(out->end(), p, p + sizeof(T));
  }

  PhysPreset preset_{};
  GlassSystemBuilder b_{64, 4096};
  std::vector<uint8_t> buffer_;
  uint64_t written_ = 0;
  uint64_t position_ = 0;
};

TEST_F(GlassArchiveTest, AMapWithoutPanesWritesOnlyTheTwoMarkers) {
  Start(0);
  Save();
  const uint64_t saved = position_;
  Write("gg", {});
  EXPECT_EQ(saved, position_);
  Restore();  // and reads them back without complaint
}

TEST_F(GlassArchiveTest, LiveSlotsComeBackPackedFromSlotZeroWithTheirWords) {
  GlassSystem* s = Start(1);
  for (int i = 1; i <= 12; i++) AddPiece(s);
  // Thirteen slots are live, the pane and twelve pieces; freeing ten leaves 3, 7 and 12, which
  // have to return as 0, 1 and 2 in that order.
  for (uint32_t slot : {0u, 1u, 2u, 4u, 5u, 6u, 8u, 9u, 10u, 11u}) Glass_FreeShape(s, slot);
  struct Kept {
    GlassPose pose;
    GlassShape shape;
    std::vector<uint32_t> words;
  };
  std::vector<Kept> kept;
  Save();  // compacts first
  // The copies are taken after Save because compacting may change vertexOffset, and the shapes are
  // later compared byte for byte, offset included. The slots themselves have not moved yet.
  for (uint32_t slot : {3u, 7u, 12u}) {
    const GlassShape& shape = s->shapes[slot];
    kept.push_back({s->poses[slot], shape,
                    {s->vertexWords + shape.vertexOffset, s->vertexWords + shape.vertexOffset + 3}});
  }
  // The pool changes before the restore: the archive's shapes replace whatever is there.
  Glass_ResetShapes(s);
  AddPiece(s);
  Restore();
  EXPECT_EQ(s->liveCount, 3u);
  EXPECT_EQ(s->freeHead, 3u);
  for (uint32_t i = 0; i < 3; i++) {
    ASSERT_TRUE(Glass_IsLive(s, i));
    EXPECT_EQ(std::memcmp(&s->poses[i], &kept[i].pose, sizeof(GlassPose)), 0) << i;
    EXPECT_EQ(std::memcmp(&s->shapes[i], &kept[i].shape, sizeof(GlassShape)), 0) << i;
    const uint32_t* words = s->vertexWords + s->shapes[i].vertexOffset;
    EXPECT_EQ(std::vector<uint32_t>(words, words + 3), kept[i].words) << i;
    // The thickness is not among the values stored for a shape, so the restore has to fill it in
    // again from the def.
    EXPECT_EQ(s->slotThickness[i], s->defs[0].thickness);
  }
  for (uint32_t slot = 3; slot < s->capacity; slot++) EXPECT_FALSE(Glass_IsLive(s, slot));
  // The free list runs on from slot 3 to the end.
  for (uint32_t n = 3; n < s->capacity; n++) EXPECT_EQ(Glass_AllocShape(s, 1, 0, 0, 0), n);
  EXPECT_EQ(Glass_AllocShape(s, 1, 0, 0, 0), GLASS_NO_SLOT);
}

TEST_F(GlassArchiveTest, AHingedPieceComesBackAsAPlainBodyWhereItWas) {
  GlassSystem* s = Start(1);
  const uint16_t slot = AddPiece(s);
  GlassMotion& m = s->motions[slot];
  // A time other than GLASS_NO_TIME shows that the restore keeps it even though the hinge is
  // dropped.
  m.time = 4321;  // its release time
  const float still[3] = {0, 0, 0};
  m.body = Phys_ObjCreate(kGlassWorld, s->poses[slot].origin, s->poses[slot].quat, still, &preset_, 0);
  ASSERT_FALSE(Phys_IsNullBody(m.body));
  const float axis[3] = {1, 0, 0};
  m.hinge = Phys_JointCreateRevolute(kGlassWorld, m.body, wqBodyHandle{}, s->poses[slot].origin, axis, 0.0f, 50.0f,
                                     -0.785f, 0.785f);
  Save();
  const uint16_t lib = Phys_GetLibraryWorld(kGlassWorld);
  const int32_t bodiesBefore = wqWorld_GetBodyCount(lib);
  Restore();
  const GlassMotion& back = s->motions[1];
  // The OR is zero only when all three fields of the handle are zero.
  EXPECT_EQ(back.hinge.index | back.hinge.generation | back.hinge.world, 0);
  ASSERT_FALSE(Phys_IsNullBody(back.body));
  EXPECT_EQ(back.time, 4321);
  // The old body went with the cleared pool; one new body stands in its place.
  EXPECT_EQ(wqWorld_GetBodyCount(lib), bodiesBefore);
  float p[3];
  Phys_ObjGetPosition(kGlassWorld, back.body, p);
  EXPECT_EQ(p[0], s->poses[1].origin[0]);
  EXPECT_EQ(p[2], s->poses[1].origin[2]);
}

TEST_F(GlassArchiveTest, ABodyThatCannotBeMadeAgainLeavesThePieceFallingFromTimeZero) {
  GlassSystem* s = Start(1);
  const uint32_t vertexUsed = s->vertexUsed;
  // The layout by hand: the count of words used, the words, the count of shapes, then pose, shape
  // and motion for each shape. A motion with a body is followed by that body's state.
  std::vector<uint8_t> rest;
  Append(&rest, vertexUsed);
  for (uint32_t i = 0; i < vertexUsed; i++) Append(&rest, s->vertexWords[i]);
  Append(&rest, uint32_t{1});
  GlassMotion motion = s->motions[0];
  // Set to GLASS_NO_TIME so that the 0 expected at the end can only come from the restore.
  motion.time = GLASS_NO_TIME;
  // This handle only has to be non-null, so that the restore goes on to read a body state and
  // tries to make the body.
  motion.body = wqBodyHandle{5, 1, 1};
  Append(&rest, s->poses[0]);
  Append(&rest, s->shapes[0]);
  Append(&rest, motion);
  PhysBodyState broken{};
  broken.type = 99;
  Append(&rest, broken);
  Write("gg", rest);
  Restore();
  ASSERT_TRUE(Glass_IsLive(s, 0));
  EXPECT_TRUE(Phys_IsNullBody(s->motions[0].body));
  EXPECT_EQ(s->motions[0].time, 0);
}

using GlassArchiveDeathTest = GlassArchiveTest;

TEST_F(GlassArchiveDeathTest, AWrongMarkerOrAShapeOutsideThePoolIsFatal) {
  // In this style the child process runs the test again from its start up to the statement under
  // test, so Start and Write are repeated there, and the parent's pool is never touched by the
  // failing Restore.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  GlassSystem* s = Start(1);
  // One case for each marker being wrong, and one for the wrong letter case.
  for (const char* markers : {"gx", "xg", "GG"}) {
    Write(markers, {});
    EXPECT_EXIT(Restore(), ::testing::ExitedWithCode(255), "GAME_ERR_SAVEGAME_BAD") << markers;
  }
  // Words past the vertex capacity, more shapes than slots, a shape past the saved words.
  std::vector<uint8_t> tooManyWords;
  // One past the capacity is the smallest count to be refused. No words follow it, so the count
  // has to be checked before they are read.
  Append(&tooManyWords, s->vertexCapacity + 1);
  std::vector<uint8_t> tooManyShapes;
  Append(&tooManyShapes, uint32_t{0});
  Append(&tooManyShapes, s->capacity + 1);
  std::vector<uint8_t> wordsPastTheEnd;
  // Two words are announced and the eight zero bytes supply them; the one shape then claims four.
  Append(&wordsPastTheEnd, uint32_t{2});
  Append(&wordsPastTheEnd, uint64_t{0});
  Append(&wordsPastTheEnd, uint32_t{1});
  Append(&wordsPastTheEnd, s->poses[0]);
  Append(&wordsPastTheEnd, s->shapes[0]);  // four outline words
  Append(&wordsPastTheEnd, s->motions[0]);
  for (const auto* rest : {&tooManyWords, &tooManyShapes, &wordsPastTheEnd}) {
    Write("gg", *rest);
    EXPECT_EXIT(Restore(), ::testing::ExitedWithCode(255), "GAME_ERR_SAVEGAME_BAD");
  }
}

}  // namespace
