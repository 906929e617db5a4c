// Text edit fields: typing and edit keys routed through the UI's key and character input, the
// completion event, the rows that set a field up, and what the field draws.

#include <string>
#include <vector>

#include "client/cl_chat.h"
#include "client/cl_keys.h"
#include "client/cl_local.h"
#include "lui_test_support.h"
#include "render/backend/r_cmd_list.h"
#include "support/cmd_list_text.h"
#include "ui/lui/lui_draw.h"
#include "ui/lui/lui_input.h"
#include "ui/lui/lui_text_edit.h"
#include "ui/lui/lui_update.h"

namespace {

// Feeds key and character events to text edit fields and checks the shown text, the caret, the
// completion events and the drawn commands. The fixture starts a UI whose script notes completions
// in the Lua table Done, then defines Field(...), which puts a new field on the full root. Input
// goes to the field that setTextEditActive chose, so a test activates a field before feeding it.
// The overstrike flag belongs to the client and outlasts a field, so it is cleared around the
// tests. Text cleaning is checked on its own, without a UI.
constexpr char kScripts[] = R"(
LUI.UIElement = {}
Done = {}
Handlers.text_edit_complete = function(self, event)
  Done[#Done + 1] = tostring(event.cancelled) .. ":" .. event.text .. ":" .. tostring(event.immediate)
end
)";

// Run after the start and not as part of LUI.lua, because LUI.roots is filled by LUI.UIRoot.new,
// which no script here calls while loading. Field passes its arguments on to setupTextEdit: first
// the length limit, then whether the text is masked.
constexpr char kFields[] = R"(
M = getmetatable(LUI.UIElement).__index
Root = LUI.roots.UIRootFull
function Field(...)
  local e = ConstructLUIElement()
  M.addElementToC(Root, e)
  M.setLeftRightInC(e, true, false, 10, 300)
  M.setTopBottomInC(e, true, false, 10, 40)
  M.setupTextEdit(e, ...)
  return e
end
)";

// Keys are given as their negative codes.
using Input = std::vector<int>;

class LuiTextEditTest : public LuiDrawingTest {
 protected:
  void SetUp() override {
    LuiTest::SetUp();
    StartDrawing(kScripts);
    // Gives the full root a 640 by 480 area, inside which the fields' box from 10,10 to 300,40
    // lies when DrawField updates and draws the root.
    LUI_SetupRootRecord(LUI_GetRootRecord(LUI_ROOT_FULL), 0, 0, 640, 480, 1);
    ASSERT_EQ(Run(kFields), "");
    CL_SetOverstrike(0, 0);
  }
  // Clears the flag here too, since a test that ends in overstrike would otherwise leave it set
  // for whatever runs next in this process.
  void TearDown() override {
    CL_SetOverstrike(0, 0);
    LuiDrawingTest::TearDown();
  }

  // A negative value is sent as a key with its sign removed, any other as a character. {-K_HOME,
  // 'X'} is thus one key event followed by one character event.
  void Feed(const Input& input) {
    for (int v : input) {
      if (v < 0) {
        LUI_KeyEvent(0, 0, -v, 1, 0, 1);
      } else {
        LUI_CharEvent(0, v);
      }
    }
  }
  // Meant for ASCII: where char is signed, a byte above 127 turns negative here and Feed would
  // send it as a key.
  static Input Text(const std::string& s) { return Input(s.begin(), s.end()); }

  // The element's shown text.
  std::string Shown(const char* name) {
    // Reads the text through the element's registry reference and copies it before the pop,
    // because the pointer from lua_tostring is good only while Lua still holds the string.
    LUIElement* e = NamedElement(name);
    if (!e || e->textRef == LUI_NOREF) return "(none)";
    lua_rawgeti(L, LUA_REGISTRYINDEX, e->textRef);
    std::string text = lua_tostring(L, -1) ? lua_tostring(L, -1) : "(nil)";
    lua_pop(L, 1);
    return text;
  }
  // Looks up the field's userdata under its key in the element's table. The element still refers
  // to it after the pop, so the caret can be read then; -1 stands for no field.
  int Caret(const char* name) {
    lua_getfield(L, LUA_GLOBALSINDEX, name);
    lua_getfield(L, -1, LUI_TEXT_EDIT_FIELD);
    const auto* f = static_cast<const LUITextEditField*>(lua_touserdata(L, -1));
    lua_pop(L, 2);
    return f ? f->caret : -1;
  }
  // Empties the table after reading it, so a call reports just the completions since the one
  // before. Two completions would be joined by a space, so comparing with one entry also shows
  // that no second one was sent.
  std::string Done() {
    std::string out = Global("table.concat(Done, ' ')");
    EXPECT_EQ(Run("Done = {}"), "");
    return out;
  }

