// The chat line and the edit fields: two-byte characters, the length limits in both modes,
// the word and character steps, opening, sending and closing the line, and the cinematic
// commands' effect on the connection state.

#include "client/cl_chat.h"

#include <gtest/gtest.h>

#include <string>

#include "client/cl_draw_commands.h"
#include "client/cl_input_fixture.h"
#include "client/cl_scrn.h"
#include "render/backend/r_ui3d.h"
#include "render/resources/r_font.h"
#include "render/resources/r_glyph.h"
#include "render/resources/r_text_layout.h"
#include "ui/menus/ui_main.h"
#include "support/test_fonts.h"

namespace {

class ChatTest : public cltest::ClientInputTest {
 protected:
  void SetUp() override {
    ClientInputTest::SetUp();
    // A database test before this one made the registry again, without the fonts.
    q7test::RegisterTestFonts();
    field = {};
    Sent();
  }
  void Type(const std::string& text) {
    for (unsigned char c : text) EditField_HandleChar(0, nullptr, &field, c);
  }
  void Fill(int bytes, char c = 'x') {
    field = {};
    memset(field.buffer, c, static_cast<size_t>(bytes));
    field.cursor = bytes;
  }
  std::string Text() const { return field.buffer; }

  EditField field{};
};

TEST_F(ChatTest, CharactersAbove127TakeTwoBytesAndMoveAsOne) {
  Type("a");
  EditField_HandleChar(0, nullptr, &field, 233);
  Type("b");
  EXPECT_EQ(Text(), std::string("a\xC2\xE9" "b"));
  EXPECT_EQ(field.cursor, 4);

  EditField_HandleKey(0, nullptr, &field, K_LEFTARROW);  // before 'b'
  EditField_HandleKey(0, nullptr, &field, K_LEFTARROW);  // over the pair
  EXPECT_EQ(field.cursor, 1);
  EditField_HandleKey(0, nullptr, &field, K_RIGHTARROW);
  EXPECT_EQ(field.cursor, 3);

  EditField_HandleChar(0, nullptr, &field, 8);  // backspace takes both bytes
  EXPECT_EQ(Text(), "ab");
  EXPECT_EQ(field.cursor, 1);

  EditField_HandleKey(0, nullptr, &field, K_HOME);
  EditField_HandleChar(0, nullptr, &field, 252);
  EditField_HandleKey(0, nullptr, &field, K_HOME);
  EditField_HandleKey(0, nullptr, &field, K_DEL);  // the pair at the cursor as one
  EXPECT_EQ(Text(), "ab");
}

TEST_F(ChatTest, LengthLimitsOfInsertAndOverstrike) {
  struct Case {
    const char* name;
    bool overstrike;
    int filled;
    int character;
    bool typed;
  };
  const Case cases[] = {
      {"insert, 254 bytes, plain", false, 254, 'a', true},
      {"insert, 255 bytes, plain", false, 255, 'a', false},
      {"insert, 253 bytes, wide", false, 253, 233, true},
      {"insert, 254 bytes, wide", false, 254, 233, false},
      {"overstrike at byte 255", true, 255, 'a', false},
      // The mark would put the code in the last byte and the terminator past the field.
      {"overstrike, 254 bytes, wide at the end", true, 254, 233, false},
      {"overstrike, 253 bytes, wide at the end", true, 253, 233, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CL_SetOverstrike(0, c.overstrike ? 1 : 0);
    Fill(c.filled);
    const int changed = EditField_HandleChar(0, nullptr, &field, c.character);
    const int grown = static_cast<int>(strnlen(field.buffer, EDIT_FIELD_SIZE)) - c.filled;
    EXPECT_EQ(changed, c.typed ? 1 : 0);
    EXPECT_EQ(grown, c.typed ? (c.character >= 128 ? 2 : 1) : 0);
    EXPECT_LT(strnlen(field.buffer, EDIT_FIELD_SIZE), static_cast<size_t>(EDIT_FIELD_SIZE));
  }
  CL_SetOverstrike(0, 0);
}

TEST_F(ChatTest, OverstrikeReplacesCharactersAndPairs) {
  Type("ab");
  EditField_HandleChar(0, nullptr, &field, 233);
  CL_SetOverstrike(0, 1);
  EditField_HandleKey(0, nullptr, &field, K_HOME);
  Type("X");
  EXPECT_EQ(Text(), std::string("Xb\xC2\xE9"));
  EditField_HandleKey(0, nullptr, &field, K_RIGHTARROW);
  EditField_HandleChar(0, nullptr, &field, 'c');  // a plain code over a pair drops the mark
  EXPECT_EQ(Text(), "Xbc");
  CL_SetOverstrike(0, 0);
}

TEST_F(ChatTest, WordStepsWithControl) {
  Type("one two  three");
  g_clKeys[0].keys[K_CTRL].down = 1;
  EditField_HandleKey(0, nullptr, &field, K_HOME);
  EditField_HandleKey(0, nullptr, &field, K_RIGHTARROW);
  EXPECT_EQ(field.cursor, 4);
  EditField_HandleKey(0, nullptr, &field, K_RIGHTARROW);
  EXPECT_EQ(field.cursor, 9);
  EditField_HandleKey(0, nullptr, &field, K_END);
  EditField_HandleKey(0, nullptr, &field, K_LEFTARROW);  // back to the start of the word
  EXPECT_EQ(field.cursor, 9);
  g_clKeys[0].keys[K_CTRL].down = 0;
}

TEST_F(ChatTest, TheChatLineOpensSendsAndCloses) {
  Exec("chatmodeteam");
  EXPECT_TRUE(g_clLocal[0].keyFocus & CL_FOCUS_CHAT);
  EXPECT_EQ(g_clChatField[0].widthInPixels, CL_CHAT_WIDTH_TEAM);
  Exec("chatmodeteam");
  EXPECT_FALSE(g_clLocal[0].keyFocus & CL_FOCUS_CHAT);

  Exec("chatmodeteam");
  Key(K_ENTER, 1);  // an empty line closes without a word to the server
  EXPECT_FALSE(g_clLocal[0].keyFocus & CL_FOCUS_CHAT);
  EXPECT_TRUE(Sent().empty());

  struct Case {
    const char* command;
    const char* sent;
  };
  for (const Case& c : {Case{"chatmodepublic", "say \"\x1fgg all\"\n"}, Case{"chatmodeteam", "say_team \"\x1fgg all\"\n"}}) {
    SCOPED_TRACE(c.command);
    Exec(c.command);
    for (char ch : std::string("gg all")) CL_CharEvent(0, ch);
    Key(K_ENTER, 1);
    Key(K_ENTER, 0);
    const std::vector<std::string> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], c.sent);
    EXPECT_FALSE(g_clLocal[0].keyFocus & CL_FOCUS_CHAT);
    EXPECT_EQ(g_clChatField[0].buffer[0], 0);
  }

