// Recorded drawing: a chain of text lines and image quads written again as render commands, 3-D
// and textless records skipped, and a released chain giving back its records and its texts.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "lui_test_support.h"
#include "render/backend/r_cmd_list.h"
#include "render/backend/r_ui3d.h"
#include "render/resources/r_font.h"
#include "ui/lui/lui_draw_record.h"

namespace {

constexpr char kClass[] = R"(
LUI.UIElement = {}
E = ConstructLUIElement()
)";

class LuiDrawRecordTest : public LuiDrawingTest {
 protected:
  void SetUp() override {
    LuiTest::SetUp();
    StartDrawing(kClass);
    e_ = NamedElement("E");
    ASSERT_NE(e_, nullptr);
  }

  // A flat line quad from (x, bottom - 20) to (x + 1, bottom).
  static void Quad(float x, float bottom, float w, float* out) {
    const float corners[16] = {x, bottom - 20, 0, w, x + 1, bottom - 20, 0, w, x + 1, bottom, 0, w, x, bottom, 0, w};
    memcpy(out, corners, sizeof(corners));
  }

  LUIDrawRecord* Line(const char* text, float x, float bottom, LUIDrawRecord* previous, float w = 1.0f) {
    float quad[16];
    Quad(x, bottom, w, quad);
    const uint8_t color[4] = {255, 128, 0, 255};
    return LUI_AddTextDrawRecord(e_, L, quad, 0.25f, color, &font_, text, 0, 0.0f, 1.0f, 0.0f, 0.0f, 0, previous, x,
                                 bottom, false);
  }

  // "id text x,y" per command of the current list.
  std::vector<std::string> Commands() const {
    std::vector<std::string> out;
    const GfxCmdList* list = R_GetCurrentCommandList();
    for (uint64_t at = 0; at + sizeof(GfxCmdHeader) <= list->used;) {
      GfxCmdHeader header;
      memcpy(&header, list->base + at, sizeof(header));
      if (header.size == 0) break;
      char line[160];
      if (header.id == RC_DRAW_TEXT) {
        GfxCmdDrawText cmd;
        memcpy(&cmd, list->base + at, sizeof(cmd));
        snprintf(line, sizeof(line), "text %s %g,%g depth %g%s", reinterpret_cast<const char*>(list->base + at) +
                 offsetof(GfxCmdDrawText, text), cmd.x, cmd.y, cmd.depth, (cmd.flags & GFX_TEXT_FLAG_DEPTH) ? "" : "?");
      } else {
        snprintf(line, sizeof(line), "id %d", header.id);
      }
      out.push_back(line);
      at += header.size;
    }
    return out;
  }

  LUIElement* e_ = nullptr;
  FontHandle font_{"fonts/test_sans", 20, nullptr};
};

TEST_F(LuiDrawRecordTest, AChainReplaysItsLinesAndSkipsWhatCannotBeDrawn) {
  LUIDrawRecord* first = Line("one", 10, 40, nullptr);
  LUIDrawRecord* second = Line("two", 10, 60, first);
  Line("far", 10, 80, second, 2.0f);  // seen through a perspective: a 3-D record
  EXPECT_EQ(e_->textLayout, first);
  EXPECT_EQ(first->next, second);
  EXPECT_EQ(second->next->kind, 1);
  LUI_ReplayDrawRecords(L, e_->textLayout, 0, 0);
  const std::vector<std::string> want = {"text one 10,40 depth 0.25", "text two 10,60 depth 0.25"};
  EXPECT_EQ(Commands(), want);
  // Replaying again writes the same commands from the same records, measuring nothing.
  LUI_ReplayDrawRecords(L, e_->textLayout, 0, 0);
  std::vector<std::string> twice = want;
  twice.insert(twice.end(), want.begin(), want.end());
  EXPECT_EQ(Commands(), twice);
  EXPECT_EQ(e_->textLayout, first);
}

TEST_F(LuiDrawRecordTest, ARecordWithoutAStringIsSkipped) {
  Line(nullptr, 0, 20, Line("kept", 0, 40, nullptr));
  LUI_ReplayDrawRecords(L, e_->textLayout, 0, 0);
  EXPECT_EQ(Commands(), std::vector<std::string>{"text kept 0,40 depth 0.25"});
}

TEST_F(LuiDrawRecordTest, ReleasingAChainGivesBackEveryRecordAndText) {
  LUIDrawRecord* previous = nullptr;
  std::vector<int> refs;
  for (int i = 0; i < 5; ++i) {
    previous = Line("line", 0, 20.0f * i, previous);
    refs.push_back(previous->textRef);
  }
  // Take every record left: the pool is full with the chain of five.
  int taken = 0;
  while (LUI_CPCall(L, [](lua_State* S) { LUI_AllocDrawRecord(S); return 0; }, nullptr) == 0) ++taken;
  lua_pop(L, 1);
  EXPECT_EQ(taken, LUI_DRAW_RECORD_POOL_SIZE - 5);
  LUI_FreeElementDrawRecords(L, e_);
  EXPECT_EQ(e_->textLayout, nullptr);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(LUI_CPCall(L, [](lua_State* S) { LUI_AllocDrawRecord(S); return 0; }, nullptr), 0) << i;
  }
  EXPECT_NE(LUI_CPCall(L, [](lua_State* S) { LUI_AllocDrawRecord(S); return 0; }, nullptr), 0);
  lua_pop(L, 1);
  // The five references were given back: the registry hands exactly them out again.
  std::vector<int> again;
  for (int i = 0; i < 5; ++i) {
    lua_pushboolean(L, 1);
    again.push_back(luaL_ref(L, LUA_REGISTRYINDEX));
  }
  std::sort(refs.begin(), refs.end());
  std::sort(again.begin(), again.end());
  EXPECT_EQ(again, refs);
}

TEST(LuiColorBytesTest, ChannelsRoundAndClamp) {
  const float color[4] = {0.5f, -1.0f, 2.0f, NAN};
  uint8_t bytes[4];
  ColorToBytes(color, bytes);
  EXPECT_EQ(bytes[0], 128);
  EXPECT_EQ(bytes[1], 0);
  EXPECT_EQ(bytes[2], 255);
  EXPECT_EQ(bytes[3], 0);
}

}  // namespace