  // The texts one frame draws, with the caret where one is drawn: "text|caret position|caret".
  std::vector<std::string> DrawField() {
    // Starts from an empty list so the result holds one frame. Lines that are not text commands
    // are passed over.
    R_ResetCommandList(R_GetCurrentCommandList());
    LUI_UpdateRoot(0, LUI_ROOT_FULL_NAME, 0, 0, false, L);
    LUI_DrawRoot(0, LUI_ROOT_FULL_NAME, false, L);
    std::vector<std::string> out;
    for (const std::string& line : q7test::CmdListLines(R_GetCurrentCommandList())) {
      if (line.rfind("text \"", 0) != 0) continue;
      const size_t close = line.find("\" at ");
      std::string text = line.substr(6, close - 6);
      const size_t cursor = line.find(" cursor ");
      if (cursor != std::string::npos) {
        // The 8 skips " cursor " itself. From "cursor 2 | ..." the position is what stands before
        // the next space, 2, and the caret sign is the one character after it, giving "abc|2||".
        const size_t space = line.find(' ', cursor + 8);
        text += "|" + line.substr(cursor + 8, space - cursor - 8) + "|" + line.substr(space + 1, 1);
      }
      out.push_back(text);
    }
    return out;
  }
};

TEST_F(LuiTextEditTest, TypingAndEditKeysChangeTheTextAndCaret) {
  const struct {
    const char* setup;  // the arguments after the element
    Input input;
    const char* text;
    // Counts the characters before the caret, so 0 is the start and the text's length is the end.
    int caret;
  } cases[] = {
      {"5", Text("abcdefg"), "abcde", 5},
      {"5", Input{-K_INS, 'a', 'b', 'c', 'd', 'e', 'f', 'g'}, "abcde", 5},
      {"", Text("abcdefg"), "abcdefg", 7},
      {"0", Text("abcdefg"), "abcdefg", 7},
      {"-3", Text("abc"), "abc", 3},  // a negative length is no limit
      {"", Input{'a', 'b', -K_BACKSPACE, -K_BACKSPACE, -K_BACKSPACE}, "", 0},
      {"", Input{'a', 'b', 'c', -K_DEL, -K_KP_DEL}, "abc", 3},
      {"", Input{'a', 'b', 'c', -K_HOME, -K_DEL}, "bc", 0},
      {"", Input{'a', 'b', 'c', -K_LEFTARROW, -K_KP_LEFTARROW, 'X'}, "aXbc", 2},
      {"", Input{'a', 'b', 'c', -K_PGUP, -K_RIGHTARROW, -K_DPAD_RIGHT, -K_BACKSPACE}, "ac", 1},
      {"", Input{'a', 'b', 'c', -K_KP_HOME, -K_INS, 'X', 'Y'}, "XYc", 2},
      {"", Input{'a', 'b', -K_HOME, -K_KP_INS, 'X', 'Y', 'Z'}, "XYZ", 3},
      {"", Input{'a', 'b', 'c', -K_HOME, -K_END, 'd', -K_APAD_LEFT, -K_KP_END, 'e'}, "abcde", 5},
      {"", Input{'a', 'b', -K_HOME, -K_PGDN, -K_DPAD_LEFT, -K_KP_RIGHTARROW, 'c'}, "abc", 3},
      {"", Input{'a', 10, 13, 31, 127, 200, 0x263A, 'b', '~', ' '}, "ab~ ", 4},
      {"", Input{'a', -K_UPARROW, -K_TAB, 'b'}, "ab", 2},  // keys without a meaning here
  };
  // Two rows traced: after "abc", two left keys take the caret from 3 to 1 and X goes in there,
  // giving "aXbc" with the caret at 2. After "ab", home and insert, X and Y replace a and b, then
  // Z has nothing to replace and is appended.
  for (const auto& c : cases) {
    // The insert key in one row flips the client's flag, which a new field does not reset; without
    // this line the next row would start in overstrike.
    CL_SetOverstrike(0, 0);
    ASSERT_EQ(Run(std::string("F = Field(") + c.setup + ") M.setTextEditActive(F)"), "") << c.setup;
    Feed(c.input);
    EXPECT_EQ(Shown("F"), c.text) << c.setup << " " << c.text;
    EXPECT_EQ(Caret("F"), c.caret) << c.text;
    ASSERT_EQ(Run("M.setTextEditActive(F, false)"), "");
  }
  Done();
}

