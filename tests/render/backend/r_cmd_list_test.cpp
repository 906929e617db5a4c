/*
 * Checks the writers that append packed render commands to a fixed-size list, and the reader that
 * walks them. Each writer returns its command, or null when it refuses, and a refusal must leave
 * the list unchanged. Data commands stop at a limit below the capacity, while control commands are
 * counted apart and may use the reserve. The fixture creates the lists anew for each test, but the
 * published video configuration, the current UI 3D window and the warning counts live outside
 * them, so tests restore those or compare differences.
 */
#include "render/backend/r_cmd_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "render/backend/r_device.h"
#include "render/backend/r_ui3d.h"
#include "render/backend/r_window.h"
#include "render/frontend/r_warnings.h"
#include "render/resources/r_font.h"
#include "render/resources/r_material.h"
#include "render/resources/r_material_types.h"

namespace {

// Commands are packed to 4 bytes: their pointers are read by value, never bound by reference.
template <typename T>
T Copy(T value) {
  // EXPECT_EQ takes its arguments by reference, and an 8-byte pointer in a command may lie at an
  // address that is only 4-byte aligned. The returned copy is an aligned temporary.
  return value;
}

// The most bytes data commands may take together; the rest of the capacity is kept for control
// commands.
constexpr uint32_t kDataLimit = GFX_CMD_LIST_CAPACITY - GFX_CMD_CONTROL_RESERVE;

// Gives each test fresh lists and helpers that measure the data budget apart from the control
// bytes.
class CmdListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    R_InitCommandLists();
    // -1 means no window is open, so commands get tag 0 unless a test opens one.
    R_SetCurrentUI3DWindowForTest(-1);
    // Fetched after the initialisation, which sets up the list this points to.
    list = R_GetCurrentCommandList();
  }
  void TearDown() override { R_ShutdownCommandLists(); }

  // `used` covers both kinds of command, so the control bytes are taken off to get the data share.
  uint64_t DataUsed() const { return list->used - list->controlBytes; }

  // Fills the data budget with 56-byte pictures while more than `leave` bytes would remain;
  // returns the data bytes still free.
  uint32_t FillWithPics(uint32_t leave) {
    while (kDataLimit - DataUsed() >= 56 + leave) EXPECT_NE(R_AddCmdDrawPic(0, 0, 1, 1, 0, 0, 1, 1, nullptr, nullptr), nullptr);
    return static_cast<uint32_t>(kDataLimit - DataUsed());
  }

  // Copies the whole capacity and not just the used part, so a stray write past `used` shows up as
  // well.
  std::vector<uint8_t> Snapshot() const { return std::vector<uint8_t>(list->base, list->base + GFX_CMD_LIST_CAPACITY); }

  GfxCmdList* list = nullptr;
  // Its height of 24 is what writers without a height argument use.
  FontHandle font{"fonts/test", 24, nullptr};
};

TEST_F(CmdListTest, TwoListsOfTheFixedCapacity) {
  EXPECT_EQ(GFX_CMD_LIST_CAPACITY, 0x30000u);
  ASSERT_NE(R_GetCommandList(0)->base, nullptr);
  ASSERT_NE(R_GetCommandList(1)->base, nullptr);
  EXPECT_NE(R_GetCommandList(0)->base, R_GetCommandList(1)->base);
  // The whole capacity is writable memory of each list.
  memset(R_GetCommandList(1)->base, 0xAB, GFX_CMD_LIST_CAPACITY);
}

// A full data budget refuses the next picture but leaves the reserve open, so a list can still be
// closed with its end marker.
TEST_F(CmdListTest, DataCommandsStopAtTheReserveWhileControlCommandsStillFit) {
  uint32_t rest = FillWithPics(0);
  EXPECT_LT(rest, 56u);
  EXPECT_EQ(list->controlBytes, 0u);
  EXPECT_EQ(R_AddCmdDrawPic(0, 0, 1, 1, 0, 0, 1, 1, nullptr, nullptr), nullptr);
  // The refused write leaves no last command behind.
  EXPECT_EQ(list->lastCommand, nullptr);
  EXPECT_NE(R_AddCmdClearScissor(), nullptr);
  R_AddCmdEndOfList();
  // 4 bytes for the clear scissor and 4 for the end of the list.
  EXPECT_EQ(list->controlBytes, 8u);
  EXPECT_EQ(reinterpret_cast<GfxCmdHeader*>(list->base + list->used - 4)->id, RC_END_OF_LIST);
}

TEST_F(CmdListTest, ControlBytesRaiseTheDataBudget) {
  // Control commands written first do not eat into the data commands' share.
  for (int i = 0; i < 10; i++) ASSERT_NE(R_AddCmdSetScissor(0, 0, 8, 8), nullptr);
  uint32_t rest = FillWithPics(0);
  EXPECT_LT(rest, 56u);
  // Ten scissors of 12 bytes are the 120 control bytes, which come on top of the data limit.
  EXPECT_EQ(list->used, kDataLimit + 120 - rest);
}

