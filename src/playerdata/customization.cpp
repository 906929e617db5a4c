// Costumes: the four costume tables, the groups their items and models carry, and the
// resolution of costume ids under a team, weapon class and environment into models to draw.
#include "playerdata/customization.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "core/platform/com_frame.h"
#include "core/text/q_string.h"
#include "database/db_stringtable.h"
#include "net/msg.h"
#include "playerdata/costume.h"
#include "playerdata/costume_models.h"
#include "playerdata/costume_rules.h"
#include "playerdata/live_storage.h"
#include "playerdata/live_storage_card.h"
#include "render/resources/r_material.h"
#include "server/sv_main.h"
#include "server/sv_maplist.h"

namespace {

constexpr const char* kIdTable = "mp/costumeIdTable.csv";
constexpr const char* kModelTable = "mp/costumeModelTable.csv";
constexpr const char* kOverrideTable = "mp/costumeOverrideTable.csv";
constexpr const char* kAgentTable = "mp/agentCostumeTable.csv";

// The limits also lay out the global model numbers: gender takes 1, shirt 2 to 65, head 66 to 129
// and gloves 130 to 161. Changing one limit shifts the numbers of the categories after it.
constexpr int kModelLimits[COSTUME_CATEGORY_COUNT] = {1, 64, 64, 32};
constexpr int kItemLimits[COSTUME_CATEGORY_COUNT] = {2, 32, 32, 32};
constexpr int kModelBits[COSTUME_CATEGORY_COUNT] = {1, 6, 6, 5};
// Where a category's variant sits in an entity state's field.
constexpr int kVariantShift[COSTUME_CATEGORY_COUNT] = {0, 0, 3, 10};
// Shirt takes bits 0-2, head bits 3-9 and gloves bits 10-12; gender's zero mask means it stores no
// variant.
constexpr uint32_t kVariantMask[COSTUME_CATEGORY_COUNT] = {0, 0x7, 0x7F, 0x7};
// The order is fixed: these names are registered first, so a name's place here is its group
// number, which the constants below repeat.
constexpr const char* kBuiltInGroups[] = {"ally",  "opforce", "female", "assault", "smg",      "shotgun",
                                          "lmg",   "sniper",  "urban",  "woodland", "snow",     "desert"};
constexpr int kGroupOpforce = 1, kGroupAlly = 0, kGroupFemale = 2, kGroupUrban = 8;
// Indexed by the filter's weapon class, giving a group number.
constexpr int kWeaponClassGroups[] = {3, 7, 6, 4, 5};  // assault, sniper, lmg, smg, shotgun
// The place of a name here is also the index into a model's names and secondNames.
constexpr const char* kModelSetNames[CUSTOMIZATION_MODEL_SETS] = {"none", "wet", "vl"};
// A real key cannot take this value, since the highest category gives at most 3 * 4096 + 4095 =
// 16383.
constexpr uint16_t kEmptyKey = 0xFFFF;
constexpr int kIdGroupColumn = 9, kModelGroupColumn = 10, kModelGroupColumnEnd = 18;

struct TypeSlot {
  uint16_t key;
  uint16_t index;
};

// One row of the override table while the models load; slot is the variant number, counted from 1.
struct OverrideRow {
  const char* name;
  const char* materialA;
  const char* materialB;
  int slot;
};

// All state of the costume tables. Names and materials are held as pointers to the table cells'
// text, not as copies, so the string tables must stay loaded as long as this is in use.
struct CustomizationGlobals {
  bool ready;
  int groupCount;
  // A group's number is its position here.
  uint32_t groupHashes[CUSTOMIZATION_MAX_GROUPS];
  CustomizationGroups femaleMask;
  TypeSlot types[CUSTOMIZATION_TYPE_SLOTS];
  // Starts at 1 in each category, because type index 0 stands for an unknown type.
  uint16_t nextTypeIndex[COSTUME_CATEGORY_COUNT];
  CostumeItem items[COSTUME_CATEGORY_COUNT][CUSTOMIZATION_MAX_ITEMS + 1];  // by type index
  int itemCount[COSTUME_CATEGORY_COUNT];
  // Model number n sits at n - 1; number 0 means no model.
  CostumeModel models[COSTUME_CATEGORY_COUNT][CUSTOMIZATION_MAX_MODELS];
  int modelCount[COSTUME_CATEGORY_COUNT];
  // Models counted by the category named in their row's group column, which need not cover all
  // loaded models.
  int selectableCount[COSTUME_CATEGORY_COUNT];
  const char* pool[CUSTOMIZATION_OVERRIDE_NAMES];
  int poolNames;
  int poolLists;
  int mapEnvironment;  // group number, -1 none
  int modelSet;
  bool agentsBuilt;
  int agentCount;
  uint32_t agents[CUSTOMIZATION_AGENT_COSTUMES][COSTUME_CATEGORY_COUNT];
};

CustomizationGlobals s_cust;

// Names handed out while the tables are not ready.
const char* const kBuiltInModelNames[COSTUME_CATEGORY_COUNT] = {"", "body_spetsnaz_assault_vlad_mp",
                                                                "head_spetsnaz_assault_boris", ""};

// Multiplies first and then mixes in the byte, starting from 0, so "a" gives 97 and an empty name
// gives 0. Case matters, and groups are compared by this hash alone.
uint32_t GroupHash(const char* name) {
  uint32_t h = 0;
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(name); *c; c++) h = (h * 16777619u) ^ *c;
  return h;
}

