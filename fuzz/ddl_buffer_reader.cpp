// Stored DDL buffers (player data from the online services, migrated state) opened over a
// fixed two-version definition: version checks, conversion, the dump and raw bit reads must
// stay inside the bytes given.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "../tests/core/text/ddl_test_support.h"

namespace {

// Both versions carry the same flags, so they differ in their version, their numbers and the
// member layout.
constexpr uint8_t kFlags = DDL_FLAG_CHECKSUM | DDL_FLAG_CODEVERSION | DDL_FLAG_USERFLAGS |
                           DDL_FLAG_RESERVE | DDL_FLAG_DDLCHECKSUM;

struct FuzzDefs {
  DDLDefBuilder oldBuilder{"mp/fuzz.ddl", 1, kFlags, 4, 8, 0x1111};
  DDLDefBuilder newBuilder{"mp/fuzz.ddl", 2, kFlags, 2, 8, 0x2222};
  DDLDef* oldDef = nullptr;
  DDLDef* newDef = nullptr;

  // Declares the same members for both versions but changes their sizes in both directions, so a
  // conversion meets growth and shrinkage: kills goes from 13 to 20 bits and tag from 40 to 72,
  // while stats drops from 5 elements to 3.
  static void Describe(DDLDefBuilder* b, bool newer) {
    // The names are reordered as well as extended: red is first in the old list and second in the
    // new one, so an index kept unchanged would name another colour.
    int colors = newer ? b->AddEnum("colors", {"blue", "red", "green", "white"})
                       : b->AddEnum("colors", {"red", "green", "blue"});
    int stat = b->AddStruct("stat");
    b->Add(stat, {.name = "kills", .type = DDL_UINT_TYPE, .bits = newer ? 20 : 13});
    b->Add(stat, {.name = "ratio", .type = DDL_FIXEDPOINT_TYPE, .bits = 11, .fractionBits = 5});
    b->Add(stat, {.name = "tag", .type = DDL_STRING_TYPE, .bits = newer ? 72 : 40});
    b->Add(0, {.name = "rank", .type = DDL_INT_TYPE, .bits = 9, .limitSize = 7});
    b->Add(0, {.name = "mode", .type = DDL_ENUM_TYPE, .bits = 3, .externalIndex = colors});
    // Indexed by the enum, so the array size follows the number of names, 3 or 4.
    b->Add(0, {.name = "byColor",
               .type = DDL_UINT_TYPE,
               .bits = 5,
               .arraySize = newer ? 4 : 3,
               .enumIndex = static_cast<uint32_t>(colors)});
    b->Add(0, {.name = "stats",
               .type = DDL_STRUCT_TYPE,
               .arraySize = newer ? 3 : 5,
               .externalIndex = stat});
    b->Add(0, {.name = "big", .type = DDL_UINT64_TYPE, .bits = 64});
    b->Add(0, {.name = "f", .type = DDL_FLOAT_TYPE, .bits = 32});
    b->Add(0, {.name = "s", .type = DDL_SHORT_TYPE, .bits = 16});
    b->Add(0, {.name = "name", .type = DDL_STRING_TYPE, .bits = 128});
    b->Add(0, {.name = "gap", .type = DDL_PAD_TYPE, .bits = 3});
  }

  FuzzDefs() {
    Describe(&oldBuilder, false);
    Describe(&newBuilder, true);
    oldDef = oldBuilder.Build();
    newDef = newBuilder.Build();
  }
};

// The dump is run for the reads it makes; its text is dropped.
void Discard(const char*, int, void*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Built and registered on the first input and never freed, so the definition pointers stay valid
  // for the whole run.
  static FuzzDefs* defs = [] {
    auto* d = new FuzzDefs();
    DDL_TestReset(false);
    DDL_TestRegister("mp/fuzz.ddl", {d->newDef, d->oldDef});
    return d;
  }();
  if (size > 4096) {
    return 0;
  }
  // An exact-size copy, so that a read past the end is caught.
  std::vector<uint8_t> buffer(data, data + size);
  DDLContext context{};
  if (DDL_BufferOpenExisting(buffer.data(), static_cast<int>(buffer.size()), defs->newDef, &context,
                             nullptr, nullptr)) {
    DDL_WriteMembersAsText(&context, Discard, false, nullptr);
    DDLState root;
    DDLState state;
    DDL_StateInit(&root, defs->newDef);
    // Element 2 is the last of the new version's three stats.
    const char* path[] = {"stats", "2", "tag"};
    if (DDL_MoveToPath(&root, &state, 3, path)) {
      DDL_GetString(&state, &context);
      // 16 characters for a 72-bit member, which holds 9 bytes: the write has to cope with a text
      // longer than its field.
      DDL_SetString(&state, &context, "overwritten text");
    }
    if (DDL_MoveToName(&root, &state, "mode")) {
      DDL_GetEnumName(&state, &context);
      // White exists in the new enum alone, which is the one root was set up with.
      DDL_SetFromString(&state, &context, "white");
    }
  }
  // Raw reads at offsets taken from the input, over a context bound to the same bytes.
  DDLContext raw{buffer.data(), static_cast<int>(buffer.size()), defs->newDef, nullptr, nullptr};
  for (size_t i = 0; i + 5 <= size; i += 5) {
    uint32_t offset;
    memcpy(&offset, data + i, 4);
    // The fifth byte gives two arguments: 200 becomes 200 % 70 = 60 bits and 200 / 70 = 2. Widths
    // run from 0 to 69, so some exceed 64.
    DDL_ReadBits(&raw, offset % 65536, data[i + 4] % 70, data[i + 4] / 70);
  }
  return 0;
}
