#include "scriptasm_lib.h"

#include <zlib.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>

#include "script/scr_canonical.h"
#include "script/scr_opcodes.h"
#include "script/scr_report.h"

namespace {

// Written as the operand of a field name that is neither fixed nor given as an id; the name itself
// then goes to the header. The disassembler prints this id with a text as a bare name, and spells
// out other placeholder ids.
constexpr uint16_t kPlaceholderName = 0xFFFF;
// Fills the value slot of a text case, whose text is in the header. The default case writes 0
// instead, and the disassembler expects a header text for both.
constexpr uint32_t kStringCaseValue = 1;
// A header text starting with this byte tells the default case from a text case when
// disassembling.
constexpr uint8_t kDefaultCaseMark = 1;
// Added to integer case values so that negative ones fit in 24 unsigned bits: 5 becomes 0x800005
// and -1 becomes 0x7FFFFF.
constexpr uint32_t kIntegerKeyBias = 0x800000;
// The byte put after a skip-next operation when the source names none. The disassembler leaves it
// out of the text, so both sides must agree on it.
constexpr uint8_t kSkippedByte = OP_Nop;

struct Token {
  std::string text;
  // Tells a text from syntax with the same spelling: a quoted "," does not separate cases, a
  // quoted "default" is an ordinary text case, and a quoted number is refused as a number.
  bool quoted = false;
};

struct Line {
  int number;
  std::string word;  // the directive or operation
  std::vector<Token> operands;
};

struct Instruction {
  int line;
  bool raw;  // .byte
  uint8_t op;
  std::vector<Token> operands;
  // Offset and size are 0 until Layout sets them; encoding relies on both.
  int32_t offset;
  int32_t size;
};

struct Function {
  std::string name;
  int line;
  int32_t start;
  int32_t end;
  std::vector<Instruction> code;
  // Holds two kinds of value in turn. Parse stores -1 - i, where i is the index of the instruction
  // after the label, and Layout replaces that with a byte code offset.
  std::map<std::string, int32_t> labels;
};

struct SourceFile {
  std::string name;
  std::vector<Function> functions;
};

// Thrown by Fail and caught in ScriptAsm_Assemble and ScriptAsm_Disassemble, which copy the text
// to their error result.
struct Failure {
  std::string text;
};

[[noreturn]] void Fail(int line, const std::string& text) {
  throw Failure{line > 0 ? "line " + std::to_string(line) + ": " + text : text};
}

// Built on the first call and kept. Table entries from SCR_OP_FIRST to SCR_OP_LAST need a non-null
// name, because each is made into a std::string here.
const std::map<std::string, uint8_t>& OpcodesByName() {
  static const std::map<std::string, uint8_t> names = [] {
    std::map<std::string, uint8_t> m;
    for (int op = SCR_OP_FIRST; op <= SCR_OP_LAST; op++) m[g_scrOpInfo[op].name] = static_cast<uint8_t>(op);
    return m;
  }();
  return names;
}

// Splits a line into words; quoted texts keep their spaces and take \n \t \\ \" \xNN escapes;
// a comma is a word of its own; ';' and "//" outside quotes start a comment.
std::vector<Token> Tokenize(const std::string& line, int number) {
  std::vector<Token> out;
  size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    // A carriage return left by getline counts as space, so sources with CRLF line ends read the
    // same.
    if (isspace(static_cast<unsigned char>(c))) {
      i++;
      continue;
    }
    if (c == ';' || (c == '/' && i + 1 < line.size() && line[i + 1] == '/')) break;
    if (c == ',') {
      out.push_back({",", false});
      i++;
      continue;
    }
    Token t;
    if (c == '"') {
      t.quoted = true;
      i++;
      bool closed = false;
      while (i < line.size()) {
        char d = line[i++];
        if (d == '"') {
          closed = true;
          break;
        }
        if (d == '\\' && i < line.size()) {
          const char e = line[i++];
          if (e == 'n') {
            d = '\n';
          } else if (e == 't') {
            d = '\t';
          } else if (e == 'x' && i + 1 < line.size()) {
            // Takes exactly two characters, matching the two digits Quote writes, so "\x01a" is
            // the byte 1 followed by the letter a.
            d = static_cast<char>(strtol(line.substr(i, 2).c_str(), nullptr, 16));
            i += 2;
          } else {
            d = e;
          }
        }
        t.text.push_back(d);
      }
      if (!closed) Fail(number, "a quoted text is not closed");
    } else {
      // A word ends at a space, comma or semicolon but not at a colon or slash, so a reference
      // such as dir/file::name stays one token.
      while (i < line.size() && !isspace(static_cast<unsigned char>(line[i])) && line[i] != ',' && line[i] != ';') {
        t.text.push_back(line[i++]);
      }
    }
    // An empty quoted text is kept as a token, so "" counts as an operand.
    out.push_back(t);
  }
  return out;
}

// Both bounds are inclusive. Base 0 lets the source use hex and octal: 0x10 is 16 and 010 is 8. An
// empty token is refused first, since strtoll would quietly read it as 0.
int64_t ParseInteger(const Token& t, int line, int64_t lo, int64_t hi, const char* what) {
  if (t.quoted || t.text.empty()) Fail(line, std::string("expected ") + what);
  // strtoll sets errno on overflow but does not clear it on success, so an old value would look
  // like an error.
  errno = 0;
  char* end = nullptr;
  const long long v = strtoll(t.text.c_str(), &end, 0);
  if (*end || errno) Fail(line, std::string("expected ") + what + ", not '" + t.text + "'");
  if (v < lo || v > hi) {
    Fail(line, std::string(what) + " " + t.text + " is outside " + std::to_string(lo) + " to " + std::to_string(hi));
  }
  return v;
}

// Unlike ParseInteger this has no range check: 1e50 becomes infinity. The words inf and nan are
// accepted as well, which is how FloatText prints such values.
float ParseFloat(const Token& t, int line) {
  if (t.quoted || t.text.empty()) Fail(line, "expected a number");
  char* end = nullptr;
  const float v = strtof(t.text.c_str(), &end);
  if (*end) Fail(line, "expected a number, not '" + t.text + "'");
  return v;
}

// Collects the two output streams of one file. Values go out low byte first, and the integer
// methods drop bits that do not fit, so callers check ranges beforehand.
class Writer {
 public:
  std::vector<uint8_t> code;
  std::vector<uint8_t> header;