// Tests the boundary itself: a command as large as the space left must fit, and the next one must
// not.
TEST_F(CmdListTest, DataCommandExactlyFillingTheLimitIsAccepted) {
  uint32_t rest = FillWithPics(0);
  // Projection commands are the smallest data commands used here, at 8 bytes, so they close the
  // gap that 56-byte pictures leave.
  while (rest > 8) {
    ASSERT_NE(R_AddCmdSetProjectionMode(0), nullptr);
    rest -= 8;
  }
  ASSERT_EQ(rest, 8u);
  EXPECT_NE(R_AddCmdSetProjectionMode(1), nullptr) << "size equal to the space left fits";
  EXPECT_EQ(DataUsed(), kDataLimit);
  EXPECT_EQ(R_AddCmdSetProjectionMode(0), nullptr);
  // The control command still fits, as the exhausted data limit does not bind it.
  EXPECT_NE(R_AddCmdClearScissor(), nullptr);
}

// The writers run inside the table's initialiser, which is evaluated from top to bottom, so the
// commands lie in the list in table order. A new row must therefore stand where its command is
// written.
TEST_F(CmdListTest, HeaderSizeIdAndTagOfEveryWriter) {
  const float color[4] = {1, 0.5f, 0, 1};
  const float xy[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const float corners[4][4] = {};
  // 33 words are 132 bytes, which with the 4-byte header make the 136 of the first row.
  const uint32_t block[33] = {};
  GfxTexFrame frame = {};
  struct Case {
    const char* name;
    void* cmd;
    uint16_t size;
    uint8_t id;
  };
  const Case cases[] = {
      {"code constant block", R_AddCmdSetCodeConstantBlock(block), 136, 2},
      {"frame copy", R_AddCmdFrameCopy(1), 8, 3},
      {"frame copy rect", R_AddCmdFrameCopyRect(0, 0, 1, 1, 0), 24, 4},
      {"clear screen", R_AddCmdClearScreen(3, color, 1.0f, 0), 28, 5},
      {"scissor", R_AddCmdSetScissor(1, 2, 3, 4), 12, 7},
      {"clear scissor", R_AddCmdClearScissor(), 4, 8},
      {"pic", R_AddCmdDrawPic(0, 0, 1, 1, 0, 0, 1, 1, color, nullptr), 56, 9},
      {"pic alt", R_AddCmdDrawPicAlt(0, 0, 1, 1, 0, 0, 1, 1, color, nullptr), 56, 10},
      {"rotated pic", R_AddCmdDrawRotatedPic(0, 0, 1, 1, 0, 0, 1, 1, 30, color, nullptr), 56, 11},
      {"rotated pic ex", R_AddCmdDrawRotatedPicEx(0, 0, 1, 1, &frame, 30, color, nullptr), 72, 12},
      {"quad", R_AddCmdDrawQuad(xy, color, nullptr), 56, 14},
      {"quad ex", R_AddCmdDrawQuadEx(xy, 0, 0, 1, 1, color, nullptr), 72, 15},
      {"textured quad", R_AddCmdDrawTexturedQuad(corners, 0, 0, 1, 1, color, nullptr), 104, 16},
      {"textured quad rotated", R_AddCmdDrawTexturedQuadRotated(corners, &frame, 5, color, nullptr), 120, 17},
      {"frame copy fade", R_AddCmdDrawFrameCopyFade(100, 0, 0, 1, 1, 0), 28, 21},
      {"frame copy blend", R_AddCmdDrawFrameCopyBlend(0.5f, 0.5f, 0, 0, 1, 1), 32, 22},
      {"verts", R_AddCmdDrawVerts2DDefault(2, 4, std::vector<uint8_t>(64).data()), 72, 24},
      {"code constant", R_AddCmdSetCodeConstant(3, 1, 2, 3, 4), 24, 26},
      {"projection", R_AddCmdSetProjectionMode(2), 8, 27},
  };
  uint64_t offset = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.cmd, nullptr);
    auto* h = static_cast<GfxCmdHeader*>(c.cmd);
    // Commands follow each other without gaps: the second starts at 136, the third at 144.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(h) - list->base, static_cast<ptrdiff_t>(offset));
    EXPECT_EQ(h->size, c.size);
    EXPECT_EQ(h->id, c.id);
    EXPECT_EQ(h->tag, 0);
    offset += c.size;
  }
  EXPECT_EQ(list->used, offset);
  // Only the first six rows are control commands. The rest count as data, even the single code
  // constant and the projection mode.
  EXPECT_EQ(list->controlBytes, 136u + 8 + 24 + 28 + 12 + 4);
}