// Groups fill each word from its top bit down: group 0 is 0x80000000 of word 0, group 33 is
// 0x40000000 of word 1. The caller must pass a number of a registered group; a negative one would
// index before the words.
void AddGroup(CustomizationGroups* set, int group) {
  set->word[group / 32] |= 0x80000000u >> (group % 32);
}

bool Intersects(const CustomizationGroups& a, const CustomizationGroups& b) {
  return (a.word[0] & b.word[0]) || (a.word[1] & b.word[1]);
}

// An empty inner set is within any set, so callers that need at least one group have to test for
// it themselves.
bool Within(const CustomizationGroups& inner, const CustomizationGroups& outer) {
  return !(inner.word[0] & ~outer.word[0]) && !(inner.word[1] & ~outer.word[1]);
}

// All bits set is the marker SetModelGroups leaves on a model that names no accepted group.
bool AllOnes(const CustomizationGroups& set) { return set.word[0] == 0xFFFFFFFFu && set.word[1] == 0xFFFFFFFFu; }

bool ValidCategory(int category) { return category >= 0 && category < COSTUME_CATEGORY_COUNT; }

void RegisterGroup(const char* name) {
  const uint32_t hash = GroupHash(name);
  for (int g = 0; g < s_cust.groupCount; g++) {
    // A name already known keeps its first number, so tables may repeat group names freely.
    if (s_cust.groupHashes[g] == hash) return;
  }
  if (s_cust.groupCount >= CUSTOMIZATION_MAX_GROUPS) {
    Com_Error(ERR_FATAL, "\x1f" "Customization: too many groups registered: limit: %d (please adjust groups in %s\n",
              CUSTOMIZATION_MAX_GROUPS, kIdTable);
  }
  s_cust.groupHashes[s_cust.groupCount++] = hash;
}

// The category sits above the low 12 bits of the type id: category 2 with type 5 gives 8197.
uint16_t TypeKey(int category, uint32_t typeId) { return static_cast<uint16_t>((typeId % 4096) | (category * 4096)); }

// The pair's slot, or the empty slot that would take it, or -1 when the table is full.
int FindTypeSlot(int category, uint32_t typeId) {
  const uint16_t key = TypeKey(category, typeId);
  // Category 2 with type 5 starts at 2 * 64 + 5 = 133, modulo the table size, and a taken slot
  // moves the search on by one. Entries are not removed one by one, so the first empty slot proves
  // that the pair is absent.
  const int start = static_cast<int>((static_cast<uint32_t>(category) * 64 + typeId) % CUSTOMIZATION_TYPE_SLOTS);
  int slot = start;
  do {
    if (s_cust.types[slot].key == key || s_cust.types[slot].key == kEmptyKey) return slot;
    slot = (slot + 1) % CUSTOMIZATION_TYPE_SLOTS;
  } while (slot != start);
  return -1;
}

// Only the table load registers: ids from peers and players must not fill the table.
uint16_t RegisterTypeIndex(int category, uint32_t typeId) {
  const int slot = FindTypeSlot(category, typeId);
  if (slot < 0) {
    Com_Error(ERR_FATAL, "\x1f" "Customization: initialization failure, typeid to index hash table overflow");
  }
  TypeSlot& entry = s_cust.types[slot];
  // A pair seen before returns its old index. That is how a model row finds the index its item row
  // was given; a type that only the model table names gets a fresh index with no item behind it.
  if (entry.key == kEmptyKey) {
    entry.key = TypeKey(category, typeId);
    entry.index = s_cust.nextTypeIndex[category]++;
  }
  return entry.index;
}

// 0 for a pair the tables never named.
uint16_t LookupTypeIndex(int category, uint32_t typeId) {
  if (!ValidCategory(category)) return 0;
  const int slot = FindTypeSlot(category, typeId);
  // The search may return an empty slot, which here means unknown; nothing is registered by a
  // lookup.
  if (slot < 0 || s_cust.types[slot].key == kEmptyKey) return 0;
  return s_cust.types[slot].index;
}

const CostumeItem* ItemForIndex(int category, uint16_t typeIndex) {
  if (!ValidCategory(category) || typeIndex == 0 || typeIndex > CUSTOMIZATION_MAX_ITEMS) return nullptr;
  const CostumeItem* item = &s_cust.items[category][typeIndex];
  // A type can have an index from the model table without an item row; its entry is still zero and
  // counts as no item.
  return item->typeIndex ? item : nullptr;
}

const CostumeItem* ItemForId(int category, uint32_t id) {
  // Only the low 13 bits name the type, so ids that differ in variant share one item.
  return id ? ItemForIndex(category, LookupTypeIndex(category, id & 0x1FFF)) : nullptr;
}

const StringTable* Table(const char* name) { return StringTable_GetIfLoaded(name); }

const char* Cell(const StringTable* table, int row, int column) {
  return StringTable_GetColumnValueForRow(table, row, column);
}

void RegisterTableGroups(const StringTable* ids) {
  // The built-in groups must come before the table's own, or the group constants would point at
  // other names.
  for (const char* name : kBuiltInGroups) RegisterGroup(name);
  s_cust.femaleMask = {};
  AddGroup(&s_cust.femaleMask, kGroupFemale);
  const int columns = StringTable_GetColumnCount(ids);
  for (int row = 0; row < StringTable_GetRowCount(ids); row++) {
    for (int column = kIdGroupColumn; column < columns; column++) {
      const char* name = Cell(ids, row, column);
      // The first blank cell ends a row's group list; cells after it are not read.
      if (!name[0]) break;
      RegisterGroup(name);
    }
  }
}

