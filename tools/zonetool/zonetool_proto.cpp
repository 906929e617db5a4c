/*
 * Compiles the text of a message schema into linked records for one asset. Parse cuts the text
 * into tokens and collects messages and fields as plain source structures, checking only the
 * grammar and the field numbers. Build then resolves type names, refuses repeated names, numbers
 * and name hashes, and lays out the records with their hash-sorted indexes. Parse has to succeed
 * before Build, since Build works from the messages it gathered and uses the text again only for
 * the checksum. Records and texts live in the ZoneJsonBuilder, whose error text gives the reason
 * when a step answers false.
 */
#include "zonetool_proto.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>

#include "database/db_assettypes.h"
#include "online/community/proto_writer.h"

namespace {

constexpr uint32_t kFieldNumberMax = (1u << 29) - 1;
constexpr uint32_t kReservedFirst = 19000, kReservedLast = 19999;
// Labels as protocol buffers number them.
constexpr uint32_t kLabelOptional = 1, kLabelRequired = 2, kLabelRepeated = 3;

// The line is where the token starts, for error messages to name. The quoted flag keeps a brace or
// a keyword inside quotes from passing for the real one.
struct Token {
  std::string text;
  int line;
  bool quoted;
};

// typeName stays unresolved until Build, because a field may name a message that stands further
// down in the text.
struct SourceField {
  std::string name, typeName;
  uint32_t label, number;
  int line;
};

struct SourceMessage {
  std::string name;
  std::vector<SourceField> fields;
  int line;
};

const std::map<std::string, uint32_t>& ScalarTypes() {
  // A type name absent from this table is looked up among the schema's messages, so a new scalar
  // needs an entry here before Build accepts it.
  static const std::map<std::string, uint32_t> types = {
      {"float", PROTO_TYPE_FLOAT}, {"uint64", PROTO_TYPE_UINT64}, {"sint64", PROTO_TYPE_SINT64},
      {"bool", PROTO_TYPE_BOOL},   {"string", PROTO_TYPE_STRING}, {"bytes", PROTO_TYPE_BYTES},
  };
  return types;
}

bool IsWordChar(char c) { return isalnum(static_cast<unsigned char>(c)) || c == '_'; }

class ProtoCompiler {
 public:
  explicit ProtoCompiler(ZoneJsonBuilder* builder) : builder_(builder) {}

  bool Parse(const std::string& text);
  bool Build(const std::string& name, const std::string& text, std::vector<ZoneWriteAsset>* assets);

 private:
  // Answers false in every case, so that a caller can return its result directly.
  bool Fail(int line, const std::string& message) {
    builder_->error = "line " + std::to_string(line) + ": " + message;
    return false;
  }
  bool Tokenize(const std::string& text);
  // Clamped to the last token, the end marker that Tokenize adds, so a look past the end still
  // gives a token with a line to report. tokens_ must not be empty here, or size() - 1 would wrap.
  const Token& Peek() const { return tokens_[std::min(at_, tokens_.size() - 1)]; }
  bool AtEnd() const { return at_ + 1 >= tokens_.size(); }
  bool Expect(const char* text) {
    // Moves on only on a match; otherwise the position stays put and the error names the token
    // found there.
    if (!AtEnd() && !Peek().quoted && Peek().text == text) return at_++, true;
    return Fail(Peek().line, std::string("expected '") + text + "', found '" + Peek().text + "'");
  }
  bool Word(const char* what, std::string* out) {
    const Token& t = Peek();
    // Digits are word characters to Tokenize, so a name such as 2nd arrives as one token and is
    // refused here by its first character. The quoted test comes before text[0] because a quoted
    // text may be empty.
    if (AtEnd() || t.quoted || !IsWordChar(t.text[0]) || isdigit(static_cast<unsigned char>(t.text[0])))
      return Fail(t.line, std::string("expected ") + what + ", found '" + t.text + "'");
    *out = t.text;
    at_++;
    return true;
  }
  bool Message();
  bool FieldLine(SourceMessage* m);
  // The records hold this pointer, so the string has to stay at its address as long as they are in
  // use.
  const char* Text(const std::string& s) { return builder_->texts.emplace_back(s).c_str(); }
  template <typename T>
  T* Records(size_t count) {
    // Null for a count of zero, as for the fields of an empty message. Otherwise the bytes start
    // as zero, so members that Build leaves unset read as 0 or null.
    if (!count) return nullptr;
    return reinterpret_cast<T*>(builder_->blobs.emplace_back(count * sizeof(T), 0).data());
  }
  const DDLHashEntry* HashBlock(std::vector<DDLHashEntry> entries) {
    // Each entry's index leads back to the place in the schema that the sort loses. Build has
    // refused equal hashes by now, so the order is unambiguous.
    std::sort(entries.begin(), entries.end(), [](const DDLHashEntry& a, const DDLHashEntry& b) { return a.hash < b.hash; });
    return ZoneJson_Keep(builder_, entries);
  }

