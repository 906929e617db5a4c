// menuc: compiles menu text into the JSON records zonetool lays out as "menufile" and "menu"
// assets, one file per asset, and prints the manifest lines that name them.
//
//   menuc build <source> <output folder> <menu file name>
//   menuc dis <zone file>
//
// The text is a list of menuDef blocks, each with its keywords and itemDef blocks:
//
//   menuDef
//   {
//     name "main"
//     rect 0 0 640 480 0 0
//     priority 5
//     visible when ( 1 )
//     onOpen
//     {
//       "lerp alpha from 0 to 1 over 0.5"
//       if ( 2 > 1 ) { setLocalVarInt "count" ( 3 + 4 ) } else { "close self" }
//     }
//     execKey 13 { "close self" }
//     itemDef { name "play" type 1 text "@MENU_PLAY" action { "open lobby" } }
//   }
//
// A handler block holds command texts (quoted), "if ( expression ) { ... }" with an optional
// "else { ... }", and "setLocalVarBool|Int|Float|String" with a quoted name and a bracketed
// expression. Expressions are written in their stored infix order, a blank between tokens:
// numbers, quoted texts, operators and brackets; a function is its name and "(" ("int (",
// "string (", "float (", "fn<id> (" for the others).
//
// A list box (type 6) takes its layout after its other keywords: "elementWidth <w>",
// "elementHeight <h>", "elementStyle <style>", up to 16 "column <pos> <posY> <width> <height>
// <maxChars> <alignment>", the flags "notselectable", "noScrollBars" and "usePaging",
// "selectBorder <r> <g> <b> <a>", "selectIcon <material>", "elementHeightExp ( expression )" and
// "doubleClick { ... }".

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "menuc.h"
#include "ui/menus/ui_menu_def.h"

namespace {

// A word's position in this table is its operator number, so "<" is 8 and "&&" is 14, and both
// word lookups at the end of the file depend on that. The array is sized by OP_FIRSTFUNCTION: an
// operator added below that limit needs its word at the same place here, because a slot left out
// would be a null pointer that Menuc_OperatorOfWord compares with a string.
const char* const kOperatorWords[OP_FIRSTFUNCTION] = {
    "NOOP", ")", "*", "/", "%", "+", "-", "!", "<", "<=", ">", ">=", "==", "!=", "&&", "||",
    "(", ",", "&", "|", "~", "<<", ">>", "dvarint(static)", "dvarbool(static)", "dvarfloat(static)",
    "dvarstring(static)", "int", "string", "float"};

// ---- the source's words ----

struct Word {
  std::string text;
  // Keeps the text "}" apart from the bracket }: Peek matches bare words only, so a quoted text
  // can hold any keyword or bracket without ending a block.
  bool quoted;
  int line;
};

// Splits the source at blanks and quotes only, so brackets need blanks around them: "( 3" is two
// words, but "(3" is one and no parser method would see its bracket. A comment is recognised only
// where a word could start, and its line end is left for the next round, which counts it. On
// failure the words read so far stay in the list.
bool ReadWords(const std::string& source, std::vector<Word>* words, std::string* error) {
  int line = 1;
  for (size_t i = 0; i < source.size();) {
    const char c = source[i];
    if (c == '\n') line++;
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      i++;
    } else if (c == '/' && i + 1 < source.size() && source[i + 1] == '/') {
      while (i < source.size() && source[i] != '\n') i++;
    } else if (c == '"') {
      std::string text;
      for (i++; i < source.size() && source[i] != '"'; i++) {
        if (source[i] == '\\' && i + 1 < source.size()) i++;
        // This test comes after the backslash step, so a backslash at the end of a line does not
        // carry a text on to the next one.
        if (source[i] == '\n') {
          *error = "line " + std::to_string(line) + ": a text runs past its line";
          return false;
        }
        text += source[i];
      }
      // The loop stops either on the closing quote or at the end of the source; only the first may
      // be stepped over below.
      if (i == source.size()) {
        *error = "line " + std::to_string(line) + ": a text has no closing quote";
        return false;
      }
      i++;
      words->push_back({text, true, line});
    } else {
      const size_t start = i;
      while (i < source.size() && !strchr(" \t\r\n\"", source[i])) i++;
      words->push_back({source.substr(start, i - start), false, line});
    }
  }
  return true;
}

// ---- JSON pieces ----

std::string Quote(const std::string& text) {
  // Gives a JSON string with its quotes. Bytes from 0x80 up pass through unchanged, so text in a
  // multi-byte encoding keeps its bytes.
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    // The cast matters where char is signed: without it a byte such as 0xE9 would be negative,
    // count as below 0x20 and be written as an escape.
    if (static_cast<unsigned char>(c) < 0x20) {
      char escape[8];
      snprintf(escape, sizeof(escape), "\\u%04x", c);
      out += escape;
      continue;
    }
    out += c;
  }
  return out + "\"";
}

