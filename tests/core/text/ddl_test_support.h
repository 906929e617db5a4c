/*
 * Builds DDL definitions from short member descriptions and supplies the callbacks through which
 * the DDL code finds assets and prints. A caller resets the world, fills a DDLDefBuilder with
 * structs, enums and members, calls Build, and registers the result under a name if it has to be
 * found by lookup. The definition points into its builder, so the builder must outlive its use.
 * Registry and captured prints sit in one process-wide world that the callbacks reach as plain
 * functions, so tests share it and have to reset it.
 */
#pragma once
// DDL definitions built in memory, and a callback table over a small asset registry whose
// prints are captured. Used by the DDL tests, fuzz target and benchmark (no test framework).

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "core/text/com_helpers.h"
#include "core/text/ddl_buffer.h"
#include "core/text/q_string.h"

// Meant for designated initialisers: name and type are given, the rest has defaults that describe
// a single, unindexed member. The name is kept as a pointer and must outlive the builder.
struct DDLMemberSpec {
  const char* name;
  uint32_t type;
  int bits = 0;  // element bits; struct members take the struct's size
  int arraySize = 1;
  int externalIndex = -1;                     // struct index or enum index
  uint32_t enumIndex = DDL_NOT_ENUM_INDEXED;  // enum-indexed array
  int limitSize = 0;
  uint32_t fractionBits = 0;
  bool secondBlock = false;  // hashed into the struct's second block
};

// Lays members out one after another in each struct; struct 0 is the root. A struct must be
// complete before a member of its type is added.
class DDLDefBuilder {
 public:
  // The reserve and user flag sizes count towards the header only when the matching bits are set
  // in flags. The body adds "root" first, which is what makes it struct 0.
  DDLDefBuilder(const char* name, uint16_t version, uint8_t flags = 0, int reserveSize = 0,
                int userFlagsSize = 0, uint32_t checksum = 0)
      : name_(name),
        version_(version),
        flags_(flags),
        reserve_(reserveSize),
        userFlags_(userFlagsSize),
        checksum_(checksum) {
    AddStruct("root");
  }

  int AddStruct(const char* name) {
    structs_.push_back({name, {}, 0});
    return static_cast<int>(structs_.size()) - 1;
  }

  int AddEnum(const char* name, std::vector<const char*> values) {
    enums_.push_back({name, std::move(values)});
    return static_cast<int>(enums_.size()) - 1;
  }

  // Returns the member's bit offset inside its struct.
  int Add(int structIndex, DDLMemberSpec spec) {
    PendingStruct& s = structs_[structIndex];
    if (spec.type == DDL_STRUCT_TYPE) {
      // Copies the size as it is now, so members added to that struct later would not be counted.
      spec.bits = structs_[spec.externalIndex].bits;
    }
    int offset = s.bits;
    s.members.push_back({spec, offset});
    // An array takes its full length: 4 elements of 8 bits move the next member on by 32.
    s.bits += spec.bits * spec.arraySize;
    return offset;
  }

  // Two bytes are always present and each flag adds its own part. With the checksum and code
  // version flags alone the header is 2 + 4 + 2 = 8 bytes.
  int HeaderBytes() const {
    int bytes = 2;
    if (flags_ & DDL_FLAG_CHECKSUM) bytes += 4;
    if (flags_ & DDL_FLAG_CODEVERSION) bytes += 2;
    if (flags_ & DDL_FLAG_USERFLAGS) bytes += userFlags_;
    if (flags_ & DDL_FLAG_RESERVE) bytes += reserve_;
    if (flags_ & DDL_FLAG_DDLCHECKSUM) bytes += 4;
    return bytes;
  }