// Reads the fields at raw byte offsets, so a change of layout fails here even if writer and struct
// still agree.
TEST_F(CmdListTest, PayloadsLieWhereTheReaderLooks) {
  const float color[4] = {1.0f, 0.5f, 0.0f, -1.0f};
  Material own{};
  own.info.name = "own";
  auto* pic = R_AddCmdDrawPic(10, 20, 30, 40, 0.25f, 0.5f, 0.75f, 1, color, &own);
  ASSERT_NE(pic, nullptr);
  const uint8_t* p = reinterpret_cast<const uint8_t*>(pic);
  const Material* m;
  // Copied bytewise, since the packed command does not promise the alignment a pointer needs.
  memcpy(&m, p + 8, 8);
  EXPECT_EQ(m, &own);
  float f[8];
  // Eight floats fill bytes 16 to 47: position and size, then the texture coordinates. The colour
  // follows at 48.
  memcpy(f, p + 16, sizeof(f));
  EXPECT_EQ(f[0], 10);
  EXPECT_EQ(f[3], 40);
  EXPECT_EQ(f[4], 0.25f);
  EXPECT_EQ(f[7], 1);
  // floor(c * 255 + 0.5) clamped: 255, 128, 0, 0.
  EXPECT_EQ(p[48], 255);
  EXPECT_EQ(p[49], 128);
  EXPECT_EQ(p[50], 0);
  EXPECT_EQ(p[51], 0);

  auto* scissor = R_AddCmdSetScissor(0x12345, -3, 640, 0x10000 + 480);
  ASSERT_NE(scissor, nullptr);
  // Scissor values are cut to their low 16 bits: 0x12345 becomes 0x2345 and 0x10000 + 480 becomes
  // 480, while -3 keeps its sign.
  EXPECT_EQ(scissor->x, 0x2345);
  EXPECT_EQ(scissor->y, -3);
  EXPECT_EQ(scissor->w, 640);
  EXPECT_EQ(scissor->h, 480);

  const float xy[4][2] = {};
  auto* white = R_AddCmdDrawQuad(xy, nullptr, nullptr);
  ASSERT_NE(white, nullptr);
  EXPECT_EQ(memcmp(white->color, "\xFF\xFF\xFF\xFF", 4), 0) << "no colour is opaque white";
  EXPECT_EQ(Copy(white->material), R_GetDefaultMaterial()) << "no material is the default one";
}

// A material with a fog technique, or one flagged as not drawable, is swapped for the default
// material when the command is written.
TEST_F(CmdListTest, PicturesReplaceMaterialsThatCannotDrawIn2D) {
  // Only a non-null pointer is wanted here. No technique lies behind it, so it must not be
  // followed.
  MaterialTechnique* dummy = reinterpret_cast<MaterialTechnique*>(&font);
  TechSet fogSet{};
  fogSet.techniques[MATERIAL_TECHNIQUE_FOG_B] = dummy;
  TechSet plainSet{};
  plainSet.techniques[3] = dummy;
  Material fog{}, barred{}, plain{};
  fog.techniqueSet = &fogSet;
  plain.techniqueSet = &plainSet;
  // Shares the technique set of the plain material, so the flag alone causes the replacement.
  barred.techniqueSet = &plainSet;
  barred.info.flags2D = MATERIAL_2D_FLAG_NOT_DRAWABLE;
  struct Case {
    const Material* given;
    const Material* stored;
  } cases[] = {{&fog, R_GetDefaultMaterial()}, {&barred, R_GetDefaultMaterial()}, {&plain, &plain}};
  for (const Case& c : cases) {
    EXPECT_EQ(Copy(R_AddCmdDrawPic(0, 0, 1, 1, 0, 0, 1, 1, nullptr, c.given)->material), c.stored);
    EXPECT_EQ(Copy(R_AddCmdDrawPicAlt(0, 0, 1, 1, 0, 0, 1, 1, nullptr, c.given)->material), c.stored);
  }
  // Only the two picture writers choose: a rotated picture keeps what it was given.
  EXPECT_EQ(Copy(R_AddCmdDrawRotatedPic(0, 0, 1, 1, 0, 0, 1, 1, 0, nullptr, &fog)->material), &fog);
}

// Whole turns are removed and negative angles brought up: -370 becomes 350, 720.5 becomes 0.5.
TEST_F(CmdListTest, AnglesAreNormalisedIntoAFullTurn) {
  struct Case {
    float in, out;
  } cases[] = {{370, 10}, {-10, 350}, {0, 0}, {360, 0}, {720.5f, 0.5f}, {-370, 350}, {90, 90}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    float stored = R_AddCmdDrawRotatedPic(0, 0, 1, 1, 0, 0, 1, 1, c.in, nullptr, nullptr)->angle;
    EXPECT_NEAR(stored, c.out, 1e-3f);
    EXPECT_GE(stored, 0.0f);
    // The upper end is excluded, so 360 itself has to be stored as 0.
    EXPECT_LT(stored, 360.0f);
  }
}

// A batch that directly follows one of the same primitive kind and vertex mode is appended to it,
// and the writer returns the earlier command with its count and size raised.
TEST_F(CmdListTest, VertexBatchesOfOneKindJoinUntilAnotherCommandComesBetween) {
  std::vector<uint8_t> a(32 * 3), b(32 * 2);
  for (size_t i = 0; i < a.size(); i++) a[i] = static_cast<uint8_t>(i);
  // Values from 200 up do not occur in the first batch, which holds 0 to 95, so misplaced vertices
  // are noticed.
  for (size_t i = 0; i < b.size(); i++) b[i] = static_cast<uint8_t>(200 + i % 50);
  auto* first = R_AddCmdDrawVerts2DDefault(3, 4, a.data());
  auto* joined = R_AddCmdDrawVerts2DDefault(2, 4, b.data());
  ASSERT_EQ(joined, first);
  EXPECT_EQ(first->count, 5);
  // Five vertices of 32 bytes after an 8-byte start give 168.
  EXPECT_EQ(first->header.size, 8 + 32 * 5);
  EXPECT_EQ(memcmp(first + 1, a.data(), a.size()), 0);
  EXPECT_EQ(memcmp(reinterpret_cast<uint8_t*>(first + 1) + a.size(), b.data(), b.size()), 0);
  EXPECT_EQ(list->used, 8u + 32 * 5);

  EXPECT_NE(R_AddCmdDrawVerts2DDefault(1, 5, a.data()), first) << "another primitive kind starts anew";
  // The batch before and the one after are both of kind 5, so only this scissor can keep them
  // apart.
  R_AddCmdSetScissor(0, 0, 1, 1);
  auto* apart = R_AddCmdDrawVerts2DDefault(1, 5, a.data());
  ASSERT_NE(apart, nullptr);
  EXPECT_EQ(apart->count, 1);
  // The command before it is also of kind 5, which leaves the vertex mode as the only difference.
  EXPECT_EQ(R_AddCmdDrawVerts2D(1, 5, 3, a.data())->count, 1) << "another vertex mode starts anew";
}