std::string Number(float v) {
  char text[32];
  // Nine significant digits are enough for a float to read back as the same value: 0.1 is written
  // as 0.100000001.
  snprintf(text, sizeof(text), "%.9g", static_cast<double>(v));
  return text;
}

// A record object from offset keys in order.
class Record {
 public:
  // The value must already be JSON text, since it is pasted in as it stands; plain text has to go
  // through Quote first. Setting an offset again replaces its value, which is why a keyword
  // written twice in a block usually keeps its last value.
  Record& Set(int offset, const std::string& value) {
    fields_[offset] = value;
    return *this;
  }
  Record& I32(int offset, const std::vector<int>& values) { return Set(offset, Typed("i32", values)); }
  Record& U32(int offset, uint32_t value) { return Set(offset, "{\"u32\": " + std::to_string(value) + "}"); }
  Record& U8(int offset, const std::vector<int>& values) { return Set(offset, Typed("u8", values)); }
  Record& F32(int offset, const std::vector<float>& values) {
    std::string list;
    for (size_t i = 0; i < values.size(); i++) list += (i ? ", " : "") + Number(values[i]);
    return Set(offset, "{\"f32\": [" + list + "]}");
  }
  bool Empty() const { return fields_.empty(); }
  // Fields come out in rising offset order, however they were set, because the map sorts its
  // integer keys. Set(8, Quote("b")).I32(0, {5}) gives {"0": {"i32": [5]}, "8": "b"}.
  std::string Text() const {
    std::string out = "{";
    bool first = true;
    for (const auto& [offset, value] : fields_) {
      out += (first ? "" : ", ") + std::string("\"") + std::to_string(offset) + "\": " + value;
      first = false;
    }
    return out + "}";
  }

 private:
  static std::string Typed(const char* type, const std::vector<int>& values) {
    std::string list;
    for (size_t i = 0; i < values.size(); i++) list += (i ? ", " : "") + std::to_string(values[i]);
    return std::string("{\"") + type + "\": [" + list + "]}";
  }
  std::map<int, std::string> fields_;
};

// ---- the compiler ----

class Compiler {
 public:
  // Parsing is one forward pass: a method that succeeds leaves the cursor just past what it read,
  // and one that fails has recorded the error and returns false, which callers hand straight up.
  // Blocks are turned into JSON text from the inside out, so a parent receives its children as
  // finished strings.
  explicit Compiler(std::vector<Word> words) : words_(std::move(words)) {}

  // Menus are returned in source order as pairs of name and JSON. A source with no words succeeds
  // with an empty list. After a failure the list may hold the menus that came before the bad one,
  // so the result must be checked first.
  bool Menus(std::vector<std::pair<std::string, std::string>>* menus) {
    while (!AtEnd()) {
      if (!Expect("menuDef") || !Expect("{")) return false;
      std::string name, json;
      if (!Menu(&name, &json)) return false;
      menus->push_back({name, json});
    }
    return true;
  }
  const std::string& Error() const { return error_; }

 private:
  bool AtEnd() const { return at_ >= words_.size(); }
  bool Fail(const std::string& what) {
    // The first error wins. Callers can therefore call Fail again with a more general message
    // after an inner method failed, and the more exact one is kept.
    if (error_.empty()) {
      // The line of the word last read: the one found wrong.
      const int line = at_ > 0 ? words_[at_ - 1].line : words_.empty() ? 0 : words_[0].line;
      error_ = "line " + std::to_string(line) + ": " + what;
    }
    return false;
  }
  bool Next(Word* word) {
    if (AtEnd()) return Fail("the text ends early");
    *word = words_[at_++];
    return true;
  }
  // Returns false at the end of the words as well. The block loops rely on this: with a closing
  // bracket missing, they go on to Next, which reports the early end and stops them.
  bool Peek(const char* text) const { return !AtEnd() && !words_[at_].quoted && words_[at_].text == text; }
  bool Expect(const char* text) {
    if (!Peek(text)) return Fail(std::string("expected ") + text);
    at_++;
    return true;
  }
  bool Text(std::string* out) {
    Word w;
    if (!Next(&w)) return false;
    if (!w.quoted) return Fail("expected a quoted text, found " + w.text);
    *out = w.text;
    return true;
  }
  bool Int(int* out) {
    Word w;
    if (!Next(&w)) return false;
    char* end = nullptr;
    errno = 0;
    // Base 0 takes the C prefixes, so 0x10 is 16 and 010 is 8. Expression reads its whole numbers
    // in base 10 instead.
    const long v = strtol(w.text.c_str(), &end, 0);
    // errno catches numbers too big for a long, and the range test catches those that fit a 64-bit
    // long but not an int. Both are needed, since the size of long depends on the platform.
    if (w.quoted || !*w.text.c_str() || *end || errno || v < INT32_MIN || v > INT32_MAX) {
      return Fail("expected a whole number, found " + w.text);
    }
    *out = static_cast<int>(v);
    return true;
  }
  bool Float(float* out) {
    Word w;
    if (!Next(&w)) return false;
    char* end = nullptr;
    const float v = strtof(w.text.c_str(), &end);
    if (w.quoted || w.text.empty() || *end) return Fail("expected a number, found " + w.text);
    *out = v;
    return true;
  }
  bool Floats(int n, std::vector<float>* out) {
    out->resize(n);
    for (int i = 0; i < n; i++) {
      if (!Float(&(*out)[i])) return false;
    }
    return true;
  }

