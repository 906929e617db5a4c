/*
 * Keeps one table that says where each player-data section lies in an image and which DDL
 * definition describes it, and binds DDL contexts over those bytes. The static table starts with
 * names, hashes, offsets and sizes; LiveStorage_InitSections must run once the definitions can be
 * found, to add definitions, root states and packet masks. Binding goes from the source's image to
 * the section's start, past its 4-byte checksum word, into a DDL buffer. Writes through that
 * context return by callback, which sets the written flag named by a record in the same static
 * state. A test can replace a controller's context altogether.
 */
#include "playerdata/player_data_sections.h"

#include <initializer_list>

#include "core/config/dvar.h"
#include "playerdata/ddl_files.h"
#include "playerdata/live_storage_stats.h"

namespace {

constexpr uint32_t PLAYERDATA_DVAR_SECTION_ROOTS = 0xAE32A815;
constexpr int PLAYERDATA_TEST_CONTROLLERS = 4;

// Who a bound context's writes mark: the context's user data points at one of these.
struct PlayerDataWriteRecord {
  int32_t controller;
  int32_t source;
  int32_t flagIndex;
};

// Static storage matters for writeRecords: bound contexts keep bare pointers into it long after
// the binding call has returned.
struct PlayerDataSectionGlobals {
  PlayerDataSection sections[PLAYERDATA_SECTION_COUNT];
  PlayerDataWriteRecord writeRecords[LIVESTORAGE_SOURCE_COUNT][PLAYERDATA_FLAG_COUNT];
  DDLContext testImages[PLAYERDATA_TEST_CONTROLLERS];
};

// It is constexpr so that the table below can hold ready hashes. Arithmetic wraps at 32 bits: "ab"
// gives 97 * 31 + 98 = 3105. The signed cast makes a byte of 0xFF count as -1, whatever the
// platform's plain char is.
constexpr uint32_t HashX31(const char* name) {
  uint32_t h = 0;
  for (; *name; name++) h = h * 31 + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*name)));
  return h;
}

// Names, places and sizes are fixed; the definitions, roots and packet masks come with the
// definitions.
PlayerDataSectionGlobals s_pd = {
    {{"rankedMatchData", nullptr, {}, HashX31("rankedMatchData"), PLAYERDATA_MATCH_OFFSET, PLAYERDATA_MATCH_SIZE, 0},
     {"privateMatchData", nullptr, {}, HashX31("privateMatchData"), PLAYERDATA_MATCH_OFFSET, PLAYERDATA_MATCH_SIZE, 0},
     {},
     {},
     {"commonData", nullptr, {}, HashX31("commonData"), PLAYERDATA_COMMON_OFFSET, PLAYERDATA_COMMON_SIZE, 0},
     {}},
    {},
    {}};

// Rejects PLAYERDATA_SECTION_INVALID (7) too, so the result of a failed lookup can go straight
// into the getters, which then give null or 0.
bool InTable(int section) { return section >= 0 && section < PLAYERDATA_SECTION_COUNT; }

// Bits first..last of the 1240-byte stats packets; none when last is below first.
uint32_t PacketBits(int first, int last) {
  // The bound of 32 keeps the shift defined however large the last packet is. Bits 3 to 5 give
  // 0x38.
  uint32_t mask = 0;
  for (int bit = first; bit <= last && bit < 32; bit++) mask |= 1u << bit;
  return mask;
}

// The section's root: the member of the section's name below the definition's root.
void SetSectionRoot(int section, const DDLDef* ddlDef, uint32_t offset, uint32_t size, uint32_t mask) {
  PlayerDataSection& s = s_pd.sections[section];
  DDLState root, member;
  DDL_StateInit(&root, ddlDef);
  s.ddlDef = ddlDef;
  // A definition without a member of that name leaves an empty root, and
  // LiveStorage_GetSectionRootState then starts at the definition's own root.
  s.root = DDL_StateMoveToName(&root, &member, s.name) ? member : DDLState{};
  s.nameHash = LiveStorage_HashSectionNameX31(s.name);
  s.byteOffset = offset;
  s.byteSize = size;
  s.statsPacketMask = mask;
}

}  // namespace

uint32_t LiveStorage_HashSectionNameX31(const char* name) { return HashX31(name); }

uint32_t LiveStorage_HashSectionName(const char* text) {
  if (!text[0]) return 0;
  uint32_t value = 0;
  for (const char* c = text; *c; c++) {
    // One non-digit drops the number gathered so far and hashes the whole text: "12" is 12, but
    // "12a" is the hash of all three characters.
    if (*c < '0' || *c > '9') return LiveStorage_HashSectionNameX31(text);
    value = value * 10 + static_cast<uint32_t>(*c - '0');
  }
  return value;
}