  void Byte(uint8_t b) { code.push_back(b); }
  void U16(uint32_t v) {
    Byte(static_cast<uint8_t>(v));
    Byte(static_cast<uint8_t>(v >> 8));
  }
  void U32(uint32_t v) {
    for (int i = 0; i < 4; i++) Byte(static_cast<uint8_t>(v >> (8 * i)));
  }
  void F32(float f) {
    uint32_t v;
    memcpy(&v, &f, 4);
    U32(v);
  }
  // A code offset at the current position to an absolute byte code offset.
  void Offset(int32_t target, int line) {
    // The distance counts from the first byte of the offset field itself, not from the end of the
    // instruction as jumps do. Call this exactly when the field is the next thing to be written.
    const int64_t distance = int64_t{target} - static_cast<int64_t>(code.size());
    // The field keeps the distance times 4, which leaves 22 signed bits for it: -2097152 to
    // 2097151.
    if (distance < -(1 << 21) || distance >= (1 << 21)) Fail(line, "a code offset does not fit in 24 bits");
    // For example, target 1 written at position 10 gives -9, times 4 is -36, stored as 0xFFFFDC,
    // so the bytes are DC FF FF.
    const uint32_t raw = static_cast<uint32_t>(distance * 4) & 0xFFFFFF;
    Byte(static_cast<uint8_t>(raw));
    Byte(static_cast<uint8_t>(raw >> 8));
    Byte(static_cast<uint8_t>(raw >> 16));
  }
  void HeaderU16(uint32_t v) {
    header.push_back(static_cast<uint8_t>(v));
    header.push_back(static_cast<uint8_t>(v >> 8));
  }
  void HeaderU32(uint32_t v) {
    for (int i = 0; i < 4; i++) header.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void HeaderText(const std::string& text, int line) {
    // Header texts end at their first zero byte, so one inside a text would cut it short and put
    // the following entries out of step.
    if (text.find('\0') != std::string::npos) Fail(line, "a text holds a zero byte");
    header.insert(header.end(), text.begin(), text.end());
    header.push_back(0);
  }
  // A name for the header: a text made canonical, or "#n" an id given as it is.
  void HeaderName(const Token& t, int line) {
    if (!t.quoted && t.text.size() > 1 && t.text[0] == '#') {
      // Ids start at 1 because a 0 here announces that a text follows.
      HeaderU16(static_cast<uint32_t>(ParseInteger(Token{t.text.substr(1)}, line, 1, 65535, "a name id")));
      return;
    }
    HeaderU16(0);
    HeaderText(t.text, line);
  }
};

// Run calls Parse once, then Layout and Encode for each file. Parsed files pile up in files_, so
// an object is meant for a single Run.
class Assembler {
 public:
  Assembler(const std::vector<ScriptAsmBuiltin>& builtins) : builtins_(builtins) {}

  std::vector<ScriptAsmFile> Run(const std::string& source);

 private:
  void Parse(const std::string& source);
  int32_t SizeOf(const Instruction& in);
  void Layout(SourceFile* file);
  void Encode(const SourceFile& file, ScriptAsmFile* out);
  void EncodeInstruction(const SourceFile& file, const Function& f, const Instruction& in, Writer* w);
  uint32_t Builtin(const Token& t, int line, bool method);
  int32_t Label(const Function& f, const Token& t, int line);
  int32_t FunctionStart(const SourceFile& file, const std::string& name, int line);
  uint8_t LocalIndex(const Token& t, int line);
  void CreateLocal(const Token& t, int line, Writer* w);