  // An expression in brackets: "( tokens )", the outer brackets not stored.
  bool Expression(std::string* out) {
    if (!Expect("(")) return false;
    std::vector<std::string> entries;
    int depth = 0;
    for (;;) {
      Word w;
      if (!Next(&w)) return false;
      // Only a closing bracket at depth 0 ends the expression. One at a greater depth closes an
      // inner bracket or a function call and is stored as an operator.
      if (!w.quoted && w.text == ")" && depth == 0) break;
      Record entry, value;
      if (w.quoted) {
        value.Set(0, Quote(w.text)).U32(8, UI_OPERAND_STRING);
        entry.Set(0, value.Text()).U32(12, EET_OPERAND);
      } else if (const int op = Menuc_OperatorOfWord(w.text); op >= 0) {
        if (op == OP_LEFTPAREN) depth++;
        if (op == OP_RIGHTPAREN) depth--;
        // A function and its opening bracket become one entry, so the bracket is read here and not
        // stored, yet it still raises the depth for its closing partner. In "( int ( 2.5 ) )" the
        // entries are int, 2.5 and ")"; the last bracket then finds depth 0 and ends the
        // expression.
        if (Menuc_IsFunction(op)) {
          if (!Expect("(")) return false;
          depth++;
        }
        value.I32(0, {op});
        entry.Set(0, value.Text()).U32(12, EET_OPERATOR);
      } else {
        char* end = nullptr;
        const long i = strtol(w.text.c_str(), &end, 10);
        // A number is an integer if all of it reads in base 10 and fits 32 bits; otherwise it is
        // tried as a float. So 7 is an integer, 7.0 a float, and 0x10 the float 16, because base
        // 10 stops at the x while strtof accepts hexadecimal.
        if (!*end && i >= INT32_MIN && i <= INT32_MAX) {
          value.I32(0, {static_cast<int>(i)}).U32(8, UI_OPERAND_INT);
        } else {
          const float f = strtof(w.text.c_str(), &end);
          if (*end) return Fail("not a token of an expression: " + w.text);
          value.F32(0, {f}).U32(8, UI_OPERAND_FLOAT);
        }
        entry.Set(0, value.Text()).U32(12, EET_OPERAND);
      }
      entries.push_back(entry.Text());
    }
    if (entries.empty()) return Fail("an empty expression");
    std::string list;
    for (size_t i = 0; i < entries.size(); i++) list += (i ? ", " : "") + entries[i];
    // The cache as a fresh statement holds it: mode 0, never evaluated.
    Record st;
    st.Set(8, "[" + list + "]").I32(24, {0, 0, 0, 0, 0, -1, -1, -1, -1});
    *out = Record().Set(0, st.Text()).Text();
    return true;
  }