  ZoneJsonBuilder* builder_;
  std::vector<Token> tokens_;
  size_t at_ = 0;
  std::vector<SourceMessage> messages_;
};

bool ProtoCompiler::Tokenize(const std::string& text) {
  int line = 1;
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '\n') {
      line++, i++;
    } else if (isspace(static_cast<unsigned char>(c))) {
      i++;
    } else if (text.compare(i, 2, "//") == 0) {
      while (i < text.size() && text[i] != '\n') i++;
    } else if (text.compare(i, 2, "/*") == 0) {
      // The search starts past the two opening characters, so that a slash right after them is not
      // taken for the close. The newlines inside are counted, or later errors would name too low a
      // line.
      const size_t end = text.find("*/", i + 2);
      if (end == std::string::npos) return Fail(line, "a comment that never ends");
      line += static_cast<int>(std::count(text.begin() + static_cast<long>(i), text.begin() + static_cast<long>(end), '\n'));
      i = end + 2;
    } else if (c == '"' || c == '\'') {
      // A newline is among the stop characters, so an unclosed quote fails on its own line instead
      // of swallowing text up to the next quote.
      const size_t end = text.find_first_of(std::string(1, c) + "\n", i + 1);
      if (end == std::string::npos || text[end] != c) return Fail(line, "a quoted text that never ends");
      tokens_.push_back({text.substr(i + 1, end - i - 1), line, true});
      i = end + 1;
    } else if (IsWordChar(c)) {
      size_t end = i;
      while (end < text.size() && IsWordChar(text[end])) end++;
      tokens_.push_back({text.substr(i, end - i), line, false});
      i = end;
    } else if (strchr("{}=;", c)) {
      tokens_.push_back({std::string(1, c), line, false});
      i++;
    } else {
      return Fail(line, std::string("unexpected character '") + c + "'");
    }
  }
  // The end marker makes tokens_ non-empty even for an empty text, which Peek and AtEnd rely on.
  tokens_.push_back({"end of file", line, false});
  return true;
}

bool ProtoCompiler::Parse(const std::string& text) {
  if (!Tokenize(text)) return false;
  while (!AtEnd()) {
    const Token& t = Peek();
    if (!t.quoted && t.text == "syntax") {
      at_++;
      if (!Expect("=")) return false;
      if (!Peek().quoted) return Fail(Peek().line, "the syntax is a quoted text");
      at_++;
      if (!Expect(";")) return false;
    } else if (!t.quoted && t.text == "message") {
      if (!Message()) return false;
    } else {
      return Fail(t.line, "'" + t.text + "' is not supported here: only syntax and message lines are");
    }
  }
  if (messages_.empty()) return Fail(Peek().line, "the schema has no message");
  return true;
}

bool ProtoCompiler::Message() {
  SourceMessage m;
  m.line = Peek().line;
  at_++;
  if (!Word("a message name", &m.name) || !Expect("{")) return false;
  // The loop is entered at the end of the text too, so that the error names the line where the
  // message began rather than the last one.
  while (AtEnd() || Peek().quoted || Peek().text != "}") {
    if (AtEnd()) return Fail(m.line, "message '" + m.name + "' never ends");
    if (!FieldLine(&m)) return false;
  }
  at_++;
  messages_.push_back(std::move(m));
  return true;
}

bool ProtoCompiler::FieldLine(SourceMessage* m) {
  SourceField f = {};
  f.line = Peek().line;
  f.label = kLabelOptional;
  std::string word;
  if (!Word("a field", &word)) return false;
  // Without this test, "enum Color {" would read as a field Color of type enum and fail with a
  // misleading complaint about a missing "=".
  if (word == "message" || word == "enum" || word == "oneof" || word == "map" || word == "extensions" ||
      word == "reserved" || word == "option" || word == "group")
    return Fail(f.line, "'" + word + "' is not supported inside a message: only fields are");
  if (word == "optional" || word == "required" || word == "repeated") {
    f.label = word == "optional" ? kLabelOptional : word == "required" ? kLabelRequired : kLabelRepeated;
    if (!Word("a field type", &word)) return false;
  }
  f.typeName = word;
  if (!Word("a field name", &f.name) || !Expect("=")) return false;
  const Token& n = Peek();
  char* end = nullptr;
  // end stays null unless the token starts with a digit, so a word or a quoted text fails the !end
  // test below. *end catches trailing characters, as in 12a, and a number too large for the type
  // comes back as its largest value, which the upper bound refuses.
  const unsigned long long number = n.quoted || n.text.empty() || !isdigit(static_cast<unsigned char>(n.text[0]))
                                        ? 0
                                        : strtoull(n.text.c_str(), &end, 10);
  if (!end || *end || number < 1 || number > kFieldNumberMax || (number >= kReservedFirst && number <= kReservedLast))
    return Fail(n.line, "field '" + f.name + "' needs a number from 1 to " + std::to_string(kFieldNumberMax) +
                            " outside 19000-19999, not '" + n.text + "'");
  f.number = static_cast<uint32_t>(number);
  at_++;
  if (!Expect(";")) return false;
  m->fields.push_back(std::move(f));
  return true;
}