  // A reference, not a copy: the caller's list must outlive the assembler.
  const std::vector<ScriptAsmBuiltin>& builtins_;
  std::vector<SourceFile> files_;
  std::vector<std::string> locals_;  // the live locals of the function being encoded, oldest first
  // Counts the locals created so far in the function. Unlike the size of locals_ it does not go
  // down on RemoveLocals, so generated name bytes do not return to earlier values.
  int createdLocals_ = 0;
};

void Assembler::Parse(const std::string& source) {
  std::istringstream in(source);
  std::string text;
  Function* function = nullptr;
  for (int number = 1; std::getline(in, text); number++) {
    std::vector<Token> tokens = Tokenize(text, number);
    // A loop, so several labels may share a line, with or without an operation after them. The
    // colon must touch the name, and a lone ":" is not a label.
    while (!tokens.empty() && !tokens[0].quoted && tokens[0].text.size() > 1 && tokens[0].text.back() == ':') {
      if (!function) Fail(number, "a label outside a function");
      const std::string label = tokens[0].text.substr(0, tokens[0].text.size() - 1);
      // The offset is not known yet, so the index of the next instruction is stored as -1 - index:
      // -1 before the first instruction, -4 before the fourth.
      if (!function->labels.emplace(label, -1 - static_cast<int32_t>(function->code.size())).second) {
        Fail(number, "label '" + label + "' is defined twice");
      }
      tokens.erase(tokens.begin());
    }
    if (tokens.empty()) continue;
    const std::string word = tokens[0].text;
    tokens.erase(tokens.begin());
    if (word == "file") {
      if (tokens.size() != 1) Fail(number, "expected \"file <name>\"");
      files_.push_back({tokens[0].text, {}});
      // The pointer aims into the previous file's functions, and operations must not be added
      // there after a new file begins.
      function = nullptr;
      continue;
    }
    if (word == "function") {
      if (files_.empty()) Fail(number, "a function before any file directive");
      if (tokens.size() != 1) Fail(number, "expected \"function <name>\"");
      files_.back().functions.push_back({tokens[0].text, number, 0, 0, {}, {}});
      // Adding a function may move the vector's elements, so the pointer is taken again after each
      // push.
      function = &files_.back().functions.back();
      continue;
    }
    if (!function) Fail(number, "an operation outside a function");
    Instruction ins{number, false, 0, tokens, 0, 0};
    if (word == ".byte") {
      ins.raw = true;
    } else {
      const auto found = OpcodesByName().find(word);
      if (found == OpcodesByName().end()) Fail(number, "unknown operation '" + word + "'");
      ins.op = found->second;
    }
    function->code.push_back(ins);
  }
  if (files_.empty()) Fail(0, "no file directive");
}

// Must give the exact number of bytes EncodeInstruction writes, because label offsets are built on
// it. Wrong operands are not reported here but when encoding.
int32_t Assembler::SizeOf(const Instruction& in) {
  if (in.raw) return 1;
  const ScriptOperandKind kind = g_scrOpInfo[in.op].operand;
  // The operation and the byte that follows it are treated as one instruction.
  if (kind == SCR_OPND_SKIP_NEXT) return 2;
  if (kind == SCR_OPND_CASES) {
    // Entries are separated by commas, so there is one more entry than commas, or none without
    // operands. "1 a, 2 b" has one comma and two entries, giving 3 bytes for opcode and count plus
    // two entry sizes.
    int entries = in.operands.empty() ? 0 : 1;
    for (const Token& t : in.operands) {
      if (!t.quoted && t.text == ",") entries++;
    }
    return 3 + entries * SCR_CASE_ENTRY_SIZE;
  }
  return 1 + Scr_OperandSize(kind);
}

// Covers the whole file before any of it is encoded, since a near call may name a later function.
// Run it once per file: a second pass would take finished label offsets for stored indexes.
void Assembler::Layout(SourceFile* file) {
  // Offset 0 is taken by the zero byte that Encode writes first.
  int32_t at = 1;
  std::set<std::string> names;
  for (Function& f : file->functions) {
    if (!names.insert(f.name).second) Fail(f.line, "function '" + f.name + "' is defined twice");
    f.start = at;
    for (Instruction& in : f.code) {
      in.offset = at;
      in.size = SizeOf(in);
      at += in.size;
    }
    f.end = at;
    // The disassembler refuses a function of length 0, and a function holding nothing but labels
    // counts as empty as well.
    if (f.end == f.start) Fail(f.line, "function '" + f.name + "' is empty");
    for (auto& label : f.labels) {
      // Undoes the form stored by Parse: -4 gives index 3. A label after the last instruction has
      // an index equal to the instruction count and gets the end of the function.
      const size_t index = static_cast<size_t>(-1 - label.second);
      label.second = index < f.code.size() ? f.code[index].offset : f.end;
    }
  }
}

// "#n" bypasses the table and is the form the disassembler prints for an id it has no name for.
uint32_t Assembler::Builtin(const Token& t, int line, bool method) {
  if (!t.quoted && t.text.size() > 1 && t.text[0] == '#') {
    return static_cast<uint32_t>(ParseInteger(Token{t.text.substr(1)}, line, 0, 65535, "a builtin id"));
  }
  for (const ScriptAsmBuiltin& b : builtins_) {
    // A function and a method may share a name; the flag picks between them, and the first match
    // wins.
    if (b.name == t.text && b.method == method) return b.id;
  }
  Fail(line, std::string("unknown builtin ") + (method ? "method" : "function") + " '" + t.text + "'");
}

// Labels are looked up in the given function only, so the same name can be used in several
// functions.
int32_t Assembler::Label(const Function& f, const Token& t, int line) {
  const auto found = f.labels.find(t.text);
  if (found == f.labels.end()) Fail(line, "unknown label '" + t.text + "' in function '" + f.name + "'");
  return found->second;
}

int32_t Assembler::FunctionStart(const SourceFile& file, const std::string& name, int line) {
  for (const Function& f : file.functions) {
    if (f.name == name) return f.start;
  }
  Fail(line, "unknown function '" + name + "' in file '" + file.name + "'");
}

// A local is addressed by its distance from the newest one. With a, b and c created in that order,
// c is 0 and a is 2. A number is written as it stands.
uint8_t Assembler::LocalIndex(const Token& t, int line) {
  if (!t.quoted && !t.text.empty() && (isdigit(static_cast<unsigned char>(t.text[0])))) {
    return static_cast<uint8_t>(ParseInteger(t, line, 0, 255, "a local"));
  }
  // Searching from the newest end makes a repeated name mean its latest creation.
  for (size_t i = locals_.size(); i-- > 0;) {
    if (locals_[i] == t.text) return static_cast<uint8_t>(locals_.size() - 1 - i);
  }
  Fail(line, "unknown local '" + t.text + "'");
}

// Writes the name byte and adds the local to the live list. A named local gets the running count
// as its byte, a numbered one its own number, and both advance the count: creating x, 7, y writes
// 0, 7, 2.
void Assembler::CreateLocal(const Token& t, int line, Writer* w) {
  if (!t.quoted && !t.text.empty() && isdigit(static_cast<unsigned char>(t.text[0]))) {
    w->Byte(static_cast<uint8_t>(ParseInteger(t, line, 0, 255, "a local name")));
    // A numbered local takes a place in the list too, otherwise the distances of older locals
    // would be wrong. It can be referred to as "#7".
    locals_.push_back("#" + t.text);
  } else {
    w->Byte(static_cast<uint8_t>(createdLocals_));
    locals_.push_back(t.text);
  }
  createdLocals_++;
}

// Must be called in source order: locals_ follows the text from top to bottom, not the flow of
// jumps, and offsets depend on the current length of the code.
void Assembler::EncodeInstruction(const SourceFile& file, const Function& f, const Instruction& in, Writer* w) {
  const std::vector<Token>& ops = in.operands;
  const int line = in.line;
  auto expect = [&](size_t n, const char* form) {
    if (ops.size() != n) Fail(line, std::string("expected ") + form);
  };
  // A raw byte has no effect on the tracked locals, even if its value is that of an operation that
  // creates or removes them.
  if (in.raw) {
    expect(1, ".byte <value>");
    w->Byte(static_cast<uint8_t>(ParseInteger(ops[0], line, 0, 255, "a byte")));
    return;
  }
  const char* name = g_scrOpInfo[in.op].name;
  const std::string form = std::string(name);
  w->Byte(in.op);
  // Jump distances count from the end of the instruction.
  const int32_t next = in.offset + in.size;
  switch (g_scrOpInfo[in.op].operand) {
    case SCR_OPND_NONE:
      expect(0, (form + " with no operand").c_str());
      break;
    case SCR_OPND_LOCAL_NAME:
      expect(1, (form + " <local>").c_str());
      CreateLocal(ops[0], line, w);
      break;
    case SCR_OPND_LOCAL:
      expect(1, (form + " <local>").c_str());
      w->Byte(LocalIndex(ops[0], line));
      break;
    case SCR_OPND_COUNT:
      expect(1, (form + " <argument count>").c_str());
      w->Byte(static_cast<uint8_t>(ParseInteger(ops[0], line, 0, 255, "an argument count")));
      break;
    case SCR_OPND_U8: {
      expect(1, (form + " <0 to 255>").c_str());
      const uint8_t v = static_cast<uint8_t>(ParseInteger(ops[0], line, 0, 255, "a byte"));
      w->Byte(v);
      if (in.op == OP_RemoveLocals) {
        if (v > locals_.size()) Fail(line, "RemoveLocals removes more locals than there are");
        // Later indexes count from the newest local that remains: after removing 2 of a, b and c,
        // a becomes index 0.
        locals_.resize(locals_.size() - v);
      }
      break;
    }
    case SCR_OPND_U16:
      expect(1, (form + " <0 to 65535>").c_str());
      w->U16(static_cast<uint32_t>(ParseInteger(ops[0], line, 0, 65535, "a u16")));
      break;
    case SCR_OPND_I32:
      expect(1, (form + " <integer>").c_str());
      w->U32(static_cast<uint32_t>(ParseInteger(ops[0], line, INT32_MIN, INT32_MAX, "an integer")));
      break;
    case SCR_OPND_F32:
      expect(1, (form + " <number>").c_str());
      w->F32(ParseFloat(ops[0], line));
      break;
    case SCR_OPND_VECTOR:
      expect(3, (form + " <x> <y> <z>").c_str());
      for (const Token& t : ops) w->F32(ParseFloat(t, line));
      break;
    case SCR_OPND_NAME: {
      expect(1, (form + " <field name>").c_str());
      const Token& t = ops[0];
      if (!t.quoted && t.text.size() > 1 && t.text[0] == '#') {
        // Splits "#50000:origin" at the colon: the characters between are the id, the rest is the
        // header name. Without a colon the whole rest is the id.
        const size_t colon = t.text.find(':');
        const uint32_t id = static_cast<uint32_t>(
            ParseInteger(Token{t.text.substr(1, colon == std::string::npos ? std::string::npos : colon - 1)}, line, 0,
                         65535, "a name id"));
        w->U16(id);
        if (colon != std::string::npos) {
          // The disassembler reads a header entry only for ids from SCR_FIRST_PLACEHOLDER_NAME up,
          // so an entry for a lower id, or a missing one for a higher id, would shift what
          // follows.
          if (id < SCR_FIRST_PLACEHOLDER_NAME) Fail(line, "a name below 42990 takes nothing from the header");
          // The token is unquoted on purpose, so the part after the colon may itself be "#n".
          w->HeaderName(Token{t.text.substr(colon + 1)}, line);
        } else if (id >= SCR_FIRST_PLACEHOLDER_NAME) {
          Fail(line, "a name of 42990 or more needs its header entry: #<id>:<name>");
        }
      } else if (const uint32_t fixed = Scr_FindFixedName(t.text.c_str())) {
        w->U16(fixed);  // a fixed name needs nothing from the header
      } else {
        w->U16(kPlaceholderName);
        // Marked as quoted so that a name starting with '#' goes out as text and is not taken for
        // an id.
        w->HeaderName(Token{t.text, true}, line);
      }
      break;
    }
    case SCR_OPND_BUILTIN:
    case SCR_OPND_METHOD:
      expect(1, (form + " <builtin>").c_str());
      w->U16(Builtin(ops[0], line, g_scrOpInfo[in.op].operand == SCR_OPND_METHOD));
      break;
    case SCR_OPND_COUNT_BUILTIN:
    case SCR_OPND_COUNT_METHOD:
      expect(2, (form + " <argument count> <builtin>").c_str());
      w->Byte(static_cast<uint8_t>(ParseInteger(ops[0], line, 0, 255, "an argument count")));
      w->U16(Builtin(ops[1], line, g_scrOpInfo[in.op].operand == SCR_OPND_COUNT_METHOD));
      break;
    case SCR_OPND_NEAR:
    case SCR_OPND_NEAR_COUNT: {
      const bool counted = g_scrOpInfo[in.op].operand == SCR_OPND_NEAR_COUNT;
      expect(counted ? 2 : 1, (form + (counted ? " <function> <argument count>" : " <function>")).c_str());
      w->Offset(FunctionStart(file, ops[0].text, line), line);
      if (counted) w->Byte(static_cast<uint8_t>(ParseInteger(ops[1], line, 0, 255, "an argument count")));
      break;
    }
    case SCR_OPND_FAR:
    case SCR_OPND_FAR_COUNT: {
      const bool counted = g_scrOpInfo[in.op].operand == SCR_OPND_FAR_COUNT;
      expect(counted ? 2 : 1, (form + (counted ? " <file::function> <argument count>" : " <file::function>")).c_str());
      const std::string& ref = ops[0].text;
      // The last "::" separates the two parts, so the file part may contain others.
      const size_t sep = ref.rfind("::");
      if (sep == std::string::npos || sep == 0 || sep + 2 == ref.size()) Fail(line, "expected <file>::<function>");
      const std::string fileName = ref.substr(0, sep);
      // A file part counts as a number only if it can be written back the same way: 123 does,
      // while 0123 and 70000 are stored as text. Zero cannot be a number because it announces a
      // text, and five digits at most keep strtol within range.
      bool number = fileName[0] != '0' && fileName.size() <= 5;
      for (char c : fileName) number = number && isdigit(static_cast<unsigned char>(c));
      if (number && strtol(fileName.c_str(), nullptr, 10) <= 65535) {
        w->HeaderU16(static_cast<uint32_t>(strtol(fileName.c_str(), nullptr, 10)));
      } else {
        w->HeaderU16(0);
        w->HeaderText(fileName, line);
      }
      w->HeaderName(Token{ref.substr(sep + 2)}, line);
      // The target is in the header alone; these three bytes only reserve the room of a code
      // offset.
      w->Byte(0);
      w->Byte(0);
      w->Byte(0);
      if (counted) w->Byte(static_cast<uint8_t>(ParseInteger(ops[1], line, 0, 255, "an argument count")));
      break;
    }
    case SCR_OPND_JUMP16:
    case SCR_OPND_BACK16: {
      expect(1, (form + " <label>").c_str());
      const int32_t target = Label(f, ops[0], line);
      // The 16-bit distance has no sign, as the operation fixes the direction. With next at 20, a
      // forward jump to 35 and a backward jump to 5 both store 15.
      const int32_t distance = g_scrOpInfo[in.op].operand == SCR_OPND_JUMP16 ? target - next : next - target;
      if (distance < 0 || distance > 65535) {
        Fail(line, form + (g_scrOpInfo[in.op].operand == SCR_OPND_JUMP16 ? " jumps forward only" : " jumps back only") +
                       ", at most 65535 bytes");
      }
      w->U16(static_cast<uint32_t>(distance));
      break;
    }
    case SCR_OPND_JUMP32:
      expect(1, (form + " <label>").c_str());
      // Signed, so this form reaches both ways.
      w->U32(static_cast<uint32_t>(Label(f, ops[0], line) - next));
      break;
    case SCR_OPND_SWITCH:
      expect(1, (form + " <label of a SwitchTable>").c_str());
      // Points one byte past the table's label, over its opcode to the entry count. A table at 100
      // with next at 45 stores 56.
      w->U32(static_cast<uint32_t>(Label(f, ops[0], line) + 1 - next));
      break;
    case SCR_OPND_CASES: {
      // Entries: <"text" | integer | default> <label>, separated by commas.
      std::vector<std::vector<Token>> entries(1);
      for (const Token& t : ops) {
        if (!t.quoted && t.text == ",") {
          entries.emplace_back();
        } else {
          entries.back().push_back(t);
        }
      }
      // Without operands the one entry made above would be an empty one; SizeOf counts none.
      if (ops.empty()) entries.clear();
      w->U16(static_cast<uint32_t>(entries.size()));
      for (size_t i = 0; i < entries.size(); i++) {
        const std::vector<Token>& e = entries[i];
        if (e.size() != 2) Fail(line, "expected case entries \"<value> <label>\" separated by commas");
        const bool isDefault = !e[0].quoted && e[0].text == "default";
        if (isDefault && i + 1 != entries.size()) Fail(line, "the default case must be the last");
        if (isDefault) {
          w->U32(0);
          // The value slot alone does not tell default from a text case when reading back, so the
          // header gets a one-character text holding the mark.
          w->header.push_back(kDefaultCaseMark);
          w->header.push_back(0);
        } else if (e[0].quoted) {
          w->U32(kStringCaseValue);
          w->HeaderText(e[0].text, line);
        } else {
          // The lower bound keeps the biased value at 303104 or more, well apart from the 0 and 1
          // written for default and text cases. The upper bound gives exactly 0xFFFFFF.
          const int32_t key = static_cast<int32_t>(ParseInteger(e[0], line, -8085504, 8388607, "a case value"));
          w->U32((static_cast<uint32_t>(key) + kIntegerKeyBias) & 0xFFFFFF);
        }
        // Must come after the value, as the offset counts from its own place, four bytes into the
        // entry.
        w->Offset(Label(f, e[1], line), line);
      }
      break;
    }
    case SCR_OPND_STRING:
    case SCR_OPND_ISTRING:
      expect(1, (form + " \"<text>\"").c_str());
      // Four bytes of room for the text, which travels in the header.
      w->U32(0);
      w->HeaderText(ops[0].text, line);
      break;
    case SCR_OPND_ANIMATION:
      if (ops.size() != 1 && ops.size() != 2) Fail(line, "expected " + form + " [<anim tree>] <animation>");
      // The tree text is written even when it is left out, as an empty one, because the reader
      // takes two texts per animation.
      w->HeaderText(ops.size() == 2 ? ops[0].text : "", line);
      w->HeaderText(ops.back().text, line);
      for (int i = 0; i < 8; i++) w->Byte(0);
      break;
    case SCR_OPND_ANIMTREE:
      if (ops.size() > 1) Fail(line, "expected " + form + " [<anim tree>]");
      w->HeaderText(ops.empty() ? "" : ops[0].text, line);
      w->Byte(0);
      break;
    case SCR_OPND_MATCH:
      expect(1, (form + " <count>").c_str());
      w->Byte(static_cast<uint8_t>(ParseInteger(ops[0], line, 0, 255, "a count")));
      // This second byte is fixed, so neither the source nor the disassembly mentions it.
      w->Byte(OP_WaitTillMatchMark);
      break;
    case SCR_OPND_SKIP_NEXT:
      if (ops.size() > 1) Fail(line, "expected " + form + " [#<following byte>]");
      if (ops.empty()) {
        w->Byte(kSkippedByte);
      } else {
        if (ops[0].text.size() < 2 || ops[0].text[0] != '#') Fail(line, "expected #<following byte>");
        w->Byte(static_cast<uint8_t>(ParseInteger(Token{ops[0].text.substr(1)}, line, 0, 255, "a byte")));
      }
      break;
  }
  // Labels were placed using the size from SizeOf. If the two disagreed, offsets after this
  // instruction would be wrong, so assembling stops here.
  if (static_cast<int32_t>(w->code.size()) != next) Fail(line, "internal: the size of " + form + " changed");
}

// For each function the header gets its length, its name and then the entries of its instructions,
// which is the order Disassemble reads.
void Assembler::Encode(const SourceFile& file, ScriptAsmFile* out) {
  Writer w;
  // Fills offset 0, so the first function starts at 1 as Layout assumes.
  w.Byte(0);
  for (const Function& f : file.functions) {
    w.HeaderU32(static_cast<uint32_t>(f.end - f.start));
    // "#<number>" names a function by its canonical number, as native code looks it up.
    const bool byNumber = f.name.size() > 1 && f.name[0] == '#' && f.name.find(':') == std::string::npos;
    // A name is handed over as unquoted only in the "#n" form, so one with a colon, such as
    // "#5:x", stays a text.
    w.HeaderName(Token{f.name, !byNumber}, f.line);
    locals_.clear();
    createdLocals_ = 0;
    for (const Instruction& in : f.code) {
      // Pairs the offset of each instruction with its source line, for the line map.
      out->lines.emplace_back(static_cast<uint32_t>(in.offset), static_cast<uint32_t>(in.line));
      EncodeInstruction(file, f, in, &w);
    }
  }
  out->name = file.name;
  out->header = std::move(w.header);
  out->bytecode = std::move(w.code);
}

std::vector<ScriptAsmFile> Assembler::Run(const std::string& source) {
  Parse(source);
  std::vector<ScriptAsmFile> out;
  // Files are assembled independently. A far call is not checked against the other files, so it
  // may name one that is not in this source.
  for (SourceFile& file : files_) {
    Layout(&file);
    out.emplace_back();
    Encode(file, &out.back());
  }
  return out;
}

// Disassembly

class Reader {
 public:
  // Keeps pointers into the vector, which must stay alive and unchanged while the reader is used.
  Reader(const std::vector<uint8_t>& header) : p_(header.data()), end_(header.data() + header.size()) {}
  uint32_t U16() {
    Need(2);
    const uint32_t v = p_[0] | p_[1] << 8;
    p_ += 2;
    return v;
  }
  uint32_t U32() {
    Need(4);
    const uint32_t v = Scr_ReadU32(p_);
    p_ += 4;
    return v;
  }
  std::string Text() {
    // The search stops at the end of the stream, so a text without its zero byte fails instead of
    // being read further.
    const uint8_t* z = static_cast<const uint8_t*>(memchr(p_, 0, static_cast<size_t>(end_ - p_)));
    if (!z) Fail(0, "the header stream ends inside a text");
    std::string s(reinterpret_cast<const char*>(p_), static_cast<size_t>(z - p_));
    p_ = z + 1;
    return s;
  }
  bool Done() const { return p_ == end_; }

