/*
 * Compiles DDL text into a DDLAsset in two passes. Parse reads the lines into a DdlSource and
 * keeps member types as plain text, so a struct may use one defined further down. Build then sizes
 * the structs, where StructBits and Layout call each other, and fills the engine's records with
 * bit offsets and hash tables. Records and strings are allocated through the builder, not the
 * compiler, which can therefore die once it is done. An error in the source ends the run: Fail
 * stores the message and its false is passed up.
 */
#include "zonetool_ddl.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <sstream>

#include "core/text/com_helpers.h"
#include "core/text/ddl_buffer.h"
#include "database/db_assettypes.h"

namespace {

struct DdlMember {
  std::string typeName;
  std::string name;
  std::string index;  // the text between the brackets, "" for no array
  // Kept because unknown types and bad array sizes only show up in Build, after the text has been
  // read.
  int line;
};

struct DdlStruct {
  std::string name;
  std::vector<DdlMember> members;
  int line;
  // Three states: -1 is not worked out yet, -2 is being worked out further up the call stack, and
  // 0 or more is the final size. An empty struct is allowed and has 0 bits.
  int bits = -1;  // worked out once
};

struct DdlEnum {
  std::string name;
  // A value's position in this list is its number: the hash table stores it, and an array indexed
  // by the enum has one element per position.
  std::vector<std::string> values;
  int line;
};

struct DdlSource {
  // -1 means no version line was read yet; Parse uses it to refuse a second one and to notice a
  // missing one.
  int version = -1;
  uint32_t checksum = 0;
  uint8_t flags = 0;
  int userFlagsSize = 0;
  int reserveSize = 0;
  std::vector<DdlStruct> structs;
  std::vector<DdlEnum> enums;
  // Both maps hold positions in the vectors above rather than pointers, since the vectors
  // reallocate while they grow. The same positions go into the asset as external and enum indexes.
  std::map<std::string, int> structIndex;
  std::map<std::string, int> enumIndex;
};

// One member's layout.
struct DdlLayout {
  uint32_t type;
  int elementBits;
  // For an enum type the position in enums, for a struct type the position in structs, and -1 for
  // the rest.
  int external = -1;
  uint32_t fractionBits = 0;
};

// Bit sizes of a definition stay well inside the runtime's signed offsets.
constexpr int64_t kMaxDefinitionBits = int64_t{1} << 30;

class DdlCompiler {
 public:
  DdlCompiler(ZoneJsonBuilder* builder) : builder_(builder) {}

  bool Parse(const std::string& text);
  bool Build(const std::string& name, std::vector<ZoneWriteAsset>* assets);

 private:
  // Returns false so that a caller can report and leave in one statement.
  bool Fail(int line, const std::string& message) {
    builder_->error = "line " + std::to_string(line) + ": " + message;
    return false;
  }
  bool ParseNumber(const std::string& text, int64_t low, int64_t high, int64_t* out);
  bool HeaderSection(int line, const std::string& word);
  bool MemberLine(int line, const std::string& text, DdlStruct* s);
  bool Layout(const DdlMember& m, int depth, DdlLayout* out);
  bool StructBits(int index, int depth);
  // The records keep this raw pointer, so the strings in texts must neither move nor change after
  // they are added.
  const char* Text(const std::string& s) { return builder_->texts.emplace_back(s).c_str(); }
  template <typename T>
  T* Records(size_t count) {
    // An empty list becomes a null pointer with a count of 0. Otherwise the block is zero-filled,
    // so a field that Build leaves unset reads as 0.
    if (!count) return nullptr;
    return reinterpret_cast<T*>(builder_->blobs.emplace_back(count * sizeof(T), 0).data());
  }
  const DDLHashEntry* HashBlock(std::vector<DDLHashEntry> entries);

  ZoneJsonBuilder* builder_;
  DdlSource src_;
};

// Takes decimal digits only: no sign, no hex, no spaces. The limit of 12 digits keeps the sum far
// below the int64 range, so the loop cannot overflow before the range check. On failure *out is
// left as it was.
bool DdlCompiler::ParseNumber(const std::string& text, int64_t low, int64_t high, int64_t* out) {
  if (text.empty() || text.size() > 12) return false;
  int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v < low || v > high) return false;
  *out = v;
  return true;
}