TEST_F(LuiTextEditTest, TheCaretStepsOverColourCodes) {
  ASSERT_EQ(Run("F = Field() M.setTextEditText(F, 'a^1b') M.setTextEditActive(F)"), "");
  EXPECT_EQ(Caret("F"), 4);
  // Home puts the caret at 0. One right key then passes 'a' and the two characters of ^1, which
  // ends at 3 and not at 1.
  Feed({-K_HOME, -K_RIGHTARROW});
  EXPECT_EQ(Caret("F"), 3) << "past the character and the code after it";
  Feed({-K_LEFTARROW});
  EXPECT_EQ(Caret("F"), 1) << "the code before the caret as a whole";
  // X goes in at 1, before the code. The caret would be at 2, and skipping ^1 takes it to 4, just
  // before 'b'.
  Feed({'X'});
  EXPECT_EQ(Shown("F"), "aX^1b");
  EXPECT_EQ(Caret("F"), 4) << "a typed character also steps over the code after it";
}

TEST_F(LuiTextEditTest, EachEndSendsOneCompletion) {
  ASSERT_EQ(Run("A = Field() B = Field() M.setTextEditActive(A)"), "");
  Feed(Text("one"));
  ASSERT_EQ(Run("M.setTextEditActive(A)"), "");
  EXPECT_EQ(Done(), "") << "activating the active field again ends nothing";
  // Starting B ends A as a finished entry, not a cancelled one: the event carries cancelled false
  // and A's text.
  ASSERT_EQ(Run("M.setTextEditActive(B)"), "");
  EXPECT_EQ(Done(), "false:one:true") << "the first field completes when the second starts";
  Feed(Text("two"));
  EXPECT_EQ(Shown("A"), "one");
  EXPECT_EQ(Shown("B"), "two");
  Feed({-K_ESCAPE});
  EXPECT_EQ(Done(), "true:two:true");
  EXPECT_EQ(Shown("B"), "two") << "a cancelled field keeps its text";
  EXPECT_FALSE(LUI_HasTextFieldFocus());
  EXPECT_FALSE(LUI_IsTextEntryActive());
  Feed({-K_ENTER, 'x'});
  EXPECT_EQ(Done(), "") << "an ended field hears nothing";
  EXPECT_EQ(Shown("B"), "two");

  const struct {
    int key;
    const char* done;
  } ends[] = {{K_ENTER, "false:z:true"},  {K_KP_ENTER, "false:z:true"}, {K_BUTTON_A, "false:z:true"},
              {K_ESCAPE, "true:z:true"}, {K_BUTTON_B, "true:z:true"}};
  // A new field for each key, as the key before has ended the last one. The enter keys and button
  // A finish the entry; escape and button B cancel it, and the typed z is reported in both cases.
  for (const auto& end : ends) {
    ASSERT_EQ(Run("C = Field() M.setTextEditActive(C)"), "");
    EXPECT_TRUE(LUI_HasTextFieldFocus());
    EXPECT_TRUE(LUI_IsTextEntryActive());
    Feed({'z', -end.key});
    EXPECT_EQ(Done(), end.done) << end.key;
  }
  ASSERT_EQ(Run("M.setTextEditActive(C, false)"), "");
  EXPECT_EQ(Done(), "") << "deactivating an ended field sends nothing";
}