  // A handler block: the 8-byte reference to its handler set.
  bool Handlers(std::string* out) {
    if (!Expect("{")) return false;
    std::vector<std::string> handlers;
    while (!Peek("}")) {
      Word w;
      if (!Next(&w)) return false;
      Record handler;
      if (w.quoted) {
        handler.Set(0, Quote(w.text)).U8(8, {EVENT_UNCONDITIONAL});
      } else if (w.text == "if") {
        std::string condition, then;
        if (!Expression(&condition) || !Handlers(&then)) return false;
        handler.Set(0, Record().Set(0, then).Set(8, condition).Text()).U8(8, {EVENT_IF});
        // The if handler is stored before looking for an else, which becomes a separate handler
        // right after it: "if ( 1 ) { "a" } else { "b" }" adds two entries, EVENT_IF and then
        // EVENT_ELSE. An else anywhere but straight after an if block reaches the error below.
        handlers.push_back(Record().Set(0, handler.Text()).Text());
        if (!Peek("else")) continue;
        at_++;
        std::string otherwise;
        if (!Handlers(&otherwise)) return false;
        handler = Record();
        handler.Set(0, otherwise).U8(8, {EVENT_ELSE});
      } else if (w.text.rfind("setLocalVar", 0) == 0) {
        static const std::map<std::string, int> kinds = {{"setLocalVarBool", EVENT_SET_LOCAL_VAR_BOOL},
                                                         {"setLocalVarInt", EVENT_SET_LOCAL_VAR_INT},
                                                         {"setLocalVarFloat", EVENT_SET_LOCAL_VAR_FLOAT},
                                                         {"setLocalVarString", EVENT_SET_LOCAL_VAR_STRING}};
        auto kind = kinds.find(w.text);
        if (kind == kinds.end()) return Fail("unknown handler " + w.text);
        std::string name, value;
        if (!Text(&name) || !Expression(&value)) return false;
        const std::string set = Record().Set(0, Quote(name)).Set(8, value).Text();
        handler.Set(0, Record().Set(0, set).Text()).U8(8, {kind->second});
      } else {
        return Fail("expected a command text, if or setLocalVar..., found " + w.text);
      }
      handlers.push_back(Record().Set(0, handler.Text()).Text());
    }
    at_++;
    std::string list;
    for (size_t i = 0; i < handlers.size(); i++) list += (i ? ", " : "") + handlers[i];
    *out = Record().Set(0, Record().Set(8, "[" + list + "]").Text()).Text();
    return true;
  }

  // "execKey <key> { ... }" entries, chained in the order written.
  bool KeyChain(std::vector<std::pair<int, std::string>>* keys) {
    int key;
    std::string action;
    if (!Int(&key) || !Handlers(&action)) return false;
    keys->push_back({key, action});
    return true;
  }
  // Each node contains the whole text of its successor at 16, so the chain is built from the back.
  // For keys 13 and 27, the node of 27 is made first and then put inside the node of 13, which
  // becomes the head. No keys give an empty string, which is not JSON, so callers test for that
  // first.
  static std::string Chain(const std::vector<std::pair<int, std::string>>& keys) {
    std::string next;
    for (size_t i = keys.size(); i-- > 0;) {
      Record node;
      node.I32(0, {keys[i].first}).Set(8, keys[i].second);
      if (!next.empty()) node.Set(16, next);
      next = node.Text();
    }
    return next;
  }

  // Reads the keywords that menus and items share. A word that is not one of them is no error: the
  // result is true with handled false, and the caller tries its own keywords. The result must be
  // tested before handled, which is already true when a value turns out to be bad.
  bool Window(const std::string& word, Record* window, bool* handled) {
    *handled = true;
    std::vector<float> f;
    int i;
    std::string text;
    if (word == "name" || word == "group") {
      if (!Text(&text)) return false;
      window->Set(word == "name" ? 0 : 48, Quote(text));
      // Menu needs the plain name for its file, so it is kept outside the record too. Items pass
      // through here as well and overwrite it, which Menu undoes after each item.
      if (word == "name") name_ = text;
    } else if (word == "rect") {
      int h, v;
      if (!Floats(4, &f) || !Int(&h) || !Int(&v)) return false;
      // The rectangle is written twice with the same values: four floats at 8 followed by the two
      // alignment bytes at 24, and again at 28 and 44.
      window->F32(8, f).U8(24, {h, v}).F32(28, f).U8(44, {h, v});
    } else if (word == "style" || word == "border" || word == "ownerdraw" || word == "ownerdrawFlag") {
      if (!Int(&i)) return false;
      window->I32(word == "style" ? 56 : word == "border" ? 60 : word == "ownerdraw" ? 64 : 68, {i});
    } else if (word == "borderSize") {
      if (!Floats(1, &f)) return false;
      window->F32(72, f);
    } else if (word == "staticFlags") {
      if (!Int(&i)) return false;
      // Int accepts nothing above 2147483647, so flags that use the top bit have to be written as
      // a negative number: -1 is stored as 4294967295.
      window->U32(76, static_cast<uint32_t>(i));
    } else if (word == "forecolor" || word == "backcolor" || word == "bordercolor" || word == "outlinecolor" ||
               word == "disablecolor") {
      if (!Floats(4, &f)) return false;
      // Each colour is four floats, 16 bytes, and the five lie one after another from 88 to 168.
      window->F32(word == "forecolor" ? 88 : word == "backcolor" ? 104 : word == "bordercolor" ? 120
                                                                 : word == "outlinecolor" ? 136 : 152,
                  f);
    } else if (word == "background") {
      if (!Text(&text)) return false;
      window->Set(168, Quote(text));
    } else {
      *handled = false;
    }
    return true;
  }