// Step 1 of resolving: the groups the ids' items and the filter bring.
CustomizationGroups FilterMask(const uint32_t* ids, const CostumeFilter* filter) {
  CustomizationGroups mask = {};
  for (int c = 0; c < COSTUME_CATEGORY_COUNT; c++) {
    if (const CostumeItem* item = ItemForId(c, ids[c])) {
      mask.word[0] |= item->groups.word[0];
      mask.word[1] |= item->groups.word[1];
    }
  }
  // For example, team 1 with weapon class 1 and environment -1 on a desert map adds groups 1, 7
  // and 11 to those of the items.
  if (filter->team == 1) AddGroup(&mask, kGroupOpforce);
  if (filter->team == 2) AddGroup(&mask, kGroupAlly);
  // The class is unsigned, so this one comparison also turns away a negative number stored in it;
  // such a filter adds no weapon group.
  if (filter->weaponClass < sizeof(kWeaponClassGroups) / sizeof(kWeaponClassGroups[0])) {
    AddGroup(&mask, kWeaponClassGroups[filter->weaponClass]);
  }
  // Team 3 stands for neither side and brings no environment group either, even when the filter
  // names one.
  if (filter->team != 3) {
    const int environment = filter->environment >= 0 ? filter->environment : s_cust.mapEnvironment;
    // Covers both a map without an environment, which is -1, and a number given by the caller
    // beyond the registered groups.
    if (environment >= 0 && environment < s_cust.groupCount) AddGroup(&mask, environment);
  }
  return mask;
}

bool ModelFits(const CostumeModel& model, uint16_t typeIndex, const CustomizationGroups& mask) {
  if (model.typeIndex != typeIndex) return false;
  // Every accepted group has to be in the mask, not just one: a model accepting ally and sniper
  // fits a mask of ally, sniper and urban, but not one of ally and urban. An empty accept set fits
  // nothing. One rejected group in the mask is enough to refuse.
  const bool accepted = AllOnes(model.accept) || ((model.accept.word[0] || model.accept.word[1]) && Within(model.accept, mask));
  return accepted && !Intersects(model.reject, mask);
}

// The model behind a global model number, or null.
const CostumeModel* GlobalModel(int global, int* category) {
  int first = 0;
  for (int c = 0; c < COSTUME_CATEGORY_COUNT; c++) {
    // Undoes Customization_GetGlobalModel by walking the category ranges: for 66, gender and shirt
    // are passed, first is 65, and the result is head model 1. A number within a range but past
    // the loaded models still gives null.
    if (global > first && global <= first + kModelLimits[c]) {
      if (category) *category = c;
      return Customization_GetModel(c, global - first);
    }
    first += kModelLimits[c];
  }
  return nullptr;
}

const char* InSet(const char* const* names) {
  const char* name = names[s_cust.modelSet];
  // A model without a name of its own in the current set falls back to the base set, whose second
  // name may itself be null.
  return name && name[0] ? name : names[0];
}

int VariantCount(const CostumeModel& model) {
  // The two lists can differ in length when the pool had room for only one of them.
  return model.overridesACount > model.overridesBCount ? model.overridesACount : model.overridesBCount;
}

void* RegisteredMaterial(const char* name) { return name && name[0] ? R_RegisterMaterial(name, 0) : nullptr; }

const char* MaterialName(const char* cell) { return cell[0] && I_stricmp(cell, "none") ? cell : nullptr; }

// A list equal to one already pooled is shared; a full pool leaves the model without one.
const char* const* PoolList(const char* const* names, int count) {
  // Each position in the pool is tried, not only the starts of lists, so {b, c} can share the tail
  // of a pooled {a, b, c}. Since lists overlap like this, pooled entries must not be changed
  // afterwards.
  for (int at = 0; at + count <= s_cust.poolNames; at++) {
    bool equal = true;
    for (int i = 0; i < count && equal; i++) {
      const char* a = s_cust.pool[at + i];
      const char* b = names[i];
      // Two missing names count as equal, so lists with gaps can be shared too.
      equal = (!a && !b) || (a && b && !strcmp(a, b));
    }
    if (equal) return &s_cust.pool[at];
  }
  if (s_cust.poolLists >= CUSTOMIZATION_OVERRIDE_LISTS || s_cust.poolNames + count > CUSTOMIZATION_OVERRIDE_NAMES) {
    return nullptr;
  }
  const char* const* list = &s_cust.pool[s_cust.poolNames];
  for (int i = 0; i < count; i++) s_cust.pool[s_cust.poolNames++] = names[i];
  s_cust.poolLists++;
  return list;
}

void FillOverrides(CostumeModel* model, const OverrideRow* rows, int rowCount) {
  // Slots come from a guid's 7-bit variant, so they are at most 127 and slot - 1 stays inside 128
  // entries.
  const char* listA[128] = {};
  const char* listB[128] = {};
  int count = 0;
  for (int r = 0; r < rowCount; r++) {
    if (rows[r].slot < 1 || strcmp(rows[r].name, model->names[0])) continue;
    listA[rows[r].slot - 1] = rows[r].materialA;
    listB[rows[r].slot - 1] = rows[r].materialB;
    // The length is the highest slot, not the number of rows: slots 1 and 3 give a list of three
    // whose middle entry is null, and that variant has no override material.
    if (rows[r].slot > count) count = rows[r].slot;
  }
  if (!count) return;
  // The two lists are pooled separately, and a count is set only together with its list, so a
  // nonzero count implies a usable pointer.
  if (const char* const* a = PoolList(listA, count)) {
    model->overridesA = a;
    model->overridesACount = count;
  }
  if (const char* const* b = PoolList(listB, count)) {
    model->overridesB = b;
    model->overridesBCount = count;
  }
}