int LiveStorage_GetSectionForNameHash(uint32_t hash) {
  for (int i = 0; i < PLAYERDATA_SECTION_COUNT; i++) {
    if (s_pd.sections[i].nameHash == hash) return i;
  }
  return PLAYERDATA_SECTION_INVALID;
}

// The lowest index wins, so a byte of the shared match data gives the ranked section and not the
// private one: with the offsets of the table, 4000 gives 0 and 100 gives 4. Records of size 0 hold
// no byte.
int LiveStorage_GetSectionForOffset(uint32_t byteOffset) {
  for (int i = 0; i < PLAYERDATA_SECTION_COUNT; i++) {
    const PlayerDataSection& s = s_pd.sections[i];
    if (byteOffset >= s.byteOffset && byteOffset - s.byteOffset < s.byteSize) return i;
  }
  return PLAYERDATA_SECTION_INVALID;
}

const DDLDef* LiveStorage_GetSectionDef(int section) { return InTable(section) ? s_pd.sections[section].ddlDef : nullptr; }
uint32_t LiveStorage_GetSectionOffset(int section) { return InTable(section) ? s_pd.sections[section].byteOffset : 0; }
uint32_t LiveStorage_GetSectionSize(int section) { return InTable(section) ? s_pd.sections[section].byteSize : 0; }
uint32_t LiveStorage_GetSectionDDLSize(int section) {
  const uint32_t size = LiveStorage_GetSectionSize(section);
  // Leaves out the checksum word, so 3720 becomes 3716; an empty record stays 0 instead of
  // wrapping.
  return size >= 4 ? size - 4 : 0;
}
uint32_t LiveStorage_GetSectionStatsPacketMask(int section) {
  return InTable(section) ? s_pd.sections[section].statsPacketMask : 0;
}

// Ranked and private data share one flag because they share the same bytes. Results index
// writeRecords, so they must stay below PLAYERDATA_FLAG_COUNT.
int LiveStorage_GetSectionFlagIndex(int section) {
  switch (section) {
    case PLAYERDATA_SECTION_RANKED:
    case PLAYERDATA_SECTION_PRIVATE:
      return 1;
    case 2:
      return 2;
    case 3:
      return 3;
    case 5:
      return 4;
    default:
      return 0;
  }
}

void LiveStorage_GetSectionRootState(const DDLDef* ddlDef, DDLState* out, int section) {
  const Dvar* roots = Dvar_FindByHash(PLAYERDATA_DVAR_SECTION_ROOTS);
  // A setting that is not registered counts as on.
  if (InTable(section) && s_pd.sections[section].root.isValid && (!roots || Dvar_GetBool(roots))) {
    // The member's place in the definition the caller's buffer is bound with.
    *out = s_pd.sections[section].root;
    out->ddlDef = ddlDef ? ddlDef : out->ddlDef;
    return;
  }
  DDL_StateInit(out, ddlDef ? ddlDef : LiveStorage_GetSectionDef(section));
}

// Name, hash, size and packet mask stay as they were. Clearing the root makes lookups start at the
// definition's own root. The definition is kept by pointer and must outlive its use here.
void LiveStorage_SetSectionDef(int section, const DDLDef* ddlDef, int byteOffset) {
  if (!InTable(section)) return;
  PlayerDataSection& s = s_pd.sections[section];
  s.ddlDef = ddlDef;
  s.byteOffset = static_cast<uint32_t>(byteOffset);
  s.root = DDLState{};
}

void LiveStorage_InitSections() {
  Dvar_RegisterBool(PLAYERDATA_DVAR_SECTION_ROOTS, "", true, 0);
  const DDLDef* common = DDL_GetLatestDefByName("mp/commondata.ddl");
  const DDLDef* match = DDL_GetLatestDefByName("mp/playerdata.ddl");
  if (!common || !match) {
    // Definitions of zones since unloaded are gone: no section keeps one.
    for (int section : {PLAYERDATA_SECTION_COMMON, PLAYERDATA_SECTION_RANKED, PLAYERDATA_SECTION_PRIVATE}) {
      // This also moves the offset to 0; a later successful run restores it through
      // SetSectionRoot.
      LiveStorage_SetSectionDef(section, nullptr, 0);
      s_pd.sections[section].statsPacketMask = 0;
    }
    return;
  }
  // Adding 3 gives the index of the last byte: 4 checksum bytes, less one. With 3716 DDL bytes
  // that is 3719 / 1240 = 2, so commonData fills packets 0 to 2.
  const int commonLast = (common->byteSize + 3) / PLAYERDATA_STATS_PACKET_SIZE;
  // With 21076 DDL bytes the last byte is 24799, in packet 19. The match data starts at 3720 = 3 *
  // 1240, hence the first bit 3 below.
  const int matchLast = (match->byteSize + PLAYERDATA_MATCH_OFFSET + 3) / PLAYERDATA_STATS_PACKET_SIZE;
  SetSectionRoot(PLAYERDATA_SECTION_COMMON, common, PLAYERDATA_COMMON_OFFSET, PLAYERDATA_COMMON_SIZE,
                 PacketBits(0, commonLast));
  SetSectionRoot(PLAYERDATA_SECTION_RANKED, match, PLAYERDATA_MATCH_OFFSET, PLAYERDATA_MATCH_SIZE,
                 PacketBits(3, matchLast));
  SetSectionRoot(PLAYERDATA_SECTION_PRIVATE, match, PLAYERDATA_MATCH_OFFSET, PLAYERDATA_MATCH_SIZE,
                 PacketBits(3, matchLast));
}