  // Reads a menu whose opening bracket is already taken, up to and including the closing one.
  // Keywords may come in any order; most replace an earlier value, while itemDef and execKey add
  // to a list.
  bool Menu(std::string* name, std::string* json) {
    Record window, data;
    std::vector<std::string> items;
    std::vector<std::pair<int, std::string>> keys;
    data.I32(168, {-1});
    // Without this, a menu that gives no name would take over the one before it and pass the check
    // at the end.
    name_.clear();
    while (!Peek("}")) {
      Word w;
      if (!Next(&w)) return false;
      bool handled;
      // The shared window keywords are tried first, so a word that Window knows can never reach
      // the tables below.
      if (!Window(w.text, &window, &handled)) return false;
      if (handled) continue;
      static const std::map<std::string, int> scripts = {{"onOpen", 24}, {"onCloseRequest", 32}, {"onClose", 40},
                                                         {"onEsc", 48}, {"onFocusDueToClose", 56}};
      static const std::map<std::string, int> expressions = {{"rectX", 112},     {"rectY", 120},
                                                             {"rectW", 128},     {"rectH", 136},
                                                             {"openSound", 144}, {"closeSound", 152},
                                                             {"soundName", 160}};
      std::string text;
      int i;
      std::vector<float> f;
      if (auto s = scripts.find(w.text); s != scripts.end()) {
        if (!Handlers(&text)) return false;
        data.Set(s->second, text);
      } else if (w.text == "execKey") {
        if (!KeyChain(&keys)) return false;
      } else if (w.text == "visible") {
        if (!Expect("when") || !Expression(&text)) return false;
        data.Set(72, text);
      } else if (w.text == "exp") {
        Word what;
        if (!Next(&what)) return false;
        auto e = expressions.find(what.text);
        if (e == expressions.end()) return Fail("no menu expression " + what.text);
        if (!Expression(&text)) return false;
        data.Set(e->second, text);
      } else if (w.text == "fullscreen" || w.text == "fadeCycle") {
        if (!Int(&i)) return false;
        data.I32(w.text == "fullscreen" ? 0 : 4, {i});
      } else if (w.text == "fade") {
        if (!Floats(3, &f)) return false;
        data.F32(8, f);
      } else if (w.text == "blurWorld") {
        if (!Floats(1, &f)) return false;
        data.F32(20, f);
      } else if (w.text == "allowedBinding" || w.text == "soundName") {
        if (!Text(&text)) return false;
        data.Set(w.text == "allowedBinding" ? 80 : 88, Quote(text));
      } else if (w.text == "focusColor") {
        if (!Floats(4, &f)) return false;
        data.F32(96, f);
      } else if (w.text == "priority") {
        // If the number itself cannot be read, Int's message is the one reported, because Fail
        // keeps the first.
        if (!Int(&i) || i < 0 || i > 255) return Fail("a priority is 0 to 255");
        data.U8(280, {i});
      } else if (w.text == "itemDef") {
        // Item changes name_ whenever an item has a name. Putting the menu's own back also covers
        // an itemDef written before the menu's name: the name is then empty again, and an item's
        // name cannot stand in for it.
        const std::string menuName = name_;
        if (!Expect("{") || !Item(&text)) return false;
        name_ = menuName;
        items.push_back(Record().Set(0, text).Text());
      } else {
        return Fail("unknown menu keyword " + w.text);
      }
    }
    at_++;
    if (name_.empty()) return Fail("a menu without a name");
    if (!keys.empty()) data.Set(64, Chain(keys));
    std::string list;
    for (size_t i = 0; i < items.size(); i++) list += (i ? ", " : "") + items[i];
    Record menu;
    menu.Set(0, data.Text()).Set(8, window.Text());
    if (!items.empty()) menu.Set(192, "[" + list + "]");
    *name = name_;
    *json = menu.Text();
    return true;
  }