 private:
  void Need(size_t n) {
    // Compares against the bytes left, which avoids forming a pointer beyond the end for a large
    // n.
    if (static_cast<size_t>(end_ - p_) < n) Fail(0, "the header stream ends early");
  }
  const uint8_t* p_;
  const uint8_t* end_;
};

// Writes the escapes that Tokenize reads, so texts with control or non-ASCII bytes survive the way
// through source.
std::string Quote(const std::string& s) {
  std::string out = "\"";
  // Unsigned, so bytes from 128 up print as two hex digits and not as a sign-extended number.
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 32 || c >= 127) {
      char hex[8];
      snprintf(hex, sizeof(hex), "\\x%02x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Quotes a name unless the assembler would read it back bare with the same meaning. A leading
// digit would look like a number, and an empty name would vanish from the line.
std::string Word(const std::string& s) {
  bool plain = !s.empty() && s != "default" && s[0] != '#' && !isdigit(static_cast<unsigned char>(s[0]));
  for (char c : s) plain = plain && (isalnum(static_cast<unsigned char>(c)) || c == '_');
  return plain ? s : Quote(s);
}

// The counterpart of Writer::HeaderName: a nonzero id prints as "#n", and a zero is followed by a
// text.
std::string HeaderNameText(Reader* r) {
  const uint32_t id = r->U16();
  return id ? "#" + std::to_string(id) : Word(r->Text());
}

std::string FloatText(const uint8_t* p) {
  float f;
  memcpy(&f, p, 4);
  char text[64];
  // Nine significant digits are enough to give back the same 32-bit float.
  snprintf(text, sizeof(text), "%.9g", static_cast<double>(f));
  // Whole numbers get ".0" to show that they are floats, so 1 prints as 1.0. Exponents, nan and
  // inf are recognised by their letters and left alone.
  if (!strchr(text, '.') && !strchr(text, 'e') && !strchr(text, 'n') && !strchr(text, 'i')) strcat(text, ".0");
  return text;
}

std::string BuiltinName(const std::vector<ScriptAsmBuiltin>& builtins, uint32_t id, bool method) {
  for (const ScriptAsmBuiltin& b : builtins) {
    if (b.id == id && b.method == method) return b.name;
  }
  return "#" + std::to_string(id);
}

// Walks the functions in one pass, gathering lines, jump targets and near calls, and writes the
// text only at the end, when the places of labels and function names are known.
std::string Disassemble(const ScriptAsmFile& file, const std::vector<ScriptAsmBuiltin>& builtins) {
  const std::vector<uint8_t>& code = file.bytecode;
  const int32_t size = static_cast<int32_t>(code.size());
  if (size < 1) Fail(0, "no byte code");
  std::ostringstream out;
  if (!file.name.empty()) out << "file " << file.name << "\n";
  Reader r(file.header);
  std::map<int32_t, std::string> functionNames;
  int32_t at = 1;
  // Function starts are known only as the walk reaches them; near calls name a later function
  // by its offset, fixed up at the end.
  std::vector<std::pair<size_t, int32_t>> nearFixups;
  std::set<int32_t> targets;
  // A line waits here with its code offset so that a label can be put above it later. Function
  // headings use -1, which no label matches.
  struct Pending {
    std::string line;
    int32_t offset;
  };
  std::vector<Pending> lines;
  while (at < size) {
    const uint32_t length = r.U32();
    // A length of 0 would keep the walk from advancing, and a longer one would run past the code.
    if (length == 0 || length > static_cast<uint32_t>(size - at)) Fail(0, "a function length is out of range");
    const int32_t end = at + static_cast<int32_t>(length);
    const std::string name = HeaderNameText(&r);
    functionNames[at] = name;
    lines.push_back({"\nfunction " + name, -1});
    for (int32_t o = at; o < end;) {
      // The byte can have any value, so g_scrOpInfo needs an entry for all 256; those without a
      // name print as .byte.
      const uint8_t op = code[o];
      const ScriptOperandKind kind = g_scrOpInfo[op].operand;
      const int isize = Scr_InstructionSize(code.data() + o, end - o);
      if (isize < 0 || isize > end - o) Fail(0, "an instruction runs past its function");
      const uint8_t* p = code.data() + o + 1;
      const int32_t next = o + isize;
      std::string s = g_scrOpInfo[op].name ? std::string("  ") + g_scrOpInfo[op].name : "  .byte " + std::to_string(op);
      // Records the target so that a label line is written there, and returns the operand text
      // naming it.
      auto label = [&](int64_t target) {
        targets.insert(static_cast<int32_t>(target));
        return " L" + std::to_string(target);
      };
      int32_t step = isize;
      switch (kind) {
        case SCR_OPND_NONE:
          break;
        case SCR_OPND_LOCAL_NAME:
        case SCR_OPND_LOCAL:
        case SCR_OPND_COUNT:
        case SCR_OPND_U8:
          s += " " + std::to_string(p[0]);
          break;
        case SCR_OPND_U16:
          s += " " + std::to_string(Scr_ReadU16(p));
          break;
        case SCR_OPND_I32:
          s += " " + std::to_string(Scr_ReadI32(p));
          break;
        case SCR_OPND_F32:
          s += " " + FloatText(p);
          break;
        case SCR_OPND_VECTOR:
          s += " " + FloatText(p) + " " + FloatText(p + 4) + " " + FloatText(p + 8);
          break;
        case SCR_OPND_NAME: {
          const uint32_t id = Scr_ReadU16(p);
          if (id < SCR_FIRST_PLACEHOLDER_NAME) {
            s += " #" + std::to_string(id);
          } else {
            const std::string n = HeaderNameText(&r);
            // Ids other than the common placeholder are printed in full to be kept. Word quotes an
            // empty text, so n has at least one character to look at, and the quotes are removed
            // because the name sits inside a larger word.
            s += id == kPlaceholderName && n[0] != '#' ? " " + n : " #" + std::to_string(id) + ":" + (n[0] == '"' ? n.substr(1, n.size() - 2) : n);
          }
          break;
        }
        case SCR_OPND_BUILTIN:
        case SCR_OPND_METHOD:
          s += " " + BuiltinName(builtins, Scr_ReadU16(p), kind == SCR_OPND_METHOD);
          break;
        case SCR_OPND_COUNT_BUILTIN:
        case SCR_OPND_COUNT_METHOD:
          s += " " + std::to_string(p[0]) + " " + BuiltinName(builtins, Scr_ReadU16(p + 1), kind == SCR_OPND_COUNT_METHOD);
          break;
        case SCR_OPND_NEAR:
        case SCR_OPND_NEAR_COUNT: {
          const int32_t target = static_cast<int32_t>(Scr_CodeOffsetTarget(p) - code.data());
          // The current line is pushed after the switch, so the present size of lines is the index
          // it will get.
          nearFixups.push_back({lines.size(), target});
          s += " @";
          if (kind == SCR_OPND_NEAR_COUNT) s += " " + std::to_string(p[3]);
          break;
        }
        case SCR_OPND_FAR:
        case SCR_OPND_FAR_COUNT: {
          const uint32_t number = r.U16();
          const std::string fileName = number ? std::to_string(number) : r.Text();
          std::string function = HeaderNameText(&r);
          s += " " + fileName + "::" + function;
          if (kind == SCR_OPND_FAR_COUNT) s += " " + std::to_string(p[3]);
          break;
        }
        case SCR_OPND_JUMP16:
          s += label(int64_t{next} + Scr_ReadU16(p));
          break;
        case SCR_OPND_BACK16:
          s += label(int64_t{next} - Scr_ReadU16(p));
          break;
        case SCR_OPND_JUMP32:
          s += label(int64_t{next} + Scr_ReadI32(p));
          break;
        case SCR_OPND_SWITCH:
          // Takes back the one byte the assembler added, so the label stands at the table's opcode
          // and not at its count.
          s += label(int64_t{next} + Scr_ReadI32(p) - 1);
          break;
        case SCR_OPND_CASES: {
          const uint32_t count = Scr_ReadU16(p);
          for (uint32_t i = 0; i < count; i++) {
            const uint8_t* e = p + 2 + i * SCR_CASE_ENTRY_SIZE;
            const uint32_t value = Scr_ReadU32(e);
            std::string v;
            if (value < SCR_CASE_STRING_LIMIT) {
              const std::string t = r.Text();
              // Checks just the first byte of the text for the default mark.
              v = !t.empty() && t[0] == kDefaultCaseMark ? "default" : Quote(t);
            } else {
              // The subtraction wraps for negative keys: 0x7FFFFF - 0x800000 gives -1 once it is
              // cast to signed.
              v = std::to_string(static_cast<int32_t>(value - kIntegerKeyBias));
            }
            s += std::string(i ? "," : "") + " " + v + label(Scr_CodeOffsetTarget(e + 4) - code.data());
          }
          break;
        }
        case SCR_OPND_STRING:
        case SCR_OPND_ISTRING:
          s += " " + Quote(r.Text());
          break;
        case SCR_OPND_ANIMATION: {
          const std::string tree = r.Text();
          const std::string anim = r.Text();
          s += (tree.empty() ? "" : " " + Word(tree)) + " " + Word(anim);
          break;
        }
        case SCR_OPND_ANIMTREE: {
          const std::string tree = r.Text();
          if (!tree.empty()) s += " " + Word(tree);
          break;
        }
        case SCR_OPND_MATCH:
          s += " " + std::to_string(p[0]);
          break;
        case SCR_OPND_SKIP_NEXT:
          // The byte after the operation is shown as its operand and stepped over, so it is not
          // decoded as an operation. At the end of a function there is none to take.
          if (next < end) {
            if (code[next] != kSkippedByte) s += " #" + std::to_string(code[next]);
            step++;
          }
          break;
      }
      lines.push_back({s, o});
      o += step;
    }
    at = end;
  }
  // Leftover bytes mean that the header and the byte code do not belong together or were read out
  // of step.
  if (!r.Done()) Fail(0, "the header stream has bytes left over");
  for (const auto& fix : nearFixups) {
    const auto found = functionNames.find(fix.second);
    // A target that is not the start of a function has no name and prints as L with its offset.
    const std::string name = found != functionNames.end() ? found->second : "L" + std::to_string(fix.second);
    std::string& s = lines[fix.first].line;
    s.replace(s.find(" @"), 2, " " + name);
  }
  for (const Pending& l : lines) {
    // Labels are placed now because a backward jump names a line that was gathered before the jump
    // was seen.
    if (l.offset >= 0 && targets.count(l.offset)) out << "L" << l.offset << ":\n";
    out << l.line << "\n";
  }
  return out.str();
}

}  // namespace

// The list is built once and shared by reference. Methods have ids from 0x8000 here, but lookups
// go by the flag, not by the range.
const std::vector<ScriptAsmBuiltin>& ScriptAsm_DefaultBuiltins() {
  static const std::vector<ScriptAsmBuiltin> builtins = {
      {"print", 1, false},     {"assert", 2, false}, {"gettime", 3, false}, {"println", 4, false},
      {"notifylevel", 5, false}, {"spawnent", 6, false}, {"entnum", 0x8000, true}, {"deleteent", 0x8001, true},
  };
  return builtins;
}

// Adds to the list without clearing it. After a failure the entries of the earlier lines are still
// in it.
bool ScriptAsm_ParseBuiltins(const std::string& text, std::vector<ScriptAsmBuiltin>* out, std::string* error) {
  std::istringstream in(text);
  std::string line;
  for (int number = 1; std::getline(in, line); number++) {
    const size_t hash = line.find('#');
    // The rest of the line from '#' on is a comment, and a line left blank is skipped.
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::string kind, id, name, extra;
    if (!(words >> kind)) continue;
    if (!(words >> id >> name) || (words >> extra) || (kind != "function" && kind != "method")) {
      *error = "line " + std::to_string(number) + ": expected \"function|method <id> <name>\"";
      return false;
    }
    char* end = nullptr;
    // Base 0 accepts hex, so 0x8000 is 32768.
    const long v = strtol(id.c_str(), &end, 0);
    if (*end || v < 0 || v > 65535) {
      *error = "line " + std::to_string(number) + ": a builtin id is 0 to 65535";
      return false;
    }
    out->push_back({name, static_cast<uint32_t>(v), kind == "method"});
  }
  return true;
}

// The file list is replaced only when the whole source assembles; after a failure it keeps its old
// contents.
bool ScriptAsm_Assemble(const std::string& source, const std::vector<ScriptAsmBuiltin>& builtins,
                        std::vector<ScriptAsmFile>* files, std::string* error) {
  try {
    Assembler a(builtins);
    *files = a.Run(source);
    return true;
  } catch (const Failure& f) {
    *error = f.text;
    return false;
  }
}

bool ScriptAsm_Disassemble(const ScriptAsmFile& file, const std::vector<ScriptAsmBuiltin>& builtins, std::string* text,
                           std::string* error) {
  try {
    *text = Disassemble(file, builtins);
    return true;
  } catch (const Failure& f) {
    *error = f.text;
    return false;
  }
}

bool ScriptAsm_Compress(const std::vector<uint8_t>& header, std::vector<uint8_t>* compressed) {
  // zlib needs room for the worst case. len goes in as that capacity and comes back as the real
  // size, to which the buffer is then cut.
  uLongf len = compressBound(static_cast<uLong>(header.size()));
  compressed->resize(len);
  if (compress2(compressed->data(), &len, header.data(), static_cast<uLong>(header.size()), Z_BEST_COMPRESSION) != Z_OK) {
    return false;
  }
  compressed->resize(len);
  return true;
}

static void PutU32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; i++) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

std::string ScriptAsm_WriteLineMap(const ScriptAsmFile& file, const std::string& source) {
  std::string text = SCR_LINE_MAP_HEADER + source + "\n";
  // One line per instruction, ".byte" included: the code offset, a space and the source line, in
  // rising order of offset.
  for (const auto& [offset, line] : file.lines) text += std::to_string(offset) + " " + std::to_string(line) + "\n";
  return text;
}

// The layout is the tag, four little-endian numbers (version, packed length, header length, code
// length), the packed header and then the byte code. ScriptAsm_ReadBinary depends on these 20
// leading bytes, so change both together.
std::vector<uint8_t> ScriptAsm_WriteBinary(const ScriptAsmFile& file) {
  std::vector<uint8_t> compressed;
  ScriptAsm_Compress(file.header, &compressed);
  std::vector<uint8_t> out = {'q', '7', 's', 'c'};
  PutU32(&out, SCRIPTASM_FILE_VERSION);
  PutU32(&out, static_cast<uint32_t>(compressed.size()));
  PutU32(&out, static_cast<uint32_t>(file.header.size()));
  PutU32(&out, static_cast<uint32_t>(file.bytecode.size()));
  out.insert(out.end(), compressed.begin(), compressed.end());
  out.insert(out.end(), file.bytecode.begin(), file.bytecode.end());
  return out;
}

// Stores the header uncompressed, with its own tag. Only the header length is written, as the byte
// code takes up the rest.
std::vector<uint8_t> ScriptAsm_WriteFuzzSeed(const ScriptAsmFile& file) {
  std::vector<uint8_t> out = {'q', '7', 's', 'r'};
  PutU32(&out, static_cast<uint32_t>(file.header.size()));
  out.insert(out.end(), file.header.begin(), file.header.end());
  out.insert(out.end(), file.bytecode.begin(), file.bytecode.end());
  return out;
}

// Also hands back the header as it is packed in the file. Use the results only after true: a
// header that fails to inflate is noticed when the byte code and packed bytes are already filled
// in.
bool ScriptAsm_ReadBinary(const std::vector<uint8_t>& data, ScriptAsmFile* file, std::vector<uint8_t>* compressed,
                          std::string* error) {
  if (data.size() < 20 || memcmp(data.data(), "q7sc", 4) != 0) {
    *error = "not a compiled script file (no \"q7sc\" header)";
    return false;
  }
  const uint32_t version = Scr_ReadU32(data.data() + 4);
  // Lengths are widened to 64 bits so that their sum below cannot wrap around and match the file
  // size by accident.
  const uint64_t packed = Scr_ReadU32(data.data() + 8);
  const uint64_t len = Scr_ReadU32(data.data() + 12);
  const uint64_t code = Scr_ReadU32(data.data() + 16);
  if (version != SCRIPTASM_FILE_VERSION) {
    *error = "compiled script file version " + std::to_string(version) + ", expected " +
             std::to_string(SCRIPTASM_FILE_VERSION);
    return false;
  }
  // The file must have exactly the stated size, with nothing after the code. The header length
  // cannot be checked this way, so it is capped before memory is taken for it.
  if (20 + packed + code != data.size() || len > 0x7FFFFFFF) {
    *error = "the lengths in the compiled script file do not match its size";
    return false;
  }
  compressed->assign(data.begin() + 20, data.begin() + 20 + static_cast<std::ptrdiff_t>(packed));
  file->bytecode.assign(data.begin() + 20 + static_cast<std::ptrdiff_t>(packed), data.end());
  file->header.resize(len);
  uLongf out = static_cast<uLongf>(len);
  // An empty header is not inflated at all. Otherwise the result must fill the stated length
  // exactly; a shorter one counts as a failure too.
  if (len && (uncompress(file->header.data(), &out, compressed->data(), static_cast<uLong>(packed)) != Z_OK || out != len)) {
    *error = "the header stream does not inflate to its length";
    return false;
  }
  return true;
}
