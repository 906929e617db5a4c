// Messages composed from script arguments: the marker bytes before keys and literal pieces,
// the copy rule for control bytes, players by name or number, message slots, and the pieces
// that are refused (with the error unwinding, or returning and the piece left out).
#include "game/script/gsc_message.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/config/game_messages.h"
#include "game/g_entity.h"
#include "game/g_level_fixture.h"
#include "game/g_records.h"
#include "script/scr_test_support.h"
#include "script/scr_vm.h"

namespace {

// One argument: a localized key, a text, an integer or a game entity.
struct Arg {
  enum Kind { KEY, TEXT, INT, ENTITY } kind;
  std::string text;
  int value = 0;
};
Arg Key(const char* k) { return {Arg::KEY, k}; }
Arg Text(const std::string& t) { return {Arg::TEXT, t}; }
Arg Int(int v) { return {Arg::INT, "", v}; }
Arg Entity(int n) { return {Arg::ENTITY, "", n}; }

class MessageTest : public LevelTest {
 protected:
  void SetUp() override {
    LevelTest::SetUp();
    StartLevel();
  }
  // Arguments are pushed last first: argument 0 is the top.
  static void Push(const std::vector<Arg>& args) {
    for (auto it = args.rbegin(); it != args.rend(); ++it) {
      switch (it->kind) {
        case Arg::KEY:
          Scr_AddIString(it->text.c_str());
          break;
        case Arg::TEXT:
          Scr_AddString(it->text.c_str());
          break;
        case Arg::INT:
          Scr_AddInt(it->value);
          break;
        case Arg::ENTITY:
          Scr_AddEntityNum(static_cast<uint32_t>(it->value), 0);
          break;
      }
    }
    g_scrVm.outCount = static_cast<uint32_t>(args.size());
    g_scrVm.inCount = 0;
  }
  // The composed message; raised tells whether a script error unwound it.
  static std::string Compose(const std::vector<Arg>& args, bool* raised, int size = GSC_GAME_MESSAGE_SIZE,
                             bool slots = false, bool numbers = false) {
    std::vector<char> buffer(static_cast<size_t>(size) + 8, '#');
    Push(args);
    *raised = ScriptRaisesError([&] {
      Scr_ConstructMessageString(0, static_cast<int>(args.size()) - 1, "Test Message", buffer.data(), size, slots,
                                 numbers);
    });
    Scr_ClearOutParams();
    for (int i = size; i < size + 8; i++) EXPECT_EQ(buffer[static_cast<size_t>(i)], '#') << "written past the end";
    return *raised ? std::string() : std::string(buffer.data());
  }
  static void Name(int clientNum, const char* name) {
    std::strncpy(G_GetEntities()[clientNum].client->name, name, sizeof(G_GetEntities()[clientNum].client->name) - 1);
  }
};

TEST_F(MessageTest, PiecesGetTheirMarkers) {
  Name(3, "Walker");
  struct Case {
    const char* label;
    std::vector<Arg> args;
    std::string expected;
    bool numbers;
  };
  const std::vector<Case> cases = {
      {"one key alone", {Key("GAME_MSG")}, "GAME_MSG", false},
      {"key, text, key", {Key("A_B"), Text("x"), Key("C")}, "A_B\x1fx\x1e" "C", false},
      {"an empty text adds nothing", {Key("A"), Text(""), Key("B")}, "A\x1e" "B", false},
      {"control bytes after a letter become dots", {Text("ab\x1f" "c\x16\x1e")}, "\x1f" "ab.c..", false},
      {"numbers are literal", {Int(-12), Key("K")}, "\x1f-12\x1eK", false},
      {"a player by name", {Entity(3)}, "\x1fWalker^7", false},
      {"a player by number", {Key("K"), Entity(3)}, "K\x1f=3=^7", true},
      {"a one-character key is not checked", {Key("-")}, "-", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    bool raised = false;
    EXPECT_EQ(Compose(c.args, &raised, GSC_GAME_MESSAGE_SIZE, false, c.numbers), c.expected);
    EXPECT_FALSE(raised);
  }
}

TEST_F(MessageTest, AFirstKeyOfTheGameMessageTableTravelsAsItsSlot) {
  Com_AddGameMessageKey("MP_SLOT_TEST_KEY");
  const int slot = Com_FindGameMessageSlot("MP_SLOT_TEST_KEY", 0);
  ASSERT_GE(slot, 0);
  bool raised = false;
  const std::string first = "-" + std::to_string(slot) + "-";
  EXPECT_EQ(Compose({Key("MP_SLOT_TEST_KEY"), Key("MP_SLOT_TEST_KEY")}, &raised, 64, true),
            first + "\x1eMP_SLOT_TEST_KEY");
  EXPECT_EQ(Compose({Key("MP_SLOT_TEST_KEY")}, &raised, 64, false), "MP_SLOT_TEST_KEY") << "slots off";
}

// A remote player's name carries no byte that would end the marker scheme or the quoted
// command the message travels in.
TEST_F(MessageTest, PlayerNamesLoseMarkerBytesAndQuotes) {
  Name(5, "a\"b\x1f" "c\x1e");
  bool raised = false;
  EXPECT_EQ(Compose({Entity(5)}, &raised), "\x1f" "a.b.c.^7");
}

TEST_F(MessageTest, RefusedPiecesRaiseAndWhenTheErrorReturnsAreLeftOut) {
  GameEntity* thing = G_Spawn();
  struct Case {
    const char* label;
    std::vector<Arg> args;
    int size;
    std::string leftWhenReturning;  // what composing writes when the error does not unwind
  };
  const std::vector<Case> cases = {
      {"a control byte before the first letter", {Text("\x1f" "c")}, 64, "\x1f.c"},
      {"a key with a character outside letters, digits and _", {Key("A-B")}, 64, "A-B"},
      {"an entity that is no player", {Entity(thing->s.number), Key("K")}, 64, "K"},
      {"a text that does not fit", {Key("AB"), Text("abcdefgh")}, 8, "AB"},
      {"a key that does not fit", {Text("ab"), Key("ABCDEFGH")}, 8, "\x1f" "ab"},
      {"a player that does not fit", {Key("AB"), Entity(3)}, 8, "AB"},
      {"one byte short: the terminator has no room", {Text("abcdefg")}, 8, ""},
  };
  Name(3, "Walker");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    bool raised = false;
    Compose(c.args, &raised, c.size);
    EXPECT_TRUE(raised);
    // Outside a running script the error returns and composing goes on.
    std::vector<char> buffer(static_cast<size_t>(c.size) + 8, '#');
    Push(c.args);
    Scr_ConstructMessageString(0, static_cast<int>(c.args.size()) - 1, "Test Message", buffer.data(), c.size, false,
                               false);
    Scr_ClearOutParams();
    EXPECT_EQ(std::string(buffer.data()), c.leftWhenReturning);
    for (int i = c.size; i < c.size + 8; i++) EXPECT_EQ(buffer[static_cast<size_t>(i)], '#');
  }
}

TEST_F(MessageTest, NoArgumentsGiveTheEmptyText) {
  char buffer[4] = "xyz";
  Scr_ConstructMessageString(0, -1, "Test Message", buffer, sizeof(buffer), true, true);
  EXPECT_STREQ(buffer, "");
}

}  // namespace