// The size field holds at most 65535. 2047 vertices need 8 + 65504 = 65512 bytes, but 2048 need
// 65544, which would be cut to 8. The same happens to -2048.
TEST_F(CmdListTest, VertexCountsThe16BitFieldsCannotHoldWriteNothing) {
  // Holds fewer than the 5000 vertices one case asks for, so that count has to be refused before
  // any vertex is read.
  std::vector<uint8_t> verts(32 * 2100);
  for (int count : {2048, 5000, -1, -2048}) {
    SCOPED_TRACE(count);
    EXPECT_EQ(R_AddCmdDrawVerts2DDefault(count, 4, verts.data()), nullptr);
    EXPECT_EQ(list->used, 0u);
  }
  auto* most = R_AddCmdDrawVerts2DDefault(2047, 4, verts.data());
  ASSERT_NE(most, nullptr);
  EXPECT_EQ(most->header.size, 8 + 32 * 2047);
  // A batch that would pass the size field is not extended: the next one stands alone.
  auto* next = R_AddCmdDrawVerts2DDefault(1, 4, verts.data());
  // Joined, the two would make 2048 vertices, one more than the size field can describe.
  ASSERT_NE(next, nullptr);
  EXPECT_NE(next, most);
  EXPECT_EQ(most->count, 2047);
}

// Extending a batch must be all or nothing. The list is filled until a batch of two vertices, 72
// bytes, still fits but 64 more vertices, 2048 bytes, do not.
TEST_F(CmdListTest, AFailedExtensionKeepsTheEarlierBatch) {
  while (kDataLimit - list->used >= 56 + 8 + 32 * 4) R_AddCmdDrawPic(0, 0, 1, 1, 0, 0, 1, 1, nullptr, nullptr);
  std::vector<uint8_t> verts(32 * 64, 9);
  auto* batch = R_AddCmdDrawVerts2DDefault(2, 4, verts.data());
  ASSERT_NE(batch, nullptr);
  uint64_t used = list->used;
  // Taken after the first batch, so the comparison covers its header, its vertices and the free
  // bytes behind it.
  std::vector<uint8_t> before = Snapshot();
  EXPECT_EQ(R_AddCmdDrawVerts2DDefault(64, 4, verts.data()), nullptr);
  EXPECT_EQ(list->used, used) << "the earlier batch still counts";
  EXPECT_EQ(Snapshot(), before) << "its header and vertices are as they were";
  EXPECT_EQ(batch->count, 2);
  // The next command follows the kept batch instead of overwriting it.
  auto* after = R_AddCmdSetScissor(0, 0, 1, 1);
  ASSERT_NE(after, nullptr);
  // The kept batch still has its old size, so the next command starts 72 bytes after it.
  EXPECT_EQ(reinterpret_cast<uint8_t*>(after), reinterpret_cast<uint8_t*>(batch) + batch->header.size);
}

// A late writer marks the command it has just written. When nothing was written there is nothing
// to mark, and the command before must keep its tag.
TEST_F(CmdListTest, ALateClearScissorIntoAFullListChangesNothing) {
  // Fill every byte with control commands.
  while (GFX_CMD_LIST_CAPACITY - list->used >= 136) R_AddCmdSetCodeConstantBlock(std::vector<uint32_t>(33).data());
  while (GFX_CMD_LIST_CAPACITY - list->used >= 4) ASSERT_NE(R_AddCmdClearScissor(), nullptr);
  // Blocks of 136 bytes leave 88 of the 196608 free, which 22 clear scissors of 4 bytes fill
  // exactly.
  ASSERT_EQ(list->used, GFX_CMD_LIST_CAPACITY);
  std::vector<uint8_t> before = Snapshot();
  uint64_t control = list->controlBytes;
  EXPECT_EQ(R_AddCmdClearScissorLate(), nullptr);
  EXPECT_EQ(R_AddCmdSetScissorLate(0, 0, 1, 1), nullptr);
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(list->used, GFX_CMD_LIST_CAPACITY);
  EXPECT_EQ(list->controlBytes, control);
}