  // Reads one item after its opening bracket. Whatever depends on the item's kind is gathered
  // first and settled after the closing bracket, so "type" may stand anywhere among the keywords.
  bool Item(std::string* json) {
    Record item, window;
    // A dataType of -1 means none was given; it then follows the type.
    int type = 0, dataType = -1;
    std::vector<std::pair<int, std::string>> keys;
    std::vector<std::string> expressions;
    std::string typeData;
    Record listBox;
    std::vector<int> columns;
    std::string listBoxWord;  // the first list-box keyword, for the error on another kind
    while (!Peek("}")) {
      Word w;
      if (!Next(&w)) return false;
      bool handled;
      if (!Window(w.text, &window, &handled)) return false;
      if (handled) continue;
      static const std::map<std::string, int> scripts = {
          {"mouseEnterText", 264}, {"mouseExitText", 272}, {"mouseEnter", 280}, {"mouseExit", 288},
          {"action", 296},         {"onAccept", 304},      {"onFocus", 312},    {"hasFocus", 320},
          {"leaveFocus", 328}};
      static const std::map<std::string, int> texts = {{"text", 240},    {"dvar", 336},     {"dvarTest", 344},
                                                       {"enableDvar", 360}, {"localVar", 368}};
      // Some words occur in two tables with different meanings: "text" alone stores a fixed text
      // at 240, while "exp text" stores an expression at 440.
      static const std::map<std::string, int> expressionFields = {
          {"visible", 424}, {"disabled", 432}, {"text", 440}, {"material", 448}, {"textAlignY", 496}};
      std::string text;
      int i;
      std::vector<float> f;
      if (auto s = scripts.find(w.text); s != scripts.end()) {
        if (!Handlers(&text)) return false;
        item.Set(s->second, text);
      } else if (auto t = texts.find(w.text); t != texts.end()) {
        if (!Text(&text)) return false;
        item.Set(t->second, Quote(text));
      } else if (w.text == "type" || w.text == "dataType") {
        if (!Int(&i) || i < 0 || i >= ITEM_TYPE_COUNT) return Fail("an item kind is 0 to 23");
        (w.text == "type" ? type : dataType) = i;
      } else if (w.text == "dvarFlags" || w.text == "textFont" || w.text == "textStyle" || w.text == "textAlign") {
        if (!Int(&i)) return false;
        item.I32(w.text == "dvarFlags" ? 376 : w.text == "textFont" ? 208 : w.text == "textStyle" ? 228 : 212, {i});
      } else if (w.text == "textScale" || w.text == "textAlignX" || w.text == "textAlignY" || w.text == "feeder") {
        if (!Floats(1, &f)) return false;
        item.F32(w.text == "textScale" ? 224 : w.text == "textAlignX" ? 216 : w.text == "textAlignY" ? 220 : 392, f);
      } else if (w.text == "visible" || w.text == "disabled") {
        if (!Expect("when") || !Expression(&text)) return false;
        item.Set(expressionFields.at(w.text), text);
      } else if (w.text == "exp") {
        Word what;
        if (!Next(&what)) return false;
        // visible and disabled have their own form with "when", so after "exp" they are turned
        // away: they fall to the number branch, where they fail to read as one. A number there is
        // a target, and its expression joins the list at 416 instead of having a field of its own.
        if (auto e = expressionFields.find(what.text); e != expressionFields.end() && what.text != "visible" &&
                                                        what.text != "disabled") {
          if (!Expression(&text)) return false;
          item.Set(e->second, text);
        } else {
          char* end = nullptr;
          const long target = strtol(what.text.c_str(), &end, 10);
          if (*end || target < 0 || target >= ITEM_EXPRESSION_TARGET_COUNT) return Fail("no item expression " + what.text);
          if (!Expression(&text)) return false;
          expressions.push_back(Record().I32(0, {static_cast<int>(target)}).Set(8, text).Text());
        }
      } else if (w.text == "execKey") {
        if (!KeyChain(&keys)) return false;
      } else if (w.text == "edit") {
        int maxChars;
        if (!Floats(3, &f) || !Int(&maxChars)) return false;
        Record data;
        data.F32(0, f).I32(16, {maxChars, 0, 0, 0});
        typeData = Hex(f, maxChars);
      } else if (w.text == "multi") {
        // Each choice is a pair of texts, the one shown and then its value, kept in two lists of
        // equal length. The second list starts at 256 because the first has room for 32 references
        // of 8 bytes. The number of choices goes to 640.
        if (!Expect("{")) return false;
        std::vector<std::string> shown, values;
        while (!Peek("}")) {
          std::string a, b;
          if (!Text(&a) || !Text(&b)) return false;
          shown.push_back(Record().Set(0, Quote(a)).Text());
          values.push_back(Record().Set(0, Quote(b)).Text());
        }
        at_++;
        if (shown.size() > MENU_MULTI_MAX) return Fail("a multiple-choice item holds at most 32 values");
        Record data;
        data.Set(0, "[" + Join(shown) + "]").Set(256, "[" + Join(values) + "]");
        data.I32(640, {static_cast<int>(shown.size()), 1});
        typeData = data.Text();
      } else if (w.text == "dvarEnum") {
        if (!Text(&text)) return false;
        typeData = Quote(text);
      } else if (IsListBoxWord(w.text)) {
        // Only the word is remembered here. Whether the item is a list box cannot be judged yet,
        // as its type may still follow.
        if (listBoxWord.empty()) listBoxWord = w.text;
        if (!ListBoxField(w.text, &listBox, &columns)) return false;
      } else {
        return Fail("unknown item keyword " + w.text);
      }
    }
    at_++;
    if (dataType < 0) dataType = type;
    if (!listBoxWord.empty() && Item_TypeDataKindOf(type) != ITEM_DATA_LISTBOX) {
      return Fail(listBoxWord + " is a list box's, not of an item of kind " + std::to_string(type));
    }
    // Columns lie flat, six numbers each, so 12 numbers are a count of 2. Sixteen columns take 16
    // * 6 * 4 = 384 bytes from 32, ending at 416, where the doubleClick reference begins.
    if (!columns.empty()) listBox.I32(28, {static_cast<int>(columns.size() / 6)}).I32(32, columns);
    item.Set(0, window.Text()).I32(196, {type, dataType});
    if (!keys.empty()) item.Set(352, Chain(keys));
    if (!expressions.empty()) item.Set(416, "[" + Join(expressions) + "]");
    // The item's final kind decides what goes to 400. A kind that has data gets an entry even when
    // no keyword supplied any, for example an edit field with zeros for its limits; a kind without
    // data leaves the field unset.
    switch (Item_TypeDataKindOf(type)) {
      case ITEM_DATA_EDITFIELD: item.Set(400, typeData.empty() ? Hex({0, 0, 0}, 0) : typeData); break;
      case ITEM_DATA_LISTBOX: item.Set(400, listBox.Text()); break;
      case ITEM_DATA_MULTI: item.Set(400, typeData.empty() ? "{}" : typeData); break;
      case ITEM_DATA_ENUMDVAR: item.Set(400, typeData.empty() ? "\"\"" : typeData); break;
      case ITEM_DATA_TICKER: item.Set(400, "{\"zero\": 12}"); break;
      case ITEM_DATA_TEXTSCROLL: item.Set(400, "{\"zero\": 4}"); break;
      case ITEM_DATA_NONE: break;
    }
    *json = item.Text();
    return true;
  }