// Sorts the row's group cells into accepted and rejected ones, a leading '!' marking the latter.
// The model's first name must be set already, as the errors print it.
void SetModelGroups(CostumeModel* model, const StringTable* table, int row, const char* categoryText) {
  bool anyAccepted = false;
  for (int column = kModelGroupColumn; column < kModelGroupColumnEnd; column++) {
    const char* cell = Cell(table, row, column);
    if (!cell[0]) break;
    const bool rejected = cell[0] == '!';
    const int group = Customization_GetGroup(rejected ? cell + 1 : cell);
    // Groups are registered only from the built-in list and the id table, so a name that appears
    // only in the model table stops the load.
    if (group < 0) {
      Com_Error(ERR_FATAL, "\x1f" "Customization: Found unknown group when parsing %s: group: %s type: %s modelName: %s\n",
                kModelTable, cell, categoryText, model->names[0]);
    }
    AddGroup(rejected ? &model->reject : &model->accept, group);
    anyAccepted |= !rejected;
  }
  // This test has to come before the all-ones marker is stored, because that marker would overlap
  // with any rejected group.
  if (Intersects(model->accept, model->reject)) {
    Com_Error(ERR_FATAL, "\x1f" "Customization: Model group both accepts and rejects the same category: type %s name: %s\n",
              categoryText, model->names[0]);
  }
  // A model with no groups, or with rejected ones only, fits any mask that holds none of its
  // rejected groups.
  if (!anyAccepted) model->accept = {{0xFFFFFFFFu, 0xFFFFFFFFu}};
}

void CheckModelName(const char* name) {
  // A name of exactly the limit is refused too, which leaves room for the terminating zero.
  if (strlen(name) >= static_cast<size_t>(CUSTOMIZATION_MODEL_NAME_SIZE)) {
    Com_Error(ERR_FATAL, "\x1f" "Customization: model name too long: %s maxlen: %d file: %s\n", name,
              CUSTOMIZATION_MODEL_NAME_SIZE, kModelTable);
  }
}

void CheckSecondName(int category, const char* name, const char* categoryText) {
  // Only shirt and gloves may carry second names, the ones used for the arms.
  if (name[0] && category != 1 && category != 3) {
    Com_Error(ERR_FATAL, "\x1f" "Customization: invalid type: %s for viewmodel: %s file: %s\n", categoryText, name,
              kModelTable);
  }
}

const char* OrNull(const char* cell) { return cell[0] ? cell : nullptr; }

void LoadModelRow(const StringTable* table, int row, const OverrideRow* overrides, int overrideCount) {
  const char* name = Cell(table, row, 0);
  const char* categoryText = Cell(table, row, 1);
  const int category = Customization_FindCategory(categoryText);
  if (!name[0] || !ValidCategory(category)) return;
  // Checked before the count goes up, as the entry is taken straight from the array. The model's
  // number is its place among the rows of its category, so row order in the table matters.
  if (s_cust.modelCount[category] >= kModelLimits[category]) {
    Com_Error(ERR_FATAL, "\x1f" "Customization: too many %s models registered: limit: %d (please adjust models in %s\n",
              categoryText, kModelLimits[category], kModelTable);
  }
  CostumeModel* model = &s_cust.models[category][s_cust.modelCount[category]++];
  *model = {};
  // The columns follow the order of the model sets: column 0 for "none", 18 for "wet" and 6 for
  // "vl". The second names use 7 and 19 and have none for "vl".
  model->names[0] = name;
  model->names[1] = OrNull(Cell(table, row, 18));
  model->names[2] = OrNull(Cell(table, row, 6));
  model->secondNames[0] = OrNull(Cell(table, row, 7));
  model->secondNames[1] = OrNull(Cell(table, row, 19));
  for (int set = 0; set < CUSTOMIZATION_MODEL_SETS; set++) {
    if (model->names[set]) CheckModelName(model->names[set]);
    if (model->secondNames[set]) {
      CheckModelName(model->secondNames[set]);
      CheckSecondName(category, model->secondNames[set], categoryText);
    }
  }
  model->typeId = static_cast<uint32_t>(strtoul(Cell(table, row, 3), nullptr, 10)) & 0x1FFF;
  model->typeIndex = RegisterTypeIndex(category, model->typeId);
  model->flag = strtol(Cell(table, row, 4), nullptr, 10) != 0;
  const char* group = Cell(table, row, 5);
  // The group column does two jobs: "none" marks a default model, while a category name raises
  // that category's selectable count, which need not be the category of the row itself.
  model->isDefault = !I_stricmp(group, "none");
  const int counted = Customization_FindCategory(group);
  if (ValidCategory(counted)) s_cust.selectableCount[counted]++;
  model->materialA = MaterialName(Cell(table, row, 8));
  model->materialB = MaterialName(Cell(table, row, 9));
  SetModelGroups(model, table, row, categoryText);
  // Override rows are matched by the model's base name, case included.
  FillOverrides(model, overrides, overrideCount);
}