// The late tag belongs to one command, so the plain one written before keeps tag 0. The scaled
// quad is tagged late too, and its positions are converted from display to render size.
TEST_F(CmdListTest, LateWritersTagOnlyTheirOwnCommand) {
  GfxCmdHeader* plain = R_AddCmdClearScissor();
  GfxCmdHeader* late = R_AddCmdClearScissorLate();
  GfxCmdSetScissor* lateScissor = R_AddCmdSetScissorLate(1, 2, 3, 4);
  // Render size is twice the display size in both directions, which makes the scaling visible.
  GfxWindowParms parms = {};
  parms.renderWidth = 1280;
  parms.renderHeight = 720;
  parms.displayWidth = 640;
  parms.displayHeight = 360;
  parms.aspectRatio = 1.7777778f;
  R_PublishVidConfig(&parms);
  const float corners[4][4] = {{10, 20, 0.5f, 0.25f}, {}, {}, {}};
  auto* scaled = R_AddCmdDrawTexturedQuadScaled(corners, 0, 0, 1, 1, nullptr, nullptr);
  // The configuration outlives this test, so equal sizes are published again to leave a scale of
  // 1.
  parms.renderWidth = parms.displayWidth = 640;
  parms.renderHeight = parms.displayHeight = 480;
  R_PublishVidConfig(&parms);
  EXPECT_EQ(plain->tag, 0);
  EXPECT_EQ(late->tag, GFX_CMD_TAG_LATE);
  EXPECT_EQ(lateScissor->header.tag, GFX_CMD_TAG_LATE);
  ASSERT_NE(scaled, nullptr);
  EXPECT_EQ(scaled->header.tag, GFX_CMD_TAG_LATE);
  // x and y follow render size over display size; s and t stay.
  EXPECT_EQ(scaled->corners[0][0], 20);
  EXPECT_EQ(scaled->corners[0][1], 40);
  EXPECT_EQ(scaled->corners[0][2], 0.5f);
  EXPECT_EQ(scaled->corners[0][3], 0.25f);
}

// Inside window 3 the tag is 0x80 with the window's number in the low bits, 0x83. All four
// commands are counted, including the late one, whose own tag no longer names the window.
TEST_F(CmdListTest, CommandsInsideAUI3DWindowAreTaggedAndCounted) {
  R_SetCurrentUI3DWindowForTest(3);
  auto* pic = R_AddCmdDrawPic(0, 0, 1, 1, 0, 0, 1, 1, nullptr, nullptr);
  auto* scissor = R_AddCmdSetScissor(0, 0, 1, 1);
  auto* late = R_AddCmdClearScissorLate();
  R_AddCmdDrawFrameCopyBlend(0, 0, 0, 0, 1, 1);
  int commands, draws;
  R_GetUI3DWindowCounts(3, &commands, &draws);
  // Closed before the checks, so that a failing assertion cannot leave the window open.
  R_SetCurrentUI3DWindowForTest(-1);
  EXPECT_EQ(pic->header.tag, 0x83);
  EXPECT_EQ(scissor->header.tag, 0x83);
  EXPECT_EQ(late->tag, GFX_CMD_TAG_LATE) << "the late tag replaces the window bits";
  EXPECT_EQ(commands, 4);
  EXPECT_EQ(draws, 1) << "only the picture draws";
}

// A duration of zero or less writes nothing, and 1 is the smallest accepted.
TEST_F(CmdListTest, FrameCopyFadeNeedsADuration) {
  EXPECT_EQ(R_AddCmdDrawFrameCopyFade(0, 0, 0, 1, 1, 0), nullptr);
  EXPECT_EQ(R_AddCmdDrawFrameCopyFade(-5, 0, 0, 1, 1, 0), nullptr);
  EXPECT_EQ(list->used, 0u);
  EXPECT_EQ(R_AddCmdDrawFrameCopyFade(1, 0, 0, 1, 1, 2)->localClient, 2u);
}

// The text starts at byte 228 and is followed by its terminator, and the sum is rounded up to 4
// bytes. "abc" gives 232 exactly, while "abcd" needs 233 and so takes 236.
TEST_F(CmdListTest, TextCommandSizeFollowsTheText) {
  struct Case {
    const char* text;
    uint16_t size;
  } cases[] = {{"abc", 232}, {"abcd", 236}, {"a", 232}, {"abcdefgh", 240}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto* cmd = R_AddCmdDrawText(c.text, 100, &font, 24, 1, 2, 1, 1, 0, nullptr, 0);
    ASSERT_NE(cmd, nullptr);
    EXPECT_EQ(cmd->header.size, c.size);
    EXPECT_EQ(cmd->header.id, RC_DRAW_TEXT);
    EXPECT_STREQ(reinterpret_cast<const char*>(cmd) + 228, c.text);
    EXPECT_EQ(cmd->flags, 0u);
  }
}

// 65532 is the largest multiple of 4 a 16-bit size can hold. 65306 characters need 65535 bytes
// with the terminator, which round up to 65536 and would be stored as 0.
TEST_F(CmdListTest, TextsTooLongForTheSizeFieldWriteNothing) {
  std::string longest(GFX_CMD_MAX_TEXT_LENGTH, 'x');
  auto* cmd = R_AddCmdDrawText(longest.c_str(), 0x7FFFFFFF, &font, 24, 0, 0, 1, 1, 0, nullptr, 0);
  ASSERT_NE(cmd, nullptr);
  EXPECT_EQ(cmd->header.size, 65532);
  // Empties the list, so that the refusals below come from the text's length and not from a lack
  // of space, and `used` can be compared with 0.
  R_ResetCommandList(list);
  for (size_t length : {size_t{GFX_CMD_MAX_TEXT_LENGTH} + 1, size_t{65306}, size_t{65307}, size_t{100000}}) {
    SCOPED_TRACE(length);
    std::string text(length, 'x');
    EXPECT_EQ(R_AddCmdDrawText(text.c_str(), 0x7FFFFFFF, &font, 24, 0, 0, 1, 1, 0, nullptr, 0), nullptr);
    EXPECT_EQ(list->used, 0u);
    EXPECT_EQ(R_AddCmdDrawConsoleText(text.c_str(), static_cast<int>(length), 0, static_cast<int>(length), &font, 24, 0,
                                      0, 1, 1, nullptr, 0),
              nullptr);
    EXPECT_EQ(list->used, 0u);
  }
}