  // This list and the branches of ListBoxField must be kept in step. The last branch there takes
  // any remaining word as elementHeightExp, so a word added only here would be read as an
  // expression and stored at 464.
  static bool IsListBoxWord(const std::string& word) {
    static const char* const kWords[] = {"elementWidth", "elementHeight", "elementStyle", "column",
                                         "notselectable", "noScrollBars", "usePaging", "selectBorder",
                                         "selectIcon", "doubleClick", "elementHeightExp"};
    for (const char* w : kWords) {
      if (word == w) return true;
    }
    return false;
  }

  // One keyword of a list box's data, into its record; columns gather six numbers each.
  bool ListBoxField(const std::string& word, Record* data, std::vector<int>* columns) {
    std::vector<float> f;
    std::string text;
    int i;
    if (word == "elementWidth" || word == "elementHeight") {
      if (!Floats(1, &f)) return false;
      data->F32(word == "elementWidth" ? 16 : 20, f);
    } else if (word == "elementStyle") {
      if (!Int(&i)) return false;
      data->I32(24, {i});
    } else if (word == "column") {
      // The test runs before a column is read, and a column adds exactly six numbers or stops the
      // compile, so the size is a multiple of six and equality is enough to catch the seventeenth.
      if (columns->size() == 6 * ITEM_LISTBOX_MAX_COLUMNS) return Fail("a list box holds at most 16 columns");
      for (int n = 0; n < 6; n++) {
        if (!Int(&i)) return false;
        columns->push_back(i);
      }
    } else if (word == "notselectable" || word == "noScrollBars" || word == "usePaging") {
      // These three take no value; being written at all sets them to 1.
      data->I32(word == "notselectable" ? 424 : word == "noScrollBars" ? 428 : 432, {1});
    } else if (word == "selectBorder") {
      if (!Floats(4, &f)) return false;
      data->F32(436, f);
    } else if (word == "selectIcon") {
      if (!Text(&text)) return false;
      data->Set(456, Quote(text));
    } else if (word == "doubleClick") {
      if (!Handlers(&text)) return false;
      data->Set(416, text);
    } else {
      if (!Expression(&text)) return false;
      data->Set(464, text);
    }
    return true;
  }