TEST_F(LuiTextEditTest, PresetTextIsCleanedAndPlacesTheCaret) {
  // Lua receives a line feed and the byte 30 in this text. Both are dropped, which leaves six
  // characters and the caret after them.
  ASSERT_EQ(Run("F = Field() M.setTextEditText(F, 'one\\ntwo\\30') M.setTextEditActive(F)"), "");
  EXPECT_EQ(Shown("F"), "onetwo");
  EXPECT_EQ(Caret("F"), 6);
  ASSERT_EQ(Run("M.setTextEditText(F, string.rep('x', 300))"), "");
  EXPECT_EQ(Shown("F"), std::string(127, 'x'));
  ASSERT_EQ(Run("M.setTextEditText(F, 42)"), "");
  EXPECT_EQ(Shown("F"), "42");
  ASSERT_EQ(Run("M.setTextEditText(F, {})"), "");
  EXPECT_EQ(Shown("F"), "42") << "neither a text nor a number: ignored";
  // A field set up with a shorter limit cuts its text before the next edit.
  ASSERT_EQ(Run("M.setTextEditText(F, 'abcdef') F.m_LUITextEditField = nil M.setupTextEdit(F, 3) "
                "M.setTextEditText(F, 'abcdef')"),
            "");
  // Home alone changes no text, so the cut from "abcdef" to "abc" comes from the limit of 3 being
  // applied when the key is handled.
  Feed({-K_HOME});
  EXPECT_EQ(Shown("F"), "abc") << "the text past the limit is cut before the key";
  ASSERT_EQ(Run("P = ConstructLUIElement() M.setTextEditText(P, 'plain') M.setTextEditActive(P)"), "");
  EXPECT_EQ(Shown("P"), "plain") << "an element without a field just shows the text";
}

TEST_F(LuiTextEditTest, RowsRefuseWrongArguments) {
  const char* bad[] = {"M.setupTextEdit(3)", "M.setTextEditActive(nil)", "M.setTextEditActive(Field(), 1)",
                       "M.setTextEditText('x', 'y')"};
  // Run gives "(empty)" for a call that failed with an empty message and "" for one that
  // succeeded, so these rows must raise an error.
  for (const char* code : bad) EXPECT_EQ(Run(code), "(empty)") << code;
  EXPECT_EQ(Run("M.setTextEditActive(ConstructLUIElement(), true)"), "") << "no field: left alone";
}

TEST_F(LuiTextEditTest, AFieldGoneFromItsElementIsDropped) {
  ASSERT_EQ(Run("F = Field() M.setTextEditActive(F) F.m_LUITextEditField = nil"), "");
  // Removing the field tells the UI nothing by itself. The next character finds the element
  // without one, and the focus is given up.
  Feed({'a'});
  EXPECT_FALSE(LUI_HasTextFieldFocus());
  EXPECT_EQ(NamedElement("F")->props.spacing, 0u);
}

// Inactive, the field's text is drawn as any text; active, as one line with the caret at its
// index, '|' when inserting and '_' when overstriking. A password shows asterisks only.
TEST_F(LuiTextEditTest, TheFieldDrawsItsTextOrItsMask) {
  ASSERT_EQ(Run("F = Field() M.setTextEditText(F, 'abc')"), "");
  EXPECT_EQ(DrawField(), std::vector<std::string>{"abc"});
  ASSERT_EQ(Run("M.setTextEditActive(F)"), "");
  // The caret stands at 3 after the preset text, so one left key puts it at 2, the index drawn in
  // both caret forms below.
  Feed({-K_LEFTARROW});
  EXPECT_EQ(DrawField(), std::vector<std::string>{"abc|2||"});
  Feed({-K_INS});
  EXPECT_EQ(DrawField(), std::vector<std::string>{"abc|2|_"});
  // F is still on the root, so the frame draws two texts and the mask is the second: six asterisks
  // for the six letters.
  ASSERT_EQ(Run("M.setTextEditActive(F, false) S = Field(8, true) M.setTextEditText(S, 'secret')"), "");
  Done();
  const std::vector<std::string> shown = DrawField();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1], "******");
  // The element's own text can be longer than a field holds: the mask stays within its room.
  ASSERT_EQ(Run("M.setTextEditActive(S) M.setTextInC(S, string.rep('p', 200))"), "");
  const std::vector<std::string> longer = DrawField();
  ASSERT_EQ(longer.size(), 2u);
  EXPECT_EQ(longer[1].substr(0, 127), std::string(127, '*'));
  // No p may appear after the asterisks either, or part of the hidden text would be drawn.
  EXPECT_EQ(longer[1].find('p'), std::string::npos);
}