void BuildAgentCostumes() {
  // Set before the table is looked up, so a missing table is not tried again until the next reset.
  s_cust.agentsBuilt = true;
  s_cust.agentCount = 0;
  const StringTable* table = Table(kAgentTable);
  if (!table) return;
  int rowCategory[COSTUME_CATEGORY_COUNT];
  // The agent table lies on its side: rows are categories named in column 0, and each further
  // column is one agent.
  for (int row = 0; row < COSTUME_CATEGORY_COUNT; row++) rowCategory[row] = Customization_FindCategory(Cell(table, row, 0));
  for (int column = 1; column < StringTable_GetColumnCount(table); column++) {
    if (s_cust.agentCount >= CUSTOMIZATION_AGENT_COSTUMES) break;
    uint32_t* ids = s_cust.agents[s_cust.agentCount++];
    memset(ids, 0, sizeof(uint32_t) * COSTUME_CATEGORY_COUNT);
    for (int row = 0; row < COSTUME_CATEGORY_COUNT && row < StringTable_GetRowCount(table); row++) {
      if (!ValidCategory(rowCategory[row])) continue;
      // Base 0 lets the cell be decimal or hexadecimal with a 0x prefix; a blank cell gives 0.
      const uint32_t item = static_cast<uint32_t>(strtoul(Cell(table, row, column), nullptr, 0));
      ids[rowCategory[row]] = Customization_GuidToCostumeId(item);
    }
    // Parts left blank or without an item become the category's default, so agents are stored
    // ready to use.
    Customization_ValidateCostume(ids);
  }
}

void Reset() {
  memset(&s_cust, 0, sizeof(s_cust));
  // Zero is a possible key, so the slots must be marked empty explicitly after the memset;
  // otherwise lookups would take them for entries.
  for (TypeSlot& slot : s_cust.types) slot = {kEmptyKey, kEmptyKey};
  for (uint16_t& next : s_cust.nextTypeIndex) next = 1;
  s_cust.mapEnvironment = -1;
}

}  // namespace

// Creates the items by type index. It needs the groups registered beforehand and must run before
// the models load, so that item types take the low indices that the item limits allow.
void Customization_LoadIds() {
  const StringTable* table = Table(kIdTable);
  for (int row = 0; row < StringTable_GetRowCount(table); row++) {
    const uint32_t typeId = static_cast<uint32_t>(strtoul(Cell(table, row, 4), nullptr, 10)) & 0xFFFF;
    const char* categoryText = Cell(table, row, 0);
    const int category = Customization_FindCategory(categoryText);
    if (!typeId || !ValidCategory(category)) continue;
    const int index = RegisterTypeIndex(category, typeId & 0x1FFF);
    if (index < 1 || index > kItemLimits[category]) {
      Com_Error(ERR_FATAL, "\x1f" "Customization: initialization failure, package index invalid range: [1 to %d] %s: %d",
                kItemLimits[category], categoryText, index);
    }
    CostumeItem* item = &s_cust.items[category][index];
    // RegisterTypeIndex gives a repeated type its old index, so an entry already filled means that
    // two rows name the same type.
    if (item->typeIndex) {
      Com_Error(ERR_FATAL, "\x1f" "Customization: initialization failure, duplicate package index for type %s: %d",
                categoryText, index);
    }
    if (s_cust.itemCount[category] >= kItemLimits[category]) {
      Com_Error(ERR_FATAL, "\x1f" "Customization: too many %s items registered: limit: %d (please adjust items in %s\n",
                categoryText, kItemLimits[category], kIdTable);
    }
    s_cust.itemCount[category]++;
    item->typeIndex = static_cast<uint16_t>(index);
    item->groups = {};
    for (int column = kIdGroupColumn; column < StringTable_GetColumnCount(table); column++) {
      const char* name = Cell(table, row, column);
      if (!name[0]) break;
      const int group = Customization_GetGroup(name);
      if (group >= 0) AddGroup(&item->groups, group);
    }
  }
}

// Override rows are gathered first because each model picks its own out of them while its row
// loads. Both tables are read from row 1, unlike the id table, which starts at row 0.
void Customization_LoadModels() {
  static OverrideRow overrides[CUSTOMIZATION_OVERRIDE_NAMES];
  int overrideCount = 0;
  const StringTable* overrideTable = Table(kOverrideTable);
  // Rows past the array's size are left out without an error.
  for (int row = 1; row < StringTable_GetRowCount(overrideTable) && overrideCount < CUSTOMIZATION_OVERRIDE_NAMES; row++) {
    const uint32_t item = static_cast<uint32_t>(strtoul(Cell(overrideTable, row, 2), nullptr, 0));
    overrides[overrideCount++] = {Cell(overrideTable, row, 0), MaterialName(Cell(overrideTable, row, 3)),
                                  MaterialName(Cell(overrideTable, row, 4)),
                                  static_cast<int>(Customization_GetGuidVariant(item))};
  }
  const StringTable* table = Table(kModelTable);
  for (int row = 1; row < StringTable_GetRowCount(table); row++) LoadModelRow(table, row, overrides, overrideCount);
}

// The order matters: groups give the bits that items and models refer to, and items must take
// their type indices before the model table can add others.
void Customization_Init() {
  Reset();
  RegisterTableGroups(Table(kIdTable));
  Customization_LoadIds();
  Customization_LoadModels();
  // Has to precede the active costume, since Customization_GetModel returns null until then and
  // the default costume would come out as four zeros.
  s_cust.ready = true;
  // The first controller wears the tables' default costume until its player data says otherwise.
  LiveStorage_InitActiveCostume();
}

bool Customization_IsReady() { return s_cust.ready; }
// Clearing this makes model lookups come back empty but leaves the loaded tables in place, so
// setting it again restores them.
void Customization_SetReady(bool ready) { s_cust.ready = ready; }
void Customization_SetTablesReady(uint32_t ready) { Customization_SetReady(ready != 0); }

// Null is looked up like an empty name. Unlike category names, group names must match in case.
int Customization_GetGroup(const char* name) {
  const uint32_t hash = GroupHash(name ? name : "");
  for (int g = 0; g < s_cust.groupCount; g++) {
    if (s_cust.groupHashes[g] == hash) return g;
  }
  return -1;
}