uint8_t* LiveStorage_GetSectionStart(int controller, int section, int source) {
  uint8_t* image = LiveStorage_GetSourceImage(controller, source);
  if (!image || !InTable(section)) return nullptr;
  const PlayerDataSection& s = s_pd.sections[section];
  // A section a test set over a definition larger than its place in the image has no bytes.
  if (s.byteOffset + s.byteSize > PLAYERDATA_IMAGE_SIZE) return nullptr;
  return image + s.byteOffset;
}

uint8_t* LiveStorage_GetSectionData(int controller, int section, int source) {
  if (!LiveStorage_IsSourceValid(controller, source)) return nullptr;
  uint8_t* start = LiveStorage_GetSectionStart(controller, section, source);
  return start ? start + 4 : nullptr;
}

uint8_t* LiveStorage_GetSectionDataForCurrentSource(int controller, int section) {
  return LiveStorage_GetSectionData(controller, section, LiveStorage_GetStatsSource(controller));
}

// The bit range is ignored because the flag stands for the whole section.
void LiveStorage_OnPlayerDataWritten(DDLContext*, void* userData, uint32_t, uint32_t) {
  const PlayerDataWriteRecord* record = static_cast<const PlayerDataWriteRecord*>(userData);
  if (record) LiveStorage_SetSectionWritten(record->controller, record->source, record->flagIndex, true);
}

bool LiveStorage_GetPlayerDataRootForSource(DDLContext* out, int controller, int section, int source) {
  const DDLDef* def = LiveStorage_GetSectionDef(section);
  if (!def || source < 0 || source >= LIVESTORAGE_SOURCE_COUNT) return false;
  uint8_t* data = LiveStorage_GetSectionData(controller, section, source);
  if (!data) return false;
  const int flag = LiveStorage_GetSectionFlagIndex(section);
  PlayerDataWriteRecord* record = &s_pd.writeRecords[source][flag];
  *record = {controller, source, flag};
  // The callback and user data are set even if this fails, so only the returned value tells
  // whether the context is bound.
  const bool bound = DDL_OpenOrCreateBuffer(data, static_cast<int>(LiveStorage_GetSectionDDLSize(section)), def, out);
  out->writeCB = LiveStorage_OnPlayerDataWritten;
  out->userData = record;
  return bound;
}

bool LiveStorage_GetPlayerDataRoot(DDLContext* out, int controller, int section) {
  // A test context wins before any source or section is looked at. It is copied with its own
  // callback, so writes through it mark a section only if that callback does.
  if (controller >= 0 && controller < PLAYERDATA_TEST_CONTROLLERS && s_pd.testImages[controller].buff) {
    *out = s_pd.testImages[controller];
    return true;
  }
  return LiveStorage_GetPlayerDataRootForSource(out, controller, section, LiveStorage_GetStatsSource(controller));
}

void LiveStorage_SetPlayerDataForTest(int controller, const DDLContext* context) {
  if (controller < 0 || controller >= PLAYERDATA_TEST_CONTROLLERS) return;
  // Null stores an empty context, whose null buffer turns the replacement off again.
  s_pd.testImages[controller] = context ? *context : DDLContext{};
}

bool LiveStorage_MarkChangedBytes(const DDLState* state, uint8_t* bitmap, int section) {
  if (!bitmap || !state || !state->ddlDef) return true;
  // State offsets do not count the definition's header bits, so those are added to get the place
  // in the DDL bytes.
  const uint32_t bit = state->offset + state->ddlDef->headerBitSize;
  const uint32_t base = LiveStorage_GetSectionOffset(section) + 4;
  const uint32_t first = bit / 8 + base;
  // In commonData, 8 bits from bit 16 give first = 2 + 4 = 6 and last = 24 / 8 + 4 = 7.
  const uint32_t last = (bit + static_cast<uint32_t>(DDL_StateGetBitSize(state))) / 8 + base;
  // The image bound keeps writes inside a bitmap of PLAYERDATA_IMAGE_SIZE / 8 bytes, which the
  // caller must supply.
  for (uint32_t byte = first; byte <= last && byte < PLAYERDATA_IMAGE_SIZE; byte++) {
    bitmap[byte / 8] = static_cast<uint8_t>(bitmap[byte / 8] | (1u << (byte % 8)));
  }
  return true;
}