// One overstrike flag per client: what the chat line's INS set, a field types with, and a
// field's INS turns it back for the chat line.
TEST_F(LuiTextEditTest, TheOverstrikeFlagIsTheClientsOwn) {
  ASSERT_EQ(Run("F = Field() M.setTextEditText(F, 'abc') M.setTextEditActive(F)"), "");
  // Set after the field became active, so the field has to look at the flag when a character is
  // typed and not keep a copy from its start.
  CL_SetOverstrike(0, 1);
  Feed({-K_HOME, 'X'});
  EXPECT_EQ(Shown("F"), "Xbc");
  Feed({-K_INS});
  EXPECT_EQ(CL_GetOverstrike(0), 0u);
  // The insert key has just cleared the flag, so Y is inserted at 1 and pushes "bc" along instead
  // of replacing the b.
  Feed({'Y'});
  EXPECT_EQ(Shown("F"), "XYbc");
  Feed({-K_KP_INS});
  EXPECT_EQ(CL_GetOverstrike(0), 1u);
}

TEST(LuiCleanText, DropsHiddenBytesAndFollowsColours) {
  const struct {
    std::string text;
    // The length limits the source text and the size is the room in the buffer, its terminator
    // included: a size of 4 keeps "abc" of "abcdef".
    int length, size;
    bool dropLineFeeds;
    const char* out;
  } cases[] = {
      {"a\x1e" "b\x1f" "c", 99, 16, false, "abc"},
      {"a\nb", 99, 16, true, "ab"},
      {"a\nb", 99, 16, false, "a\nb"},
      {"abcdef", 3, 16, false, "abc"},
      {"abcdef", 99, 4, false, "abc"},
      {"a\xc3\xa9", 99, 3, false, "a\xc3"},  // the last character may be cut at the end of the room
      {"\xff\xfez", 99, 16, false, "\xff\xfez"},
      {"", 99, 1, false, ""},
  };
  for (const auto& c : cases) {
    char out[32];
    // Fills the buffer with a marker so the check of out[c.size] shows a write past the given
    // room. The sizes stay below 32, so that index is inside the buffer.
    memset(out, '#', sizeof(out));
    const int used = LUI_CleanText(c.text.c_str(), c.length, out, c.size, c.dropLineFeeds, nullptr);
    EXPECT_STREQ(out, c.out) << c.text;
    EXPECT_EQ(used, static_cast<int>(strlen(c.out)));
    EXPECT_EQ(out[c.size], '#');
  }
  // The state carries a colour from one call to the next: '3' is written out as ^3 ahead of the
  // text, and on return the state holds the last colour met.
  char state = '3';
  char out[32];
  LUI_CleanText("x^1y^7z", 99, out, sizeof(out), false, &state);
  EXPECT_STREQ(out, "^3x^1y^7z");
  EXPECT_EQ(state, 0) << "^7 clears the state";
  LUI_CleanText("^2q", 99, out, sizeof(out), false, &state);
  EXPECT_EQ(state, '2');
}

}  // namespace

namespace {

// The client's own character input reaches the field while the Lua UI has the focus, and the
// platform layer then maps keys as typed text.
TEST_F(LuiTextEditTest, TheClientsCharactersReachTheActiveField) {
  ASSERT_EQ(Run("F = Field() M.setTextEditActive(F)"), "");
  const uint32_t focus = g_clLocal[0].keyFocus;
  // The client passes characters to the UI under this focus. The old value is put back before the
  // checks, since g_clLocal is shared by whatever runs later.
  g_clLocal[0].keyFocus = CL_FOCUS_LUI;
  CL_CharEvent(0, 'h');
  CL_CharEvent(0, 'i');
  g_clLocal[0].keyFocus = focus;
  EXPECT_EQ(Shown("F"), "hi");
  EXPECT_TRUE(LUI_HasTextFieldFocus());
}

}  // namespace