int Customization_FindEnvironmentIndex(const char* name) { return Customization_GetGroup(name); }

int Customization_FindCategory(const char* name) {
  for (int c = 0; c < COSTUME_CATEGORY_COUNT; c++) {
    if (name && !I_stricmp(name, Customization_GetCategoryName(c))) return c;
  }
  return COSTUME_CATEGORY_NONE;
}

void Customization_SetMapEnvironment(const char* mapName) {
  // Before the first start there are no groups to name an environment.
  if (!s_cust.groupCount) return;
  const char* environment = MapList_GetMapInfoValue("environment", mapName);
  // A map without an environment counts as desert, group 11.
  if (!environment || !environment[0]) environment = "desert";
  const int group = Customization_GetGroup(environment);
  if (group < 0) Com_Error(ERR_DROP, "\x1f" "Customization: Unknown environment group: %s\n", environment);
  s_cust.mapEnvironment = group;
  const char* lobby = Dvar_GetStringByHash(COM_DVAR_VLOBBY_ZONE);
  // The lobby map uses the "vl" set whatever its own map info says.
  if (mapName && lobby && !I_stricmp(mapName, lobby)) {
    s_cust.modelSet = 2;
    return;
  }
  const char* set = MapList_GetMapInfoValue("envmod", mapName);
  if (!set || !set[0]) set = "none";
  for (int s = 0; s < CUSTOMIZATION_MODEL_SETS; s++) {
    // A name outside the list matches nothing and leaves the set of the previous map in force.
    if (!I_stricmp(set, kModelSetNames[s])) s_cust.modelSet = s;
  }
}

const CostumeModel* Customization_GetModel(int category, int model) {
  // Model numbers start at 1. Most other lookups go through this test, so an unready table or a
  // bad number reaches them as a null model.
  if (!s_cust.ready || !ValidCategory(category) || model < 1 || model > s_cust.modelCount[category]) return nullptr;
  return &s_cust.models[category][model - 1];
}

int Customization_GetGlobalModel(int category, int model) {
  if (!ValidCategory(category) || model <= 0) return 0;
  int first = 0;
  // Head model 1 becomes 1 + 64 + 1 = 66; model 0 stays 0, meaning none.
  for (int c = 0; c < category; c++) first += kModelLimits[c];
  return first + model;
}

// Builds one group mask from all four ids and the filter, then takes the first model in table
// order that fits each id. The groups of one part can therefore decide the model of another.
int Customization_ResolveModels(CostumeModels* out, const uint32_t* ids, const CostumeFilter* filter) {
  memset(out, 0, sizeof(*out));
  if (!s_cust.ready) return 0;
  const CustomizationGroups mask = FilterMask(ids, filter);
  int resolved = 0;
  for (int c = 0; c < COSTUME_CATEGORY_COUNT; c++) {
    // Categories without an id, of unknown type or without a fitting model keep the zeros written
    // at the start and are not counted.
    if (!ids[c]) continue;
    const uint16_t typeIndex = LookupTypeIndex(c, ids[c] & 0x1FFF);
    if (!typeIndex) continue;
    for (int i = 0; i < s_cust.modelCount[c]; i++) {
      if (!ModelFits(s_cust.models[c][i], typeIndex, mask)) continue;
      resolved++;
      if (i < kModelLimits[c]) {
        out->model[c] = static_cast<uint16_t>(i + 1);
        // Id 0x30005 is type 5 with variant 3; the variant is passed on here without a check
        // against the model's overrides.
        out->variant[c] = static_cast<uint8_t>(ids[c] >> 16);
      }
      break;
    }
  }
  return resolved;
}

int Customization_ResolveCostumeModels(CostumeModels* out, const CustomizationCostume* costume) {
  return Customization_ResolveModels(out, costume->ids, &costume->filter);
}

int Customization_GetCamoEnvironment(const CostumeFilter* filter) {
  const int environment = filter->environment >= 0 ? filter->environment : s_cust.mapEnvironment;
  // The four environments from urban to desert become 0 to 3, anything else 0, and team 1 adds 4:
  // snow is 2, or 6 for team 1.
  int value = environment >= kGroupUrban && environment < kGroupUrban + 4 ? environment - kGroupUrban : 0;
  if (filter->team == 1) value += 4;
  return value;
}

bool Customization_IsFemaleCostume(const CustomizationCostume* costume) {
  // The head alone decides; the groups of the other parts are not looked at.
  const CostumeItem* item = ItemForId(2, costume->ids[2]);
  return item && Intersects(item->groups, s_cust.femaleMask);
}

bool Customization_IsFemaleModels(const CostumeModels* models) {
  // Goes from the model number back to its type, for callers that hold resolved models rather than
  // ids.
  const CostumeModel* head = Customization_GetModel(2, models->model[2]);
  const CostumeItem* item = head ? ItemForIndex(2, head->typeIndex) : nullptr;
  return item && Intersects(item->groups, s_cust.femaleMask);
}

void Customization_GetDefaultCostume(uint32_t* ids) {
  for (int c = 0; c < COSTUME_CATEGORY_COUNT; c++) {
    const CostumeModel* first = Customization_GetModel(c, 1);
    // Only the first model of a category is considered, so a default model must head its
    // category's rows. The bare type id means variant 0.
    ids[c] = first && first->isDefault ? first->typeId : 0;
  }
}