bool DdlCompiler::HeaderSection(int line, const std::string& word) {
  const size_t colon = word.find(':');
  const std::string kind = word.substr(0, colon);
  int64_t bytes = 0;
  const bool sized = kind == "userflags" || kind == "reserve";
  // The two sized kinds must have a colon and the others must not, so the comparison catches both
  // mistakes: "reserve" and "checksum:4" fail, "reserve:16" passes. Sections only add flags, so
  // several header lines combine, and a repeated sized section keeps the last size.
  if (sized != (colon != std::string::npos) ||
      (sized && !ParseNumber(word.substr(colon + 1), 1, 4096, &bytes))) {
    return Fail(line, "header section '" + word + "': userflags and reserve take \":<bytes>\" (1 to 4096), the others nothing");
  }
  if (kind == "checksum") {
    src_.flags |= DDL_FLAG_CHECKSUM;
  } else if (kind == "codeversion") {
    src_.flags |= DDL_FLAG_CODEVERSION;
  } else if (kind == "userflags") {
    src_.flags |= DDL_FLAG_USERFLAGS;
    src_.userFlagsSize = static_cast<int>(bytes);
  } else if (kind == "nopadding") {
    src_.flags |= DDL_FLAG_NOPADDING;
  } else if (kind == "reserve") {
    src_.flags |= DDL_FLAG_RESERVE;
    src_.reserveSize = static_cast<int>(bytes);
  } else if (kind == "ddlchecksum") {
    src_.flags |= DDL_FLAG_DDLCHECKSUM;
  } else {
    return Fail(line, "unknown header section '" + word + "'");
  }
  return true;
}

// Checks the shape and the name of a member but not its type or array size, which may refer to
// definitions still to come. Layout and StructBits resolve those later.
bool DdlCompiler::MemberLine(int line, const std::string& text, DdlStruct* s) {
  std::istringstream words(text);
  std::string type, name, extra;
  if (!(words >> type >> name) || (words >> extra)) return Fail(line, "expected \"<type> <name>[<count or enum>]\"");
  DdlMember m{type, name, "", line};
  const size_t open = name.find('[');
  if (open != std::string::npos) {
    // The second test refuses empty brackets. "a[]" has open 1 and size 3, and 3 > 2 fails; "a[4]"
    // has size 4, and 3 > 3 is false, so it passes with the index "4".
    if (name.back() != ']' || open + 2 > name.size() - 1) return Fail(line, "an array member ends in \"[<count or enum>]\"");
    m.index = name.substr(open + 1, name.size() - open - 2);
    m.name = name.substr(0, open);
  }
  if (m.name.empty()) return Fail(line, "a member needs a name");
  const uint32_t hash = Com_HashString(m.name.c_str(), 0);
  for (const DdlMember& other : s->members) {
    if (other.name == m.name) return Fail(line, "member '" + m.name + "' is named twice in struct '" + s->name + "'");
    // The asset's hash entries hold just a hash and an index, so two names with one hash could not
    // be told apart there.
    if (Com_HashString(other.name.c_str(), 0) == hash) {
      return Fail(line, "members '" + other.name + "' and '" + m.name + "' of struct '" + s->name + "' have one hash");
    }
  }
  s->members.push_back(m);
  return true;
}