bool ProtoCompiler::Build(const std::string& name, const std::string& text, std::vector<ZoneWriteAsset>* assets) {
  std::map<std::string, size_t> byName;
  std::map<uint32_t, std::string> messageHashes;
  for (size_t i = 0; i < messages_.size(); i++) {
    const SourceMessage& m = messages_[i];
    // All names are registered before the first record is made, so a field can point at a message
    // declared later, or at its own.
    if (!byName.emplace(m.name, i).second) return Fail(m.line, "a second message '" + m.name + "'");
    const auto [other, fresh] = messageHashes.emplace(Proto_HashName(m.name.c_str()), m.name);
    if (!fresh) return Fail(m.line, "message '" + m.name + "' has the name hash of '" + other->second + "'");
  }
  // Sized in one go, because fields take addresses inside this array before the later messages are
  // filled in.
  ProtoMessage* messages = Records<ProtoMessage>(messages_.size());
  std::vector<DDLHashEntry> messageIndex;
  for (size_t i = 0; i < messages_.size(); i++) {
    const SourceMessage& m = messages_[i];
    ProtoField* fields = Records<ProtoField>(m.fields.size());
    std::vector<DDLHashEntry> fieldIndex;
    std::map<uint32_t, std::string> numbers, hashes;
    for (size_t k = 0; k < m.fields.size(); k++) {
      const SourceField& f = m.fields[k];
      const auto [sameNumber, newNumber] = numbers.emplace(f.number, f.name);
      if (!newNumber)
        return Fail(f.line, "field '" + f.name + "' takes number " + std::to_string(f.number) + " of '" +
                                sameNumber->second + "'");
      const auto [sameHash, newHash] = hashes.emplace(Proto_HashName(f.name.c_str()), f.name);
      if (!newHash) {
        return Fail(f.line, sameHash->second == f.name ? "a second field '" + f.name + "'"
                                                       : "field '" + f.name + "' has the name hash of '" +
                                                             sameHash->second + "'");
      }
      ProtoField& d = fields[k];
      d.name = Text(f.name);
      d.number = f.number;
      d.label = f.label;
      const auto scalar = ScalarTypes().find(f.typeName);
      const auto message = byName.find(f.typeName);
      // Scalar names win, so a message called string or bool cannot be reached as a field type.
      if (scalar != ScalarTypes().end()) {
        d.type = scalar->second;
      } else if (message != byName.end()) {
        d.type = PROTO_TYPE_MESSAGE;
        d.message = &messages[message->second];
      } else {
        return Fail(f.line, "field '" + f.name + "' has type '" + f.typeName +
                                "', neither a message of the schema nor one of float, uint64, sint64, bool, "
                                "string, bytes");
      }
      // The value is the field's place in the array, not its number: a message's first field,
      // numbered 7, is entered with 0.
      fieldIndex.push_back({Proto_HashName(f.name.c_str()), static_cast<int32_t>(k)});
    }
    ProtoMessage& d = messages[i];
    d.name = Text(m.name);
    d.fields = fields;
    d.fieldCount = static_cast<int32_t>(m.fields.size());
    d.fieldIndex = {HashBlock(fieldIndex), static_cast<int32_t>(fieldIndex.size()), 0};
    messageIndex.push_back({Proto_HashName(m.name.c_str()), static_cast<int32_t>(i)});
  }
  char checksum[9];
  // Taken over the whole source, so a changed comment or space changes it too. The buffer holds
  // eight digits and the terminator.
  snprintf(checksum, sizeof(checksum), "%08lx",
           crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
  ProtoAsset* asset = Records<ProtoAsset>(1);
  asset->name = Text(name);
  asset->checksum = Text(checksum);
  asset->messages = messages;
  asset->messageCount = static_cast<int32_t>(messages_.size());
  asset->messageIndex = {HashBlock(messageIndex), static_cast<int32_t>(messageIndex.size()), 0};
  return ZoneJson_AddBuiltAsset(builder_, ASSET_TYPE_PROTO, name, reinterpret_cast<uint8_t*>(asset), assets);
}

}  // namespace

bool ZoneProto_AddSchema(ZoneJsonBuilder* builder, const std::string& name, const std::string& text,
                         std::vector<ZoneWriteAsset>* assets) {
  ProtoCompiler compiler(builder);
  return compiler.Parse(text) && compiler.Build(name, text, assets);
}