// The caller's style bits are translated into the command's own flags, which have other values.
// With both glitch shadow bits set the result is the same as for the second one alone.
TEST_F(CmdListTest, TextFlagsFromTheCallersStyle) {
  struct Case {
    int style;
    uint32_t flags;
  } cases[] = {
      {0, 0},
      {GFX_TEXT_STYLE_MONOSPACE, GFX_TEXT_FLAG_MONOSPACE},
      // These bits also select a built-in glow record, copied into the command.
      {GFX_TEXT_STYLE_GLITCH_SHADOW, 0x04 | GFX_TEXT_FLAG_STYLE},
      {GFX_TEXT_STYLE_GLITCH_SHADOW_2, 0x0C | GFX_TEXT_FLAG_STYLE},
      {GFX_TEXT_STYLE_GLOW, 0x0C | GFX_TEXT_FLAG_STYLE},
      {GFX_TEXT_STYLE_GLITCH_SHADOW | GFX_TEXT_STYLE_GLITCH_SHADOW_2, 0x0C | GFX_TEXT_FLAG_STYLE},
      {GFX_TEXT_STYLE_MONOSPACE | GFX_TEXT_STYLE_GLITCH_SHADOW, 0x05 | GFX_TEXT_FLAG_STYLE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    const GfxCmdDrawText* cmd = R_AddCmdDrawText("t", 1, &font, 24, 0, 0, 1, 1, 0, nullptr, c.style);
    EXPECT_EQ(cmd->flags, c.flags);
    const FontGlowStyle* record = R_GetTextStyleForFlags(c.style);
    // Styles without a built-in record give null, and then there is nothing to compare.
    if (record) {
      EXPECT_EQ(memcmp(cmd->style, record, sizeof(cmd->style)), 0);
    }
  }
}

// Empty and null texts are skipped unless a cursor has to be drawn, in which case the command
// carries just the terminator: 229 bytes, rounded to 232.
TEST_F(CmdListTest, EmptyTextNeedsACursor) {
  EXPECT_EQ(R_AddCmdDrawText("", 10, &font, 24, 0, 0, 1, 1, 0, nullptr, 0), nullptr);
  EXPECT_EQ(R_AddCmdDrawText(nullptr, 10, &font, 24, 0, 0, 1, 1, 0, nullptr, 0), nullptr);
  EXPECT_EQ(list->used, 0u);
  auto* cursor = R_AddCmdDrawTextWithCursor("", 10, &font, 24, 0, 0, 1, 1, 0, nullptr, nullptr, 0, '_');
  ASSERT_NE(cursor, nullptr);
  EXPECT_EQ(cursor->header.size, 232);
  EXPECT_EQ(cursor->flags, GFX_TEXT_FLAG_CURSOR);
  EXPECT_EQ(cursor->cursorPos, 0);
  EXPECT_EQ(cursor->cursorChar, '_');
}

// Each writer sets the flags for the fields it fills in, so a reader can tell from the flags which
// of them count.
TEST_F(CmdListTest, TextWritersAddTheirFields) {
  const float transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
  auto* scaled = R_AddCmdDrawTextScaled("ab", 2, &font, 1, 2, 0.75f, 2, 3, 15, nullptr, 0);
  EXPECT_EQ(scaled->pixelHeight, 24) << "the font's own height";
  EXPECT_EQ(scaled->flags, GFX_TEXT_FLAG_DEPTH);
  EXPECT_EQ(scaled->depth, 0.75f);
  EXPECT_EQ(scaled->rotation, 15);

  auto* offset = R_AddCmdDrawTextScaledOffset("ab", 2, &font, 1, 2, 0.5f, 1, 1, 0, 0.25f, 0, nullptr, 0);
  EXPECT_EQ(offset->flags, GFX_TEXT_FLAG_DEPTH | GFX_TEXT_FLAG_SHEAR);
  EXPECT_EQ(offset->shear, 0.25f);
  // A shear of zero leaves its flag unset, although the same writer is used.
  auto* noShear = R_AddCmdDrawTextScaledOffset("ab", 2, &font, 1, 2, 0.5f, 1, 1, 0, 0, 0, nullptr, 0);
  EXPECT_EQ(noShear->flags, GFX_TEXT_FLAG_DEPTH);

  auto* transformed = R_AddCmdDrawTextScaledTransformed("ab", 2, &font, 1, 2, 0.5f, 1, 1, transform, nullptr, 0);
  EXPECT_EQ(transformed->flags, 0x6000u);
  EXPECT_EQ(transformed->rotation, 0);
  EXPECT_EQ(transformed->transform[12], 5);

  const float glow[4] = {0.1f, 0.2f, 0.3f, 0.4f};
  auto* glowing = R_AddCmdDrawTextGlow("ab", 2, &font, 1, 2, 1, 1, 0, nullptr, 0, glow, true);
  EXPECT_EQ(glowing->flags, GFX_TEXT_FLAG_GLOW | GFX_TEXT_FLAG_EXTRA_GLOW | GFX_TEXT_FLAG_STYLE);
  float style[14];
  memcpy(style, glowing->style, sizeof(style));
  // The first value is -1 and the glow colour sits at positions 4 to 7; the others stay 0.
  const float expected[14] = {-1, 0, 0, 0, 0.1f, 0.2f, 0.3f, 0.4f, 0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 14; i++) EXPECT_EQ(style[i], expected[i]) << i;
  const float clear[4] = {1, 1, 1, 0};
  // The glow flag itself remains, and only the style flag is missing.
  EXPECT_EQ(R_AddCmdDrawTextGlow("ab", 2, &font, 1, 2, 1, 1, 0, nullptr, 0, clear, false)->flags, GFX_TEXT_FLAG_GLOW)
      << "a glow of alpha 0 adds no style";

  // The UI's writers: a depth, then skew values, a glow or a full matrix on top of it.
  auto* atDepth = R_AddCmdDrawTextAtDepth("ab", 2, &font, 24, 1, 2, 1, 1, 0, nullptr, nullptr, 0.75f);
  EXPECT_EQ(atDepth->flags, GFX_TEXT_FLAG_DEPTH);
  EXPECT_EQ(atDepth->depth, 0.75f);
  auto* skewed = R_AddCmdDrawTextSkewed("ab", 2, &font, 24, 1, 2, 1, 1, 0, nullptr, nullptr, 0.5f, 4, 3);
  EXPECT_EQ(skewed->flags, GFX_TEXT_FLAG_DEPTH | GFX_TEXT_FLAG_SHEAR);
  EXPECT_EQ(skewed->shear, 4);
  EXPECT_EQ(skewed->slope, 3);
  auto* glowSkewed = R_AddCmdDrawTextGlowSkewed("ab", 2, &font, 24, 1, 2, 1, 1, 0, nullptr, glow, 0.5f, 4, 3);
  EXPECT_EQ(glowSkewed->flags, GFX_TEXT_FLAG_DEPTH | GFX_TEXT_FLAG_SHEAR | GFX_TEXT_FLAG_GLOW | GFX_TEXT_FLAG_STYLE);
  auto* flat3D = R_AddCmdDrawText3D("ab", 2, &font, 24, 1, 2, 1, 1, nullptr, nullptr, transform, 0.25f);
  EXPECT_EQ(flat3D->flags, GFX_TEXT_FLAG_TRANSFORM | GFX_TEXT_FLAG_DEPTH);
  EXPECT_EQ(flat3D->transform[12], 5);
  auto* glow3D = R_AddCmdDrawText3DGlow("ab", 2, &font, 24, 1, 2, 1, 1, nullptr, glow, transform, 0.25f);
  EXPECT_EQ(glow3D->flags, GFX_TEXT_FLAG_TRANSFORM | GFX_TEXT_FLAG_DEPTH | GFX_TEXT_FLAG_GLOW | GFX_TEXT_FLAG_STYLE);
}

// The vertical scale is moved into the pixel height, so yScale becomes 1. xScale is divided by the
// same factor, 3 / 1.3 or about 2.31, to keep the width: 31 * 2.31 is close to 24 * 3.
TEST_F(CmdListTest, ScaleToHeightSetsPixelHeightAndScales) {
  GfxTextReveal none = {};
  auto* cmd = R_AddCmdDrawTextWithMaterialsOffset("ab", 2, &font, 0, 0, 0.5f, 3, 1.3f, 0, 0, 0, nullptr, 0, nullptr, &none);
  ASSERT_NE(cmd, nullptr);
  EXPECT_EQ(cmd->pixelHeight, 31) << "floor(24 * 1.3 + 0.5)";
  EXPECT_FLOAT_EQ(cmd->xScale, 3 / 1.3f);
  EXPECT_EQ(cmd->yScale, 1.0f);
}

TEST_F(CmdListTest, DecodeEffectNeedsBothMaterialsAndAStartTime) {
  Material a{}, b{};
  // Two materials, then the start time, the time per character, the duration and the fade.
  GfxTextReveal reveal = {{&a, &b}, 1000, 50, 400, 200};
  auto* on = R_AddCmdDrawTextWithMaterials("ab", 2, &font, 24, 0, 0, 1, 1, 0, nullptr, 0, nullptr, &reveal, nullptr);
  ASSERT_NE(on, nullptr);
  EXPECT_EQ(on->flags, GFX_TEXT_FLAG_DECODE | GFX_TEXT_FLAG_EXTRA_SPACING);
  EXPECT_EQ(on->revealClock, 1);
  EXPECT_EQ(on->revealStart, 1000);
  EXPECT_EQ(on->revealPerChar, 50);
  EXPECT_EQ(on->revealDuration, 400);
  EXPECT_EQ(on->revealFade, 200);
  EXPECT_EQ(Copy(on->revealMaterials[1]), &b);
  // One case lacks the second material and the other has a start time of 0. Either is enough to
  // write plain text without flags.
  for (GfxTextReveal off : {GfxTextReveal{{&a, nullptr}, 1000, 50, 0, 0}, GfxTextReveal{{&a, &b}, 0, 50, 0, 0}}) {
    EXPECT_EQ(R_AddCmdDrawTextWithMaterials("ab", 2, &font, 24, 0, 0, 1, 1, 0, nullptr, 0, nullptr, &off, nullptr)->flags, 0u);
  }
  auto* decorated = R_AddCmdDrawTextScaledDecorated("ab", 2, &font, 0, 0, 0, 1, 1, 0, nullptr, 0, 0, 500, 20, &a, &b);
  ASSERT_NE(decorated, nullptr) << "a written command is returned";
  EXPECT_EQ(decorated->flags, GFX_TEXT_FLAG_DEPTH | GFX_TEXT_FLAG_DECODE | GFX_TEXT_FLAG_EXTRA_SPACING);
  // This writer uses clock 0 where the one above uses 1, and it takes no duration.
  EXPECT_EQ(decorated->revealClock, 0);
  EXPECT_EQ(decorated->revealDuration, 0);
}

// Unlike pictures, which fall back to the default material, text with a fog-capable material is
// not written at all.
TEST_F(CmdListTest, FogCapableTextMaterialIsRefusedWithAWarning) {
  TechSet fogSet{};
  fogSet.techniques[MATERIAL_TECHNIQUE_FOG_A] = reinterpret_cast<MaterialTechnique*>(&font);
  Material fog{};
  fog.info.name = "fogged";
  fog.techniqueSet = &fogSet;
  Material plain{};
  // The count may already hold warnings from earlier, so only the increase of two is checked.
  int warnings = R_GetWarningCount(R_WARN_FOGABLE_2D_TEXT);
  // The second material alone is enough for the refusal, even with a start time of 0, which would
  // leave the effect off.
  GfxTextReveal reveal = {{&plain, &fog}, 0, 0, 0, 0};
  EXPECT_EQ(R_AddCmdDrawTextWithMaterials("ab", 2, &font, 24, 0, 0, 1, 1, 0, nullptr, 0, nullptr, &reveal, nullptr), nullptr);
  EXPECT_EQ(R_AddCmdDrawConsoleTextDecorated("abc", 3, 0, 3, &font, 0, 0, 1, 1, nullptr, 0, nullptr, &reveal), nullptr);
  EXPECT_EQ(list->used, 0u);
  EXPECT_EQ(R_GetWarningCount(R_WARN_FOGABLE_2D_TEXT), warnings + 2);
  GfxTextReveal fine = {{&plain, nullptr}, 0, 0, 0, 0};
  EXPECT_NE(R_AddCmdDrawTextWithMaterials("ab", 2, &font, 24, 0, 0, 1, 1, 0, nullptr, 0, nullptr, &fine, nullptr), nullptr);
}

// The text is copied out of a ring buffer: five characters from position 98 of 100 take 98 and 99,
// then go on from 0 to 2.
TEST_F(CmdListTest, ConsoleTextWrapsAroundTheRing) {
  char ring[100];
  for (int i = 0; i < 100; i++) ring[i] = static_cast<char>('A' + i % 26);
  auto* cmd = R_AddCmdDrawConsoleText(ring, 100, 98, 5, &font, 24, 0, 0, 1, 1, nullptr, GFX_TEXT_STYLE_MONOSPACE);
  ASSERT_NE(cmd, nullptr);
  const char expected[] = {ring[98], ring[99], ring[0], ring[1], ring[2], 0};
  EXPECT_STREQ(cmd->text, expected);
  EXPECT_EQ(cmd->maxChars, 0x7FFFFFFF);
  EXPECT_EQ(cmd->flags, GFX_TEXT_FLAG_MONOSPACE);
  // 228 bytes, five characters and the terminator make 234, rounded up to 236.
  EXPECT_EQ(cmd->header.size, 236);
  // Zero characters write no command.
  EXPECT_EQ(R_AddCmdDrawConsoleText(ring, 100, 0, 0, &font, 24, 0, 0, 1, 1, nullptr, 0), nullptr);
  const float glow[4] = {1, 1, 1, 1};
  EXPECT_EQ(R_AddCmdDrawConsoleTextGlow(ring, 100, 0, 2, &font, 0, 0, 1, 1, nullptr, 0, glow)->flags,
            GFX_TEXT_FLAG_GLOW | GFX_TEXT_FLAG_STYLE);
}

TEST_F(CmdListTest, ReaderWalksTheWrittenCommandsToTheEnd) {
  R_AddCmdClearScissor();
  R_AddCmdDrawText("hello", 5, &font, 24, 0, 0, 1, 1, 0, nullptr, 0);
  R_AddCmdSetProjectionMode(1);
  R_AddCmdEndOfList();
  std::vector<int> ids;
  // The reader steps on by each command's size, here 4, 236 and 8 bytes. The end marker, id 0, is
  // still handed out, and the step after it gives null.
  for (const GfxCmdHeader* h = R_FirstCommand(list); h; h = R_NextCommand(list, h)) ids.push_back(h->id);
  EXPECT_EQ(ids, (std::vector<int>{8, 19, 27, 0}));
}

}  // namespace