bool DdlCompiler::Parse(const std::string& text) {
  std::istringstream in(text);
  std::string raw;
  DdlStruct* openStruct = nullptr;
  DdlEnum* openEnum = nullptr;
  int line = 0;
  while (std::getline(in, raw)) {
    line++;
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    std::istringstream words(raw);
    std::string first;
    // A comment needs a line of its own. Behind other words, "#" is read as one more word and the
    // line is refused.
    if (!(words >> first) || first[0] == '#' || first.rfind("//", 0) == 0) continue;
    // Tested before the open enum or struct sees the line, so "end" can be neither an enum value
    // nor a member type. In turn, the other keywords have no special meaning inside a block: a
    // forgotten "end" makes the next "struct x" line a member of type "struct".
    if (first == "end") {
      std::string extra;
      if (words >> extra) return Fail(line, "\"end\" stands alone");
      if (!openStruct && !openEnum) return Fail(line, "\"end\" closes nothing");
      if (openEnum && openEnum->values.empty()) return Fail(line, "enum '" + openEnum->name + "' has no values");
      openStruct = nullptr;
      openEnum = nullptr;
      continue;
    }
    if (openEnum) {
      std::string extra;
      if (words >> extra) return Fail(line, "an enum value is one word");
      if (std::find(openEnum->values.begin(), openEnum->values.end(), first) != openEnum->values.end()) {
        return Fail(line, "value '" + first + "' is named twice in enum '" + openEnum->name + "'");
      }
      for (const std::string& v : openEnum->values) {
        if (Com_HashString(v.c_str(), 0) == Com_HashString(first.c_str(), 0)) {
          return Fail(line, "values '" + v + "' and '" + first + "' of enum '" + openEnum->name + "' have one hash");
        }
      }
      openEnum->values.push_back(first);
      continue;
    }
    if (openStruct) {
      if (!MemberLine(line, raw, openStruct)) return false;
      continue;
    }
    std::string arg, extra;
    if (first == "header") {
      bool any = false;
      while (words >> arg) {
        if (!HeaderSection(line, arg)) return false;
        any = true;
      }
      if (!any) return Fail(line, "\"header\" names at least one section");
      continue;
    }
    if (!(words >> arg) || (words >> extra)) return Fail(line, "expected \"" + first + " <value>\"");
    if (first == "version") {
      int64_t v = 0;
      // version starts at -1, so any value of 0 or more means an earlier line already set it. The
      // upper limit matches the uint16_t that Build stores it in.
      if (src_.version >= 0 || !ParseNumber(arg, 1, 65535, &v)) return Fail(line, "one version, 1 to 65535");
      src_.version = static_cast<int>(v);
    } else if (first == "checksum") {
      int64_t v = 0;
      if (!ParseNumber(arg, 0, UINT32_MAX, &v)) return Fail(line, "the checksum is a number of 32 bits");
      src_.checksum = static_cast<uint32_t>(v);
    } else if (first == "struct" || first == "enum") {
      // Structs and enums share one set of names, because a member names either by the bare word
      // and Layout must find a single match.
      if (src_.structIndex.count(arg) || src_.enumIndex.count(arg)) return Fail(line, "'" + arg + "' is defined twice");
      if (first == "struct") {
        src_.structIndex[arg] = static_cast<int>(src_.structs.size());
        // The pointer goes into a vector that may reallocate. It stays good because no struct is
        // added while this one is open, and "end" clears it.
        openStruct = &src_.structs.emplace_back(DdlStruct{arg, {}, line});
      } else {
        src_.enumIndex[arg] = static_cast<int>(src_.enums.size());
        openEnum = &src_.enums.emplace_back(DdlEnum{arg, {}, line});
      }
    } else {
      return Fail(line, "unknown keyword '" + first + "'");
    }
  }
  if (openStruct || openEnum) return Fail(line, "the file ends inside '" + (openStruct ? openStruct->name : openEnum->name) + "'");
  if (src_.version < 0) return Fail(line, "no version");
  if (src_.structs.empty()) return Fail(line, "no struct: the first one is the root");
  return true;
}

// The fewest bits that hold every value index of an enum of that many values.
int EnumBits(size_t count) {
  // Starts at 1, so an enum with a single value still takes a bit. 2 values need 1 bit, 3 or 4
  // need 2, and 5 need 3.
  int bits = 1;
  while ((size_t{1} << bits) < count) bits++;
  return bits;
}

// Turns the type text into a type code and the bits of one element; the array count is left to the
// callers. Built-in types are tried first. One with a size out of range, such as "int:40", matches
// no case and ends as an unknown type.
bool DdlCompiler::Layout(const DdlMember& m, int depth, DdlLayout* out) {
  const std::string& t = m.typeName;
  const size_t colon = t.find(':');
  const std::string base = t.substr(0, colon);
  const std::string rest = colon == std::string::npos ? "" : t.substr(colon + 1);
  int64_t bits = 0, fraction = 0;
  // A fallback of 0 marks a type that has no default size, so "string" and "pad" without one are
  // refused while "int" gets 32.
  auto sized = [&](int64_t low, int64_t high, int64_t fallback) {
    if (rest.empty()) {
      bits = fallback;
      return fallback > 0;
    }
    return ParseNumber(rest, low, high, &bits);
  };
  if (base == "byte" && rest.empty()) {
    *out = {DDL_BYTE_TYPE, 8};
  } else if (base == "short" && rest.empty()) {
    *out = {DDL_SHORT_TYPE, 16};
  } else if ((base == "int" || base == "uint") && sized(1, 32, 32)) {
    *out = {base == "int" ? DDL_INT_TYPE : DDL_UINT_TYPE, static_cast<int>(bits)};
  } else if (base == "uint64" && rest.empty()) {
    *out = {DDL_UINT64_TYPE, 64};
  } else if (base == "float" && rest.empty()) {
    *out = {DDL_FLOAT_TYPE, 32};
  } else if (base == "fixed") {
    // The total is read first because it is the upper limit for the fraction: "fixed:16:4" gives
    // 16 bits with 4 of them fraction, and "fixed:8:9" fails.
    const size_t second = rest.find(':');
    if (second == std::string::npos || !ParseNumber(rest.substr(0, second), 1, 32, &bits) ||
        !ParseNumber(rest.substr(second + 1), 0, bits, &fraction)) {
      return Fail(m.line, "a fixed-point member is \"fixed:<bits>:<fraction bits>\", 1 to 32 bits");
    }
    *out = {DDL_FIXEDPOINT_TYPE, static_cast<int>(bits), -1, static_cast<uint32_t>(fraction)};
  } else if (base == "string" && sized(1, 4096, 0)) {
    *out = {DDL_STRING_TYPE, static_cast<int>(8 * bits)};
  } else if (base == "pad" && sized(1, 1 << 20, 0)) {
    *out = {DDL_PAD_TYPE, static_cast<int>(bits)};
  } else if (rest.empty() && src_.enumIndex.count(base)) {
    const int e = src_.enumIndex.at(base);
    *out = {DDL_ENUM_TYPE, EnumBits(src_.enums[e].values.size()), e};
  } else if (rest.empty() && src_.structIndex.count(base)) {
    const int s = src_.structIndex.at(base);
    // Makes sure the inner struct's size is final before it is read below. In Build's second pass
    // this returns at once, as the sizes are already stored.
    if (!StructBits(s, depth + 1)) return false;
    *out = {DDL_STRUCT_TYPE, src_.structs[s].bits, s};
  } else if (colon == std::string::npos &&
             (base == "int" || base == "uint" || base == "string" || base == "pad" || base == "fixed")) {
    return Fail(m.line, "type '" + t + "' needs its size");
  } else {
    return Fail(m.line, "unknown type '" + t + "' of member '" + m.name + "'");
  }
  return true;
}