  // Turns the collected structs and enums into linked definition records and returns a pointer to
  // the builder's own def_. A second call refills the same records, so it also changes what an
  // earlier result points to.
  DDLDef* Build() {
    // Sized before the loop because members store the address of their parent struct; growing the
    // vector later would leave those pointers dangling.
    structDefs_.resize(structs_.size());
    for (size_t i = 0; i < structs_.size(); i++) {
      const PendingStruct& s = structs_[i];
      std::vector<DDLMemberDef>& members = memberStore_.emplace_back(s.members.size());
      // Both references stay valid through the second emplace_back, since appending to a deque
      // doesn't move its elements.
      std::vector<DDLHashEntry>& upper = hashStore_.emplace_back();
      std::vector<DDLHashEntry>& lower = hashStore_.emplace_back();
      for (size_t m = 0; m < s.members.size(); m++) {
        const DDLMemberSpec& spec = s.members[m].spec;
        DDLMemberDef& def = members[m];
        def = DDLMemberDef{};
        def.name = spec.name;
        def.parent = &structDefs_[i];
        // The size of the whole member, all elements included, not of one element.
        def.bitSize = spec.bits * spec.arraySize;
        def.limitSize = spec.limitSize;
        def.offset = static_cast<uint32_t>(s.members[m].offset);
        def.type = spec.type;
        def.externalIndex = spec.externalIndex;
        def.fractionBits = spec.fractionBits;
        def.arraySize = spec.arraySize;
        def.enumIndex = spec.enumIndex;
        // The entry carries the member's position in the struct, which sorting by hash would
        // otherwise lose.
        DDLHashEntry entry{Com_HashString(spec.name, 0), static_cast<int32_t>(m)};
        (spec.secondBlock ? lower : upper).push_back(entry);
      }
      // The lookup bisects each block, so the entries must be in ascending hash order.
      SortEntries(&upper);
      SortEntries(&lower);
      DDLStructDef& sd = structDefs_[i];
      sd = DDLStructDef{};
      sd.name = s.name;
      sd.memberCount = static_cast<int32_t>(members.size());
      sd.members = members.data();
      sd.hashTableUpper = {upper.data(), static_cast<int32_t>(upper.size()), 0};
      sd.hashTableLower = {lower.data(), static_cast<int32_t>(lower.size()), 0};
    }
    enumDefs_.resize(enums_.size());
    for (size_t i = 0; i < enums_.size(); i++) {
      std::vector<DDLHashEntry>& entries = hashStore_.emplace_back();
      for (size_t v = 0; v < enums_[i].values.size(); v++) {
        // An enum value is its position in the list, so for {"red", "green"} the entry for "green"
        // carries 1.
        entries.push_back({Com_HashString(enums_[i].values[v], 0), static_cast<int32_t>(v)});
      }
      SortEntries(&entries);
      DDLEnumDef& ed = enumDefs_[i];
      ed = DDLEnumDef{};
      ed.name = enums_[i].name;
      ed.memberCount = static_cast<int32_t>(enums_[i].values.size());
      ed.members = enums_[i].values.data();
      ed.hashTable = {entries.data(), static_cast<int32_t>(entries.size()), 0};
    }
    def_ = DDLDef{};
    def_.name = name_;
    def_.version = version_;
    def_.checksum = checksum_;
    def_.flags = flags_;
    // Struct 0 is the root, so its size is that of the data without the header.
    def_.bitSize = structs_[0].bits;
    def_.headerByteSize = HeaderBytes();
    def_.headerBitSize = static_cast<uint32_t>(8 * def_.headerByteSize);
    // Data bits are rounded up to whole bytes. With 285 data bits and the 2-byte header this gives
    // 2 + 292 / 8 = 2 + 36 = 38.
    def_.byteSize = def_.headerByteSize + (def_.bitSize + 7) / 8;
    def_.structList = structDefs_.data();
    def_.structCount = static_cast<int32_t>(structDefs_.size());
    def_.enumList = enumDefs_.data();
    def_.enumCount = static_cast<int32_t>(enumDefs_.size());
    def_.reserveSize = reserve_;
    def_.userFlagsSize = static_cast<uint32_t>(userFlags_);
    return &def_;
  }

 private:
  struct PendingMember {
    DDLMemberSpec spec;
    int offset;
  };
  struct PendingStruct {
    const char* name;
    std::vector<PendingMember> members;
    // Size of the members added so far, and so also the offset the next one gets.
    int bits;
  };
  struct PendingEnum {
    const char* name;
    std::vector<const char*> values;
  };

  static void SortEntries(std::vector<DDLHashEntry>* entries) {
    std::sort(entries->begin(), entries->end(),
              [](const DDLHashEntry& a, const DDLHashEntry& b) { return a.hash < b.hash; });
  }

  const char* name_;
  uint16_t version_;
  uint8_t flags_;
  int reserve_;
  int userFlags_;
  uint32_t checksum_;
  std::vector<PendingStruct> structs_;
  // Deques here and for the two stores below keep existing elements in place as they grow, which
  // the finished definition relies on because it points into them.
  std::deque<PendingEnum> enums_;
  std::vector<DDLStructDef> structDefs_;
  std::vector<DDLEnumDef> enumDefs_;
  std::deque<std::vector<DDLMemberDef>> memberStore_;
  std::deque<std::vector<DDLHashEntry>> hashStore_;
  DDLDef def_{};
};