  // The 32 bytes of an edit field's data.
  static std::string Hex(const std::vector<float>& f, int maxChars) {
    itemEditFieldData data = {};
    data.minVal = f[0];
    data.maxVal = f[1];
    data.stepVal = f[2];
    data.maxChars = maxChars;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&data);
    std::string hex;
    char two[3];
    for (size_t i = 0; i < sizeof(data); i++) {
      snprintf(two, sizeof(two), "%02x", bytes[i]);
      hex += two;
    }
    return "{\"hex\": \"" + hex + "\"}";
  }
  static std::string Join(const std::vector<std::string>& parts) {
    std::string out;
    for (size_t i = 0; i < parts.size(); i++) out += (i ? ", " : "") + parts[i];
    return out;
  }

  std::vector<Word> words_;
  size_t at_ = 0;
  std::string error_;
  std::string name_;
};

// Nothing is written until the whole source has compiled, so a mistake in the text leaves the
// folder untouched. A failed write stops the run at once, and files already written stay. Manifest
// lines go to stdout and errors to stderr, so the manifest can be redirected by itself.
int Build(const char* source, const char* folder, const char* fileName) {
  std::ifstream in(source, std::ios::binary);
  if (!in) {
    fprintf(stderr, "menuc: cannot read %s\n", source);
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  std::vector<Word> words;
  std::string error;
  if (!ReadWords(text.str(), &words, &error)) {
    fprintf(stderr, "menuc: %s: %s\n", source, error.c_str());
    return 1;
  }
  Compiler compiler(std::move(words));
  std::vector<std::pair<std::string, std::string>> menus;
  if (!compiler.Menus(&menus)) {
    fprintf(stderr, "menuc: %s: %s\n", source, compiler.Error().c_str());
    return 1;
  }
  std::string names;
  for (size_t i = 0; i < menus.size(); i++) {
    // The menu's name is also its file name, so it must be one the file system accepts. The folder
    // has to exist already, as opening a stream does not create it.
    const std::string path = std::string(folder) + "/" + menus[i].first + ".json";
    std::ofstream out(path, std::ios::binary);
    out << menus[i].second << "\n";
    // This one test covers a file that could not be opened as well as a failed write, because
    // writing to an unopened stream leaves it in a failed state.
    if (!out) {
      fprintf(stderr, "menuc: cannot write %s\n", path.c_str());
      return 1;
    }
    printf("menu %s %s.json\n", menus[i].first.c_str(), menus[i].first.c_str());
    names += (i ? ", " : "") + Quote(menus[i].first);
  }
  const std::string path = std::string(folder) + "/menufile.json";
  std::ofstream out(path, std::ios::binary);
  // The menu file refers to its menus by name only, in source order; their contents stay in their
  // own files.
  out << "{\"0\": " << Quote(fileName) << ", \"16\": [" << names << "]}\n";
  if (!out) {
    fprintf(stderr, "menuc: cannot write %s\n", path.c_str());
    return 1;
  }
  printf("menufile %s menufile.json\n", fileName);
  return 0;
}

}  // namespace

// Returns -1 for a word that is no operator, which is how Expression knows to try it as a number.
// The match is exact, so "-" is an operator but "-1" is not and becomes an integer.
int Menuc_OperatorOfWord(const std::string& word) {
  for (int op = 0; op < OP_FIRSTFUNCTION; op++) {
    if (word == kOperatorWords[op]) return op;
  }
  if (word.rfind("fn", 0) == 0 && word.size() > 2) {
    char* end = nullptr;
    const long op = strtol(word.c_str() + 2, &end, 10);
    // Numbers below OP_FIRSTFUNCTION are refused because those operators have words of their own:
    // "fn5" is not another way to write "+".
    if (!*end && op >= OP_FIRSTFUNCTION && op < UI_OPERATOR_COUNT) return static_cast<int>(op);
  }
  return -1;
}

// The reverse of Menuc_OperatorOfWord for valid numbers. One out of range still gives a word, such
// as "fn-1", but that word does not read back as an operator.
std::string Menuc_WordOfOperator(int op) {
  if (op >= 0 && op < OP_FIRSTFUNCTION) return kOperatorWords[op];
  return "fn" + std::to_string(op);
}

int main(int argc, char** argv) {
  // argc counts the program's name too, so build with its three arguments makes five. A wrong
  // count or command ends in the usage text and exit code 2, distinct from the 1 that Build
  // returns on failure.
  if (argc == 5 && strcmp(argv[1], "build") == 0) return Build(argv[2], argv[3], argv[4]);
  if (argc == 3 && strcmp(argv[1], "dis") == 0) return Menuc_Disassemble(argv[2]);
  fprintf(stderr, "usage: menuc build <source> <output folder> <menu file name>\n       menuc dis <zone file>\n");
  return 2;
}