int Customization_SetDefaultModels(CostumeModels* record) {
  int count = 0;
  for (int c = 0; c < COSTUME_CATEGORY_COUNT; c++) {
    const CostumeModel* first = Customization_GetModel(c, 1);
    record->model[c] = first && first->isDefault ? 1 : 0;
    record->variant[c] = 0;
    count += record->model[c];
  }
  return count;
}

// An id of 0 has no item either, so a costume with an empty part is filled in and reported as
// false. Where a category has no default, the id ends up 0.
bool Customization_ValidateCostume(uint32_t* ids) {
  uint32_t defaults[COSTUME_CATEGORY_COUNT];
  Customization_GetDefaultCostume(defaults);
  bool valid = true;
  for (int c = 0; c < COSTUME_CATEGORY_COUNT; c++) {
    if (ItemForId(c, ids[c])) continue;
    ids[c] = defaults[c];
    valid = false;
  }
  return valid;
}

void Customization_GetAgentCostume(int n, uint32_t* ids) {
  // Built on first use, since the ids are validated against tables that have to be loaded by then.
  if (!s_cust.agentsBuilt) BuildAgentCostumes();
  if (n < 1 || n > s_cust.agentCount) {
    Customization_GetDefaultCostume(ids);
    return;
  }
  memcpy(ids, s_cust.agents[n - 1], sizeof(uint32_t) * COSTUME_CATEGORY_COUNT);
}

bool Customization_IsDefaultModel(int category, int model) {
  const CostumeModel* m = Customization_GetModel(category, model);
  if (!m || !m->isDefault) return false;
  // When the current set has its own name for the model, a different model is drawn than the
  // default one, so it no longer counts as default.
  return s_cust.modelSet == 0 || !m->names[s_cust.modelSet];
}

void Customization_ClearCostume(CustomizationCostume* costume) { memset(costume, 0, sizeof(*costume)); }
// Team 3 keeps team and environment groups out of the mask, but weapon class 0 still adds the
// assault group.
void Customization_InitFilter(CostumeFilter* filter) { *filter = {3, 0, -1}; }

void Customization_FormatCostume(const uint32_t* ids, char* text, int size) {
  if (size <= 0) return;
  // Ids are printed as signed numbers, so one with its top bit set appears with a minus sign,
  // which Customization_ParseCostume accepts.
  snprintf(text, static_cast<size_t>(size), "%d|%d|%d|%d|", static_cast<int>(ids[0]), static_cast<int>(ids[1]),
           static_cast<int>(ids[2]), static_cast<int>(ids[3]));
}

void Costume_ToText(const uint32_t* costume, char* buffer, int size) { Customization_FormatCostume(costume, buffer, size); }

bool Customization_ParseCostume(uint32_t* ids, const char* text) {
  memset(ids, 0, sizeof(uint32_t) * COSTUME_CATEGORY_COUNT);
  const char* at = text ? text : "";
  // Text that ends early leaves the remaining ids at 0, and the validation at the end replaces
  // them with defaults.
  for (int c = 0; c < COSTUME_CATEGORY_COUNT && *at; c++) {
    const char* end = strchr(at, '|');
    const size_t length = end ? static_cast<size_t>(end - at) : strlen(at);
    const char* digits = at[0] == '-' ? at + 1 : at;
    const size_t digitCount = length - static_cast<size_t>(digits - at);
    // An empty field passes and reads as 0, while a lone minus sign is refused: "5||7|9|" gives 5,
    // 0, 7, 9 before validation.
    bool decimal = length <= static_cast<size_t>(CUSTOMIZATION_COSTUME_FIELD_MAX) && (digitCount > 0 || length == 0);
    for (size_t i = 0; decimal && i < digitCount; i++) decimal = digits[i] >= '0' && digits[i] <= '9';
    if (!decimal) {
      // One bad field discards the fields already read, so the result is the whole default costume
      // and not a mixture.
      memset(ids, 0, sizeof(uint32_t) * COSTUME_CATEGORY_COUNT);
      Customization_ValidateCostume(ids);
      return false;
    }
    // The conversion stops at the bar by itself; "-1" becomes 0xFFFFFFFF.
    ids[c] = static_cast<uint32_t>(strtoll(at, nullptr, 10));
    if (!end) break;
    at = end + 1;
  }
  return Customization_ValidateCostume(ids);
}

void Customization_ReadCostume(NetMsg* msg, uint32_t* ids) {
  for (int c = 0; c < COSTUME_CATEGORY_COUNT; c++) {
    // One bit per category tells whether a long follows; an absent part costs that bit alone and
    // reads as 0.
    ids[c] = MSG_ReadBit(msg) ? static_cast<uint32_t>(MSG_ReadLong(msg)) : 0;
  }
}

uint32_t Customization_MakeGuid(uint32_t kind, uint32_t costumeId) {
  // Packs the type into bits 0-12, the variant into bits 13-19 and the kind above them: kind 1
  // with costume id 0x30005 gives 0x106005. Only 7 bits of the variant fit.
  return ((kind * 128 + ((costumeId >> 16) & 0xFF) % 128) * 8192) | (costumeId & 0x1FFF);
}

uint32_t Customization_SetGuidVariant(uint32_t guid, uint32_t variant) {
  const uint32_t base = guid & ~0x40000000u;
  // Replaces the variant and leaves type and kind bits alone, except bit 30, which is dropped:
  // 0x106005 with variant 2 gives 0x104005.
  return (base & ~(0x7Fu << 13)) | ((variant % 128) << 13);
}

uint32_t Customization_GetGuidVariant(uint32_t guid) { return ((guid & ~0x40000000u) >> 13) & 0x7F; }

// The type id is combined unmasked, so it must stay below 65536 or it would run into the variant.
uint32_t Customization_MakeCostumeId(uint32_t typeId, uint32_t variant) { return (variant % 256) * 65536 | typeId; }