// The asset registry and print log behind the test callback table.
struct DDLTestWorld {
  std::map<std::string, DDLAsset> assets;
  std::string errors;
  std::string warnings;
  std::string infos;
  // One entry per captured print, whichever of the three logs it went to, in the order of the
  // calls.
  std::vector<int> channels;
};

// The static inside an inline function is a single object for the whole program, even when several
// source files include this header.
inline DDLTestWorld& DDL_TestWorld() {
  static DDLTestWorld world;
  return world;
}

// Formats into a fixed buffer, so a message is cut at 4095 characters. The caller owns args and
// ends it.
inline void DDL_TestAppend(std::string* log, int channel, const char* fmt, va_list args) {
  char text[4096];
  vsnprintf(text, sizeof(text), fmt, args);
  *log += text;
  DDL_TestWorld().channels.push_back(channel);
}

inline void DDL_TestError(int channel, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  DDL_TestAppend(&DDL_TestWorld().errors, channel, fmt, args);
  va_end(args);
}

inline void DDL_TestWarning(int channel, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  DDL_TestAppend(&DDL_TestWorld().warnings, channel, fmt, args);
  va_end(args);
}

inline void DDL_TestInfo(int channel, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  DDL_TestAppend(&DDL_TestWorld().infos, channel, fmt, args);
  va_end(args);
}

// The pointer goes straight into the map. Adding other assets leaves it valid; clearing the
// registry does not.
inline const DDLAsset* DDL_TestFindAsset(const char* name, int) {
  auto it = DDL_TestWorld().assets.find(name);
  return it == DDL_TestWorld().assets.end() ? nullptr : &it->second;
}

inline bool DDL_TestAssetExists(const char* name) { return DDL_TestFindAsset(name, 0) != nullptr; }

// Without prints the three print callbacks stay null from the zero initialisation, which lets
// tests run the DDL code with no print functions installed.
inline DDLCallbacks DDL_TestCallbacks(bool withPrints) {
  DDLCallbacks callbacks{};
  if (withPrints) {
    callbacks.info = DDL_TestInfo;
    callbacks.error = DDL_TestError;
    callbacks.warning = DDL_TestWarning;
  }
  callbacks.isReady = [](const char*) { return true; };
  callbacks.findAsset = DDL_TestFindAsset;
  callbacks.assetExists = DDL_TestAssetExists;
  callbacks.append = I_strncat;
  callbacks.copy = I_strncpy;
  callbacks.hash = Com_HashString;
  return callbacks;
}

// Fresh registry and log, callbacks installed.
inline void DDL_TestReset(bool withPrints = true) {
  DDLTestWorld& world = DDL_TestWorld();
  world.assets.clear();
  world.errors.clear();
  world.warnings.clear();
  world.infos.clear();
  world.channels.clear();
  DDLCallbacks callbacks = DDL_TestCallbacks(withPrints);
  DDL_Init(&callbacks);
  // Cleared again after DDL_Init, which may announce itself through a print function installed
  // earlier; that line would otherwise show up in the next test's log.
  world.infos.clear();
  world.channels.clear();
}

// Registers an asset whose chain is the given definitions in order.
inline void DDL_TestRegister(const char* name, std::vector<DDLDef*> chain) {
  // Writing i + 1 < size keeps an empty chain from wrapping the unsigned size below zero. For {d2,
  // d5, d5b} it links d2 to d5 and d5 to d5b and leaves the last one's next alone.
  for (size_t i = 0; i + 1 < chain.size(); i++) {
    chain[i]->next = chain[i + 1];
  }
  DDL_TestWorld().assets[name] = DDLAsset{name, chain.empty() ? nullptr : chain[0]};
}

// A damaged definition: the root's member "s" is a struct whose two members "a" and "b" are
// that same struct again, so every walk down it doubles at each level.
inline DDLDef* DDL_TestBuildSelfContaining(DDLDefBuilder* builder) {
  int inner = builder->AddStruct("loop");
  builder->Add(inner, {.name = "a", .type = DDL_UINT_TYPE, .bits = 8});
  builder->Add(inner, {.name = "b", .type = DDL_UINT_TYPE, .bits = 8});
  builder->Add(0, {.name = "s", .type = DDL_STRUCT_TYPE, .externalIndex = inner});
  DDLDef* def = builder->Build();
  // The cast is valid because the members live in the builder's own non-const vectors; only the
  // definition's view of them is const.
  auto* members = const_cast<DDLMemberDef*>(def->structList[inner].members);
  for (int m = 0; m < 2; m++) {
    members[m].type = DDL_STRUCT_TYPE;
    members[m].externalIndex = inner;
  }
  return def;
}