// Adds up the members' sizes once and stores the result. The -2 set before the loop is what stops
// endless recursion: if a member leads back to this struct, the nested call finds the mark and
// reports it.
bool DdlCompiler::StructBits(int index, int depth) {
  DdlStruct& s = src_.structs[index];
  if (s.bits >= 0) return true;
  if (s.bits == -2) return Fail(s.line, "struct '" + s.name + "' contains itself");
  if (depth > DDL_MAX_NESTING) return Fail(s.line, "structs nest deeper than " + std::to_string(DDL_MAX_NESTING));
  s.bits = -2;
  int64_t total = 0;
  for (const DdlMember& m : s.members) {
    DdlLayout layout;
    if (!Layout(m, depth, &layout)) return false;
    int64_t count = 1;
    // An enum's name is looked up before the text is tried as a number, and Build uses the same
    // order, so both passes arrive at the same count.
    if (!m.index.empty() && !src_.enumIndex.count(m.index) && !ParseNumber(m.index, 1, 1 << 24, &count)) {
      return Fail(m.line, "an array size is 1 to 16777216 or an enum's name, not '" + m.index + "'");
    }
    if (src_.enumIndex.count(m.index)) count = static_cast<int64_t>(src_.enums[src_.enumIndex.at(m.index)].values.size());
    // The product needs 64 bits: an element can have 2^30 bits and an array 2^24 elements, which
    // makes 2^54. Checking after each member keeps the sum in range, and the int fields filled in
    // Build rely on that limit.
    total += static_cast<int64_t>(layout.elementBits) * count;
    if (total > kMaxDefinitionBits) return Fail(m.line, "struct '" + s.name + "' is larger than 2^30 bits");
  }
  s.bits = static_cast<int>(total);
  return true;
}

// Takes its entries by value, so the sort leaves the caller's list alone. Sorted by hash, the
// block can be searched by halving.
const DDLHashEntry* DdlCompiler::HashBlock(std::vector<DDLHashEntry> entries) {
  std::sort(entries.begin(), entries.end(), [](const DDLHashEntry& a, const DDLHashEntry& b) { return a.hash < b.hash; });
  DDLHashEntry* out = Records<DDLHashEntry>(entries.size());
  if (out) memcpy(out, entries.data(), entries.size() * sizeof(DDLHashEntry));
  return out;
}