  Exec("chatmodepublic");
  for (char ch : std::string("bye")) CL_CharEvent(0, ch);
  Key(K_ESCAPE, 1);
  EXPECT_FALSE(g_clLocal[0].keyFocus & CL_FOCUS_CHAT);
  EXPECT_TRUE(Sent().empty());
}

TEST_F(ChatTest, CinematicsAndTheConnectionState) {
  struct Case {
    const char* command;
    int stateBefore;
    int stateAfter;
    bool started;  // the console closed
  };
  const Case cases[] = {
      {"cinematic intro", CA_ACTIVE, CA_ACTIVE, true},
      {"cinematic intro", CA_DISCONNECTED, CA_CINEMATIC, true},
      {"autocinematic intro", CA_DISCONNECTED, CA_CINEMATIC, true},
      {"autocinematic intro", CA_ACTIVE, CA_ACTIVE, false},
      {"cinematic", CA_DISCONNECTED, CA_DISCONNECTED, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    g_clLocal[0].connectionState = c.stateBefore;
    g_clLocal[0].keyFocus = CL_FOCUS_CONSOLE;
    Exec(c.command);
    EXPECT_EQ(g_clLocal[0].connectionState, c.stateAfter);
    EXPECT_EQ(g_clLocal[0].keyFocus & CL_FOCUS_CONSOLE, c.started ? 0u : CL_FOCUS_CONSOLE);
  }

  // The end of a cinematic started while disconnected returns there and clears the menus' focus.
  g_clLocal[0].connectionState = CA_CINEMATIC;
  g_clLocal[0].keyFocus = CL_FOCUS_MENUS;
  CL_UpdateCinematic(0);
  EXPECT_EQ(g_clLocal[0].connectionState, CA_DISCONNECTED);
  EXPECT_EQ(g_clLocal[0].keyFocus & CL_FOCUS_MENUS, 0u);
}

// The field in the default UI font at scale 1 (character height 48), five and a half digits
// wide: the font's digits are all of one width, its letters are not.
class EditFieldScrollTest : public ChatTest {
 protected:
  void SetUp() override {
    ChatTest::SetUp();
    font = UI_GetFontHandle(nullptr, 0);
    GlyphRecord g;
    R_GetGlyph(font, '0', &g);
    advance = g.advance;
    field.charHeight = 48.0f;
    field.widthInPixels = static_cast<int>(5.5f * advance);
    g_clRuntime.uiStarted = 1;
  }
  void TearDown() override {
    g_clRuntime.uiStarted = 0;
    ChatTest::TearDown();
  }
  const FontHandle* font = nullptr;
  float advance = 0;
};

TEST_F(EditFieldScrollTest, TheCursorStaysInsideTheVisiblePart) {
  Type("a\xe9");
  EXPECT_EQ(field.scroll, 0);
  EXPECT_EQ(field.drawWidth, 2);  // the pair is one character
  field = {};
  field.charHeight = 48.0f;
  field.widthInPixels = static_cast<int>(5.5f * advance);
  Type("0123456789");
  EXPECT_EQ(field.scroll, 5);  // "56789" and the cursor after it
  EXPECT_EQ(field.drawWidth, 5);
  EditField_HandleChar(0, nullptr, &field, 1);  // CTRL-A: both to the start, no adjustment
  EXPECT_EQ(field.cursor, 0);
  EXPECT_EQ(field.scroll, 0);
  EditField_HandleKey(0, nullptr, &field, K_END);
  EXPECT_EQ(field.scroll, 5);
  for (int i = 0; i < 7; i++) EditField_HandleKey(0, nullptr, &field, K_LEFTARROW);
  EXPECT_EQ(field.cursor, 3);
  EXPECT_EQ(field.scroll, 3);
  EXPECT_EQ(field.drawWidth, 5);
  // Deleting at the end lets the scroll come back while the rest still fits.
  EditField_HandleKey(0, nullptr, &field, K_END);
  for (int i = 0; i < 7; i++) EditField_HandleChar(0, nullptr, &field, 8);
  EXPECT_EQ(Text(), "012");
  EXPECT_EQ(field.scroll, 0);
  EXPECT_EQ(field.drawWidth, 3);
}

class ChatDrawTest : public EditFieldScrollTest {
 protected:
  void SetUp() override {
    EditFieldScrollTest::SetUp();
    list = cltest::StartScreen1080();
  }
  void TearDown() override {
    R_ShutdownCommandLists();
    EditFieldScrollTest::TearDown();
  }
  GfxCmdList* list = nullptr;
};

TEST_F(ChatDrawTest, TheFieldDrawsItsVisiblePartWithTheCursor) {
  Type("0123456789");
  EditField_Draw(0, &field, 10, 20, SCREEN_ALIGN_DEFAULT, SCREEN_ALIGN_DEFAULT);
  CL_SetOverstrike(0, 1);
  EditField_HandleKey(0, nullptr, &field, K_LEFTARROW);
  EditField_Draw(0, &field, 10, 20, SCREEN_ALIGN_DEFAULT, SCREEN_ALIGN_DEFAULT);
  CL_SetOverstrike(0, 0);
  const std::vector<cltest::TextCommand> cmds = cltest::TextCommands(list);
  ASSERT_EQ(cmds.size(), 2u);
  EXPECT_EQ(cmds[0].text, "56789");
  EXPECT_EQ(cmds[0].cursorPos, 5);
  EXPECT_EQ(cmds[0].cursorChar, '|');
  EXPECT_FLOAT_EQ(cmds[0].x, 240 + 10 * 2.25f);
  EXPECT_FLOAT_EQ(cmds[0].y, 20 * 2.25f);
  EXPECT_FLOAT_EQ(cmds[0].xScale, 2.25f);  // scale 1 placed like a size
  EXPECT_EQ(cmds[1].cursorPos, 4);
  EXPECT_EQ(cmds[1].cursorChar, '_');
}

// The open chat line: its label, then the field right after the label's width, both one font
// height below the point given (the character height 16 below 769 pixels: scale 1/3).
TEST_F(ChatDrawTest, TheChatLineShowsItsLabelAndField) {
  CL_DrawChatField(0, 8, 400);
  EXPECT_TRUE(cltest::TextCommands(list).empty());  // closed
  g_clRuntime.screenHeight = 720;
  Exec("chatmodeteam");
  for (char ch : std::string("hi")) CL_CharEvent(0, ch);
  CL_DrawChatField(0, 8, 400);
  const std::vector<cltest::TextCommand> cmds = cltest::TextCommands(list);
  ASSERT_EQ(cmds.size(), 2u);
  EXPECT_EQ(cmds[0].text, "EXE_SAYTEAM: ");
  EXPECT_EQ(cmds[1].text, "hi");
  const float scale = 16.0f / 48.0f;
  const float top = (400 + R_GetFontPixelHeight(font) * scale) * 2.25f;
  EXPECT_FLOAT_EQ(cmds[0].y, top);
  EXPECT_FLOAT_EQ(cmds[1].y, top);
  EXPECT_FLOAT_EQ(cmds[0].x, 8 * 2.25f);
  EXPECT_FLOAT_EQ(cmds[1].x, (8 + R_TextWidth("EXE_SAYTEAM: ", 0, font) * scale) * 2.25f);
  Exec("chatmodeteam");
}

}  // namespace