uint32_t Customization_GuidToCostumeId(uint32_t guid) {
  // Moves the variant from bit 13 to bit 16 and drops the kind: 0x106005 becomes 0x30005.
  return (guid & 0x1FFF) | (Customization_GetGuidVariant(guid) << 16);
}

uint32_t Customization_GetVariantBits(int category, uint64_t field) {
  if (!ValidCategory(category)) return 0;
  return static_cast<uint32_t>(field >> kVariantShift[category]) & kVariantMask[category];
}

// The bits are only added, so the category's part of the field must be zero beforehand. Shirt 2,
// head 5 and gloves 1 together give 2 + 40 + 1024 = 1066.
void Customization_SetVariantBits(int category, uint32_t value, uint64_t* field) {
  if (!ValidCategory(category)) return;
  *field |= static_cast<uint64_t>(value & kVariantMask[category]) << kVariantShift[category];
}

uint32_t Customization_ChecksumTables(uint32_t seed) {
  // Each table's checksum seeds the next, so the order is part of the result. A table that is not
  // loaded is skipped, and the agent table does not count.
  for (const char* name : {kIdTable, kModelTable, kOverrideTable}) {
    if (const StringTable* table = Table(name)) seed = StringTable_GetChecksum(table, seed);
  }
  return seed;
}

int Customization_GetDrawModels(const CostumeModels* models, ArmsModelEntry* out) {
  memset(out, 0, sizeof(ArmsModelEntry) * ARMS_MODEL_ENTRY_COUNT);
  int count = 0;
  for (int c = 0; c < COSTUME_CATEGORY_COUNT; c++) {
    const CostumeModel* model = Customization_GetModel(c, models->model[c]);
    // Entries are packed without gaps, so an entry's position does not tell its category; the
    // global model number does.
    if (!model || !InSet(model->secondNames)) continue;
    out[count].model = static_cast<uint16_t>(Customization_GetGlobalModel(c, models->model[c]));
    // A variant beyond the model's overrides falls back to the plain look.
    out[count].variant = models->variant[c] <= VariantCount(*model) ? models->variant[c] : 0;
    count++;
  }
  return count;
}

int Customization_ResolveArmsModels(const CostumeModels* costume, ArmsModelEntry* out) {
  return Customization_GetDrawModels(costume, out);
}

int Customization_GetModelCount(int category) {
  if (!ValidCategory(category)) return 0;
  int count = s_cust.selectableCount[category];
  // With a local server running, the count covers all loaded models and not just the selectable
  // ones.
  if (SV_IsLocalServerRunning() && s_cust.modelCount[category] > count) count = s_cust.modelCount[category];
  return count;
}

int Customization_GetModelIndexBits(int category) { return ValidCategory(category) ? kModelBits[category] : 0; }
int Customization_GetLargestModelIndex(int category) { return ValidCategory(category) ? kModelLimits[category] : 0; }
int Customization_GetLargestArmsIndex() { return CUSTOMIZATION_GLOBAL_MODELS; }

const char* Customization_GetModelName(int category, int index) {
  if (!s_cust.ready) return ValidCategory(category) ? kBuiltInModelNames[category] : "";
  const CostumeModel* model = Customization_GetModel(category, index);
  return model ? model->names[0] : "";
}

const char* Customization_GetTeamModelName(int category, int index) {
  if (!s_cust.ready) return Customization_GetModelName(category, index);
  const CostumeModel* model = Customization_GetModel(category, index);
  // Differs from Customization_GetModelName in following the map's model set; that one stays with
  // the base name.
  return model ? InSet(model->names) : "";
}

int Customization_GetPartVariant(int part, const CostumeModels* record) {
  const CostumeModel* model = ValidCategory(part) ? Customization_GetModel(part, record->model[part]) : nullptr;
  return model && record->variant[part] <= VariantCount(*model) ? record->variant[part] : 0;
}

void* Customization_GetVariantMaterial(int part, const CostumeModels* record) {
  const CostumeModel* model = ValidCategory(part) ? Customization_GetModel(part, record->model[part]) : nullptr;
  const int variant = Customization_GetPartVariant(part, record);
  // Variant 0 means no override. The length of this list is tested again because the variant may
  // have been admitted by the other, longer list.
  if (!model || variant < 1 || variant > model->overridesACount) return nullptr;
  return RegisteredMaterial(model->overridesA[variant - 1]);
}

void* Customization_GetPartMaterial(int part, const CostumeModels* record) {
  const CostumeModel* model = ValidCategory(part) ? Customization_GetModel(part, record->model[part]) : nullptr;
  return model ? RegisteredMaterial(model->materialB) : nullptr;
}

void* Customization_GetArmsVariantMaterial(int armsModel, int variant) {
  // Arms models are named by global number, as Customization_GetDrawModels writes them, so the
  // category is found from the number.
  const CostumeModel* model = GlobalModel(armsModel, nullptr);
  if (!model || variant < 1 || variant > model->overridesACount) return nullptr;
  return RegisteredMaterial(model->overridesA[variant - 1]);
}

void* Customization_GetArmsMaterial(int armsModel) {
  const CostumeModel* model = GlobalModel(armsModel, nullptr);
  return model ? RegisteredMaterial(model->materialA) : nullptr;
}

const char* Customization_GetArmsModelName(int index) {
  const CostumeModel* model = GlobalModel(index, nullptr);
  // Null stands for no arms model here, while the body name lookups give an empty string.
  return model ? InSet(model->secondNames) : nullptr;
}