bool DdlCompiler::Build(const std::string& name, std::vector<ZoneWriteAsset>* assets) {
  // Sizes every struct, including those the root never reaches, so errors in unused ones are
  // reported too. It must run before the records are filled, which relies on the checks made here.
  for (int i = 0; i < static_cast<int>(src_.structs.size()); i++) {
    if (!StructBits(i, 0)) return false;
  }
  DDLStructDef* structs = Records<DDLStructDef>(src_.structs.size());
  for (size_t i = 0; i < src_.structs.size(); i++) {
    const DdlStruct& s = src_.structs[i];
    DDLMemberDef* members = Records<DDLMemberDef>(s.members.size());
    std::vector<DDLHashEntry> hashes;
    uint32_t offset = 0;
    for (size_t k = 0; k < s.members.size(); k++) {
      const DdlMember& m = s.members[k];
      DdlLayout layout;
      if (!Layout(m, 0, &layout)) return false;
      DDLMemberDef& d = members[k];
      d.name = Text(m.name);
      // The struct a member belongs to is not carried in the zone: messages name none.
      d.parent = nullptr;
      d.arraySize = 1;
      d.enumIndex = DDL_NOT_ENUM_INDEXED;
      if (!m.index.empty()) {
        auto e = src_.enumIndex.find(m.index);
        if (e != src_.enumIndex.end()) {
          d.enumIndex = static_cast<uint32_t>(e->second);
          d.arraySize = static_cast<int32_t>(src_.enums[e->second].values.size());
        } else {
          int64_t count = 0;
          // The result needs no check, since StructBits has already accepted this same text with
          // the same limits.
          ParseNumber(m.index, 1, 1 << 24, &count);
          d.arraySize = static_cast<int32_t>(count);
        }
      }
      d.bitSize = layout.elementBits * d.arraySize;
      d.offset = offset;
      d.type = layout.type;
      d.externalIndex = layout.external;
      d.fractionBits = layout.fractionBits;
      // Members are packed without alignment. A short, an "int:5 x[3]" and a byte lie at bits 0,
      // 16 and 31, and the struct ends at 39.
      offset += static_cast<uint32_t>(d.bitSize);
      hashes.push_back({Com_HashString(m.name.c_str(), 0), static_cast<int32_t>(k)});
    }
    DDLStructDef& sd = structs[i];
    sd.name = Text(s.name);
    sd.memberCount = static_cast<int32_t>(s.members.size());
    sd.members = members;
    sd.hashTableUpper = {HashBlock(hashes), static_cast<int32_t>(hashes.size()), 0};
    sd.hashTableLower = {nullptr, 0, 0};
  }
  DDLEnumDef* enums = Records<DDLEnumDef>(src_.enums.size());
  for (size_t i = 0; i < src_.enums.size(); i++) {
    const DdlEnum& e = src_.enums[i];
    const char** values = Records<const char*>(e.values.size());
    std::vector<DDLHashEntry> hashes;
    for (size_t v = 0; v < e.values.size(); v++) {
      values[v] = Text(e.values[v]);
      hashes.push_back({Com_HashString(e.values[v].c_str(), 0), static_cast<int32_t>(v)});
    }
    DDLEnumDef& ed = enums[i];
    ed.name = Text(e.name);
    ed.memberCount = static_cast<int32_t>(e.values.size());
    ed.members = values;
    ed.hashTable = {HashBlock(hashes), static_cast<int32_t>(hashes.size()), 0};
  }
  DDLDef* def = Records<DDLDef>(1);
  def->name = Text(name);
  def->version = static_cast<uint16_t>(src_.version);
  def->checksum = src_.checksum;
  def->flags = src_.flags;
  def->reserveSize = src_.reserveSize;
  def->userFlagsSize = static_cast<uint32_t>(src_.userFlagsSize);
  // The function is handed the half-filled def, so the flags and section sizes have to be set
  // before this call.
  def->headerByteSize = DDL_GetHeaderByteSize(def);
  def->headerBitSize = static_cast<uint32_t>(8 * def->headerByteSize);
  def->bitSize = src_.structs[0].bits;
  // The data is rounded up to whole bytes: 39 bits take 5 bytes after the header.
  def->byteSize = def->headerByteSize + (def->bitSize + 7) / 8;
  def->structList = structs;
  def->structCount = static_cast<int32_t>(src_.structs.size());
  def->enumList = enums;
  def->enumCount = static_cast<int32_t>(src_.enums.size());
  DDLAsset* asset = Records<DDLAsset>(1);
  asset->name = def->name;
  asset->ddlDef = def;
  return ZoneJson_AddBuiltAsset(builder_, ASSET_TYPE_DDL, name, reinterpret_cast<uint8_t*>(asset), assets);
}

}  // namespace

bool ZoneDdl_AddDefinition(ZoneJsonBuilder* builder, const std::string& name, const std::string& text,
                           std::vector<ZoneWriteAsset>* assets) {
  // If Parse fails, Build is not run and assets stays untouched.
  DdlCompiler compiler(builder);
  return compiler.Parse(text) && compiler.Build(name, assets);
}
