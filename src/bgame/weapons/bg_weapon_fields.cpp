/*
 * Turns a weapon value and a mode into the field values, assets, times and animations in effect,
 * by laying attachment overrides over the weapon definition. A typical getter reads the raw field
 * at a byte offset in the definition for the mode, collects the attachments that apply, finds
 * their records for that offset by binary search and folds them over the raw value. Numbers,
 * flags, strings and assets are folded by different rules, and the per-field getters toward the
 * end mostly just pick the key. A second group of tables in the definition is keyed by attachment
 * number instead and replaces animation times, sounds, effects and reload add times. Results are
 * worked out afresh on each call, so string getters write into a buffer of the caller's.
 */
#include "bgame/weapons/bg_weapon_fields.h"

#include <cstring>

#include "bgame/bg_environment.h"
#include "bgame/bg_perks.h"
#include "bgame/weapons/bg_weapon_keys.h"
#include "bgame/weapons/bg_weapon_laser.h"
#include "bgame/weapons/bg_weapon_rules.h"
#include "core/text/q_string.h"
#include "database/db_laser.h"
#include "database/db_registry.h"

namespace {

// Applied to both the melee time and its delay, so 1000 ms becomes 650 ms.
constexpr float FASTER_MELEE_SCALE = 0.65f;
// Returned outright for a player with the perk, whatever range the definition holds.
constexpr float EXTENDED_MELEE_RANGE = 125.0f;
constexpr float DEFAULT_MELEE_RANGE = 64.0f;
constexpr float DEFAULT_MELEE_EXTENT = 10.0f;
// One mile per hour is 63360 inches over 3600 seconds, so 10 mph is 176 inches per second.
constexpr float MPH_TO_INCHES_PER_SECOND = 17.6f;
constexpr float SECONDS_TO_MSEC = 1000.0f;

// The key is a byte offset into the definition and nothing records the field's type, so T has to
// match what is stored there. Copying the bytes avoids reading through a pointer of the wrong type
// or alignment.
template <typename T>
T ReadField(const WeaponDef* def, int key) {
  T value;
  std::memcpy(&value, reinterpret_cast<const uint8_t*>(def) + key, sizeof(T));
  return value;
}

// Lets the comparing and copying code below take any name without a null test of its own.
const char* NameOrEmpty(const char* name) { return name ? name : ""; }

// Supplies the starting text for asset fields: their overrides edit the asset's name, not the
// pointer. A field without an asset starts from the empty name, so a record can still give it one.
const char* AssetName(uint32_t type, const void* header) {
  if (!header) return "";
  XAsset asset = {type, const_cast<void*>(header)};
  return NameOrEmpty(DB_GetXAssetName(&asset));
}

int TruncateToInt(float value) {
  // Overrides come from asset data: a result past the int range saturates instead of being
  // undefined.
  if (!(value == value)) return 0;
  // The constant rounds to 2147483648 as a float, so the comparison has to include equality. The
  // next float below it, 2147483520, fits an int. NaN was dealt with first because it fails both
  // range tests and would reach the cast.
  if (value >= 2147483647.0f) return 2147483647;
  if (value <= -2147483648.0f) return -2147483647 - 1;
  return static_cast<int>(value);
}

}  // namespace

// ---- which attachments apply ----

bool BG_HasUnderBarrelAltMode(WeaponValue value) {
  // An under-barrel attachment with a weapClass of 0 only modifies the weapon, so it gives no mode
  // of its own.
  const AttachmentDef* ub = BG_GetWeaponAttachmentOfType(value, ATTACHMENT_TYPE_UNDERBARREL);
  return ub && ub->weapClass != 0;
}

bool BG_WeaponHasAltMode(WeaponValue value) {
  // Index 0 leaves before its attachments or definition are looked at.
  if (BG_GetWeaponIndex(value) == 0) return false;
  return BG_HasUnderBarrelAltMode(value) ||
         BG_GetWeaponDef(BG_GetWeaponIndex(value))->altWeapon != 0;
}

// The combination's under-barrel attachment: the last one first, then the others in order.
static const AttachmentDef* BG_ComboUnderBarrel(const AttachmentCombo* combo) {
  // Without this the index below would be -1.
  if (combo->count == 0) return nullptr;
  const AttachmentDef* last = combo->attachments[combo->count - 1];
  if (last->type == ATTACHMENT_TYPE_UNDERBARREL) return last;
  // Stops one short of the end, since the last attachment has just been tested.
  for (int i = 0; i < combo->count - 1; ++i) {
    if (combo->attachments[i]->type == ATTACHMENT_TYPE_UNDERBARREL) return combo->attachments[i];
  }
  return nullptr;
}

// Fills out in the order the overrides are to be applied, and returns how many there are. The
// caller's array needs room for MAX_ATTACHMENTS_PER_COMBO entries. Take two plain attachments
// followed by an under-barrel one with a non-zero weapClass: normal mode gives the two plain ones,
// alternate mode gives the under-barrel one alone, or all three when it keeps the others.
int BG_CollectAttachmentOverrides(WeaponValue value, bool altMode, const AttachmentDef** out) {
  const uint32_t index = BG_GetWeaponIndex(value);
  if (index == 0 || !BG_WeaponHasCombo(value)) return 0;
  const AttachmentCombo* combo = BG_GetAttachmentCombo(BG_GetWeaponComboIndex(value));
  if (combo->count == 0) return 0;
  const AttachmentDef* ub = BG_ComboUnderBarrel(combo);
  const bool ubMode = ub && ub->weapClass != 0;
  // A request for alternate mode counts only if the attachment or the definition provides such a
  // mode.
  const bool modeActive = altMode && (ubMode || BG_GetWeaponDef(index)->altWeapon != 0);
  // The under-barrel attachment acts as the weapon here, so records of the other attachments must
  // not reach its values.
  if (ubMode && modeActive && !ub->keepsOthersInAltMode) {
    out[0] = ub;
    return 1;
  }
  int n = 0;
  const AttachmentDef* last = combo->attachments[combo->count - 1];
  const bool lastIsUnderBarrel = last->type == ATTACHMENT_TYPE_UNDERBARREL;
  // Holds back an under-barrel attachment in last place, because whether it applies depends on the
  // test after the loop.
  const int plain = lastIsUnderBarrel ? combo->count - 1 : combo->count;
  for (int i = 0; i < plain; ++i) out[n++] = combo->attachments[i];
  // With a weapClass of 0 it behaves like any other attachment and applies in both modes.
  // Otherwise it applies only while its mode is active and it shares that mode with the others.
  if (lastIsUnderBarrel && (last->weapClass == 0 || (last->keepsOthersInAltMode && modeActive))) {
    out[n++] = last;
  }
  return n;
}

// ---- record search ----

static int BG_OverrideCount(const AttachmentDef* a) {
  // A missing array or a count of zero or less means no records, which keeps both searches from
  // touching a null array.
  return (a->overrideKeys && a->overrides && a->overrideCount > 0) ? a->overrideCount : 0;
}

// Relies on overrideKeys being in ascending order and on overrides running parallel to it. Returns
// null when the key is absent.
const AttachmentOverride* BG_FindOverrideRecord(const AttachmentDef* attachment, int key) {
  const int count = BG_OverrideCount(attachment);
  int lo = 0, hi = count;
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    const int k = attachment->overrideKeys[mid];
    if (k == key) {
      // The search may land anywhere in a run of equal keys, so it steps back to the start. With
      // keys 4, 8, 8, 8, 12 a search for 8 hits position 2 and returns the record at position 1.
      int first = mid;
      while (first > 0 && attachment->overrideKeys[first - 1] == key) --first;
      return &attachment->overrides[first];
    }
    if (k < key) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return nullptr;
}

// Orders records by (key, element index); index -1 compares keys alone.
static int BG_CompareOverride(const AttachmentDef* a, int i, int key, int index) {
  // Matches how the arrays must be sorted: by key, and by element index within one key. The binary
  // search for a single element would miss records if either order were broken.
  const int k = a->overrideKeys[i];
  if (k != key) return k < key ? -1 : 1;
  if (index < 0) return 0;
  const int e = a->overrides[i].index;
  return e == index ? 0 : (e < index ? -1 : 1);
}

// Returns the first record of a run lying side by side in the array, with its length in outCount,
// so the caller may read that many records from the pointer. With an index of -1 the run covers
// every element of the key. outCount may be null.
const AttachmentOverride* BG_FindIndexedOverrideRecord(const AttachmentDef* attachment, int key,
                                                       int index, int* outCount) {
  // Cleared before the search, so a miss reports a count of 0 along with the null result.
  if (outCount) *outCount = 0;
  const int count = BG_OverrideCount(attachment);
  int lo = 0, hi = count;
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    const int c = BG_CompareOverride(attachment, mid, key, index);
    if (c == 0) {
      int first = mid;
      while (first > 0 && BG_CompareOverride(attachment, first - 1, key, index) == 0) --first;
      // Widens the run in the other direction, stopping at the last record of the attachment.
      int last = mid;
      while (last + 1 < count && BG_CompareOverride(attachment, last + 1, key, index) == 0) ++last;
      if (outCount) *outCount = last - first + 1;
      return &attachment->overrides[first];
    }
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return nullptr;
}

// Gathers records attachment by attachment, in the order the attachments apply, and within each in
// array order. Once max records are held the rest are dropped without notice. The pointers lead
// into the attachments' own arrays and are not copies.
int BG_CollectOverrideRecords(WeaponValue value, bool altMode, int key, int index,
                              const AttachmentOverride** out, int max) {
  const AttachmentDef* applying[MAX_ATTACHMENTS_PER_COMBO];
  const int n = BG_CollectAttachmentOverrides(value, altMode, applying);
  int total = 0;
  for (int a = 0; a < n && total < max; ++a) {
    int count = 0;
    const AttachmentOverride* first = BG_FindIndexedOverrideRecord(applying[a], key, index, &count);
    for (int i = 0; first && i < count && total < max; ++i) out[total++] = &first[i];
  }
  return total;
}

// ---- numeric fields ----

float BG_ApplyNumericOverride(const AttachmentOverride* record, float base, float current) {
  // For a base of 300, a current value of 400 and a record number of 0.1, OVERRIDE_OP_ADD_SCALED
  // gives 430 and OVERRIDE_OP_MULTIPLY gives 40. If the record's kind is seconds, OVERRIDE_OP_ADD
  // turns 0.1 into 100 ms and gives 500.
  float v = record->number;
  // These two operations take the number as a plain factor, so converting its unit would scale the
  // result a second time.
  const bool relative = record->op == OVERRIDE_OP_ADD_SCALED || record->op == OVERRIDE_OP_MULTIPLY;
  if (!relative) {
    if (record->kind == OVERRIDE_KIND_SECONDS) v *= SECONDS_TO_MSEC;
    if (record->kind == OVERRIDE_KIND_MPH) v *= MPH_TO_INCHES_PER_SECOND;
  }
  switch (record->op) {
    case OVERRIDE_OP_ADD:
      return current + v;
    // Scales the definition's own value and not the running one, so several such records do not
    // compound: two of 0.1 on a base of 100 give 120, not 121.
    case OVERRIDE_OP_ADD_SCALED:
      return current + v * base;
    case OVERRIDE_OP_MULTIPLY:
      return current * v;
    // Any other operation replaces the value, discarding what earlier attachments did to it.
    default:
      return v;
  }
}

// Runs the first record of each applying attachment over base; false when none applied.
static bool BG_ApplyNumericOverrides(WeaponValue value, bool altMode, int key, int index,
                                     float base, float* result) {
  *result = base;
  // The result already holds base at this point, so callers may use it even when false comes back.
  if (!BG_WeaponHasCombo(value)) return false;
  const AttachmentDef* applying[MAX_ATTACHMENTS_PER_COMBO];
  const int n = BG_CollectAttachmentOverrides(value, altMode, applying);
  bool applied = false;
  float current = base;
  for (int a = 0; a < n; ++a) {
    // Each attachment contributes at most one record, the first that matches. A negative index
    // means the field is no table, and the lookup then goes by key alone.
    const AttachmentOverride* record =
        index < 0 ? BG_FindOverrideRecord(applying[a], key)
                  : BG_FindIndexedOverrideRecord(applying[a], key, index, nullptr);
    if (!record) continue;
    // Both values are passed because relative operations differ in whether they work from the
    // definition's value or from the running one.
    current = BG_ApplyNumericOverride(record, base, current);
    applied = true;
  }
  *result = current;
  return applied;
}

// The field must be a 32-bit integer in the definition. The overrides are worked out in float and
// the result is cut toward zero, so 333 halved comes back as 166.
int BG_GetWeaponIntField(WeaponValue value, bool altMode, int key) {
  const int raw = ReadField<int32_t>(BG_GetWeaponDefForMode(value, altMode), key);
  float result;
  // Without an override the field comes back exactly, even past the 24 bits a float holds.
  if (!BG_ApplyNumericOverrides(value, altMode, key, -1, static_cast<float>(raw), &result)) {
    // Returning the converted float instead would turn 16777217 into 16777216.
    return raw;
  }
  return TruncateToInt(result);
}

// For fields stored in a single byte: reading them with the int getter would pull in the three
// neighbouring bytes.
int BG_GetWeaponByteField(WeaponValue value, bool altMode, int key) {
  const int raw = ReadField<uint8_t>(BG_GetWeaponDefForMode(value, altMode), key);
  float result;
  if (!BG_ApplyNumericOverrides(value, altMode, key, -1, static_cast<float>(raw), &result)) {
    return raw;
  }
  // Clamps to what the stored byte could hold, so an override leading to 300 gives 255. Written as
  // a negated test so that NaN also ends up as 0.
  if (!(result > 0.0f)) return 0;
  if (result > 255.0f) return 255;
  return static_cast<int>(result);
}

float BG_GetWeaponFloatField(WeaponValue value, bool altMode, int key) {
  const float raw = ReadField<float>(BG_GetWeaponDefForMode(value, altMode), key);
  float result;
  // Whether a record applied does not matter here, because a float passes through unchanged when
  // none did.
  BG_ApplyNumericOverrides(value, altMode, key, -1, raw, &result);
  return result;
}

// The field holds a pointer to a table of WEAPON_FLOAT_TABLE_COUNT floats, and the records are
// looked up for the one element asked for.
float BG_GetWeaponFloatArrayField(WeaponValue value, bool altMode, int key, int index) {
  const float* table = ReadField<const float*>(BG_GetWeaponDefForMode(value, altMode), key);
  // Checked before the table is read. Without a table the answer is 0 even if an attachment has a
  // record for the element.
  if (!table || index < 0 || index >= WEAPON_FLOAT_TABLE_COUNT) return 0.0f;
  float result;
  BG_ApplyNumericOverrides(value, altMode, key, index, table[index], &result);
  return result;
}

// The last applying attachment with a record decides, since each one overwrites the result. Only
// the number counts, with anything but 0 meaning true; the record's operation is ignored.
bool BG_GetWeaponBoolField(WeaponValue value, bool altMode, int key) {
  bool result = ReadField<uint8_t>(BG_GetWeaponDefForMode(value, altMode), key) != 0;
  const AttachmentDef* applying[MAX_ATTACHMENTS_PER_COMBO];
  const int n = BG_CollectAttachmentOverrides(value, altMode, applying);
  for (int a = 0; a < n; ++a) {
    if (const AttachmentOverride* record = BG_FindOverrideRecord(applying[a], key)) {
      result = record->number != 0.0f;
    }
  }
  return result;
}

// ---- string fields ----

static int BG_StringOpRank(uint8_t op) { return op <= OVERRIDE_OP_STRING_APPEND ? op : 3; }

// The element index comes first because BG_GetWeaponStringListField needs all records of one
// element side by side. Operation and then text follow, so the outcome mostly does not hang on the
// order of the attachments. Case is ignored in the text.
static bool BG_StringRecordBefore(const AttachmentOverride* a, const AttachmentOverride* b) {
  if (a->index != b->index) return a->index < b->index;
  if (a->op != b->op) return BG_StringOpRank(a->op) < BG_StringOpRank(b->op);
  return I_stricmp(NameOrEmpty(a->text), NameOrEmpty(b->text)) < 0;
}

// Collects at most BG_MAX_STRING_OVERRIDES records, which is the room out must have.
static int BG_CollectSortedStringRecords(WeaponValue value, bool altMode, int key, int index,
                                         const AttachmentOverride** out) {
  const int n = BG_CollectOverrideRecords(value, altMode, key, index, out, BG_MAX_STRING_OVERRIDES);
  // An insertion sort, which leaves records that compare as equal in the order their attachments
  // apply.
  for (int i = 1; i < n; ++i) {
    const AttachmentOverride* r = out[i];
    int j = i;
    for (; j > 0 && BG_StringRecordBefore(r, out[j - 1]); --j) out[j] = out[j - 1];
    out[j] = r;
  }
  return n;
}

// The length is kept by the caller, so several calls can add to one buffer. One byte is held back
// for the terminator: with a size of 4, "abcdef" is stored as "abc". The size must be at least 1,
// and text that does not fit is dropped.
static void BG_CopyBounded(char* out, int outSize, int* length, const char* text) {
  for (; *text && *length < outSize - 1; ++text) out[(*length)++] = *text;
  out[*length] = 0;
}

// Replaces every occurrence of FROM (up to the first space of pair) by TO (the rest).
static void BG_ReplaceText(const char* current, const char* pair, char* out, int outSize) {
  // With the pair "old new", the text "old_old" becomes "new_new". A pair without a space has an
  // empty TO, so each match is deleted. The match is case-sensitive.
  const char* space = std::strchr(pair, ' ');
  const size_t fromLength = space ? static_cast<size_t>(space - pair) : std::strlen(pair);
  const char* to = space ? space + 1 : "";
  int length = 0;
  out[0] = 0;
  for (const char* p = current; *p;) {
    // An empty FROM, as in a pair that starts with a space, would match everywhere without moving
    // forward, so the length is tested first and the text is then copied unchanged.
    if (fromLength && std::strncmp(p, pair, fromLength) == 0) {
      BG_CopyBounded(out, outSize, &length, to);
      // Continues after the match in the source text. What was inserted is not searched again, so
      // a TO that contains FROM cannot loop.
      p += fromLength;
    } else {
      const char one[2] = {*p++, 0};
      BG_CopyBounded(out, outSize, &length, one);
    }
  }
}

// Each record works on the result of the one before, so the order matters: "gun" with "_b"
// appended is "gun_b", and replacing by "gun rifle" then gives "rifle_b". A null base counts as
// empty.
void BG_ApplyStringOverrides(const AttachmentOverride* const* records, int count, const char* base,
                             char* out, int outSize) {
  char current[BG_STRING_OVERRIDE_SIZE];
  I_strncpy(current, NameOrEmpty(base), sizeof(current));
  for (int i = 0; i < count; ++i) {
    const char* text = NameOrEmpty(records[i]->text);
    // Built in a second buffer because appending and replacing read the current text while they
    // write the new one.
    char next[BG_STRING_OVERRIDE_SIZE];
    int length = 0;
    next[0] = 0;
    switch (records[i]->op) {
      case OVERRIDE_OP_STRING_SET:
        BG_CopyBounded(next, sizeof(next), &length, text);
        break;
      case OVERRIDE_OP_STRING_APPEND:
        BG_CopyBounded(next, sizeof(next), &length, current);
        BG_CopyBounded(next, sizeof(next), &length, text);
        break;
      case OVERRIDE_OP_STRING_REPLACE:
        BG_ReplaceText(current, text, next, sizeof(next));
        break;
      // An operation that is none of the string ones leaves the text as it was.
      default:
        BG_CopyBounded(next, sizeof(next), &length, current);
        break;
    }
    std::memcpy(current, next, sizeof(current));
  }
  // The text can be cut twice: to BG_STRING_OVERRIDE_SIZE while the records run, and to the
  // caller's size here.
  I_strncpy(out, current, outSize);
}

// The overridden text of a field, or null when no record names it.
static const char* BG_OverriddenText(WeaponValue value, bool altMode, int key, int index,
                                     const char* base, char* out, int outSize) {
  const AttachmentOverride* records[BG_MAX_STRING_OVERRIDES];
  const int n = BG_CollectSortedStringRecords(value, altMode, key, index, records);
  // Null tells "no record" apart from an override that produced an empty string. The caller's
  // buffer is not written in that case.
  if (n == 0) return nullptr;
  BG_ApplyStringOverrides(records, n, base, out, outSize);
  return out;
}

// Callers must use the returned pointer and not the buffer, which stays unwritten when no record
// applies. The pointer is then the definition's own string, which may be null.
const char* BG_GetWeaponStringField(WeaponValue value, bool altMode, char* out, int outSize,
                                    int key) {
  const char* own = ReadField<const char*>(BG_GetWeaponDefForMode(value, altMode), key);
  const char* overridden =
      BG_OverriddenText(value, altMode, key, -1, NameOrEmpty(own), out, outSize);
  return overridden ? overridden : own;
}

// Calls onElement only for elements that have a record, in ascending order, so the caller must
// already hold the unchanged elements.
void BG_GetWeaponStringListField(WeaponValue value, bool altMode, int key,
                                 BGStringListElementFn onElement, void* context) {
  const AttachmentOverride* records[BG_MAX_STRING_OVERRIDES];
  const int n = BG_CollectSortedStringRecords(value, altMode, key, -1, records);
  const void* const* list =
      ReadField<const void* const*>(BG_GetWeaponDefForMode(value, altMode), key);
  // Records are sorted by element: each run of one element is applied to that element's name.
  for (int first = 0; first < n;) {
    // For records with elements 2, 2 and 5, the first pass handles the two records of element 2
    // together and the second pass handles element 5.
    const int element = records[first]->index;
    int end = first + 1;
    while (end < n && records[end]->index == element) ++end;
    // Elements past the end of an animation list are skipped, which protects both the read from
    // the list and the write in the callback.
    if (element < WEAPON_ANIM_COUNT) {
      const void* asset = list ? list[element] : nullptr;
      // The list's assets begin with their name.
      const char* name = asset ? NameOrEmpty(*static_cast<const char* const*>(asset)) : "";
      // Lives only for this pass of the loop, so the callback has to use or copy the name before
      // it returns.
      char result[BG_STRING_OVERRIDE_SIZE];
      BG_ApplyStringOverrides(records + first, end - first, name, result, sizeof(result));
      onElement(result, element, context);
    }
    first = end;
  }
}

// The asset of a field after its name overrides; the field's own asset without them.
template <typename T>
static T* BG_GetAssetField(WeaponValue value, bool altMode, int key, int index, uint32_t type,
                           T* (*find)(const char* name)) {
  // With a negative index the field is itself the asset pointer; otherwise it points to an array
  // of them, and a null array counts as no asset. The index is not checked against the array's
  // length, so the caller must keep it in range.
  const WeaponDef* def = BG_GetWeaponDefForMode(value, altMode);
  T* own = nullptr;
  if (index < 0) {
    own = ReadField<T*>(def, key);
  } else if (T* const* array = ReadField<T* const*>(def, key)) {
    own = array[index];
  }
  char name[BG_STRING_OVERRIDE_SIZE];
  // Without a record the definition's pointer is returned directly and no lookup by name takes
  // place.
  if (!BG_OverriddenText(value, altMode, key, index, AssetName(type, own), name, sizeof(name))) {
    return own;
  }
  // The finder decides what comes back for a name it does not know. The definition's own asset is
  // no longer considered.
  return find(name);
}

// Shapes the database lookup into the one-argument function that BG_GetAssetField expects. The
// asset type is a template argument because a plain function pointer cannot carry it along.
template <typename T, uint32_t Type>
static T* BG_FindAssetWithDefault(const char* name) {
  return static_cast<T*>(DB_FindXAssetHeader(Type, name, 1));
}

// Effects, sounds and models are looked up through g_bgEnvironment, so its callbacks must be set
// before a field with an applying override is read.
static EffectDef* BG_FindEffect(const char* name) {
  // The shared template works with non-const pointers; BG_GetWeaponEffectField makes the result
  // const again.
  return const_cast<EffectDef*>(g_bgEnvironment.findEffect(name));
}
static SndAliasList* BG_FindSoundAlias(const char* name) { return g_bgEnvironment.findSoundAlias(name); }
static XModel* BG_RegisterModel(const char* name) { return g_bgEnvironment.registerModel(name); }

const EffectDef* BG_GetWeaponEffectField(WeaponValue value, bool altMode, int key) {
  return BG_GetAssetField<EffectDef>(value, altMode, key, -1, ASSET_TYPE_FX, BG_FindEffect);
}

Material* BG_GetWeaponMaterialField(WeaponValue value, bool altMode, int key) {
  return BG_GetAssetField<Material>(value, altMode, key, -1, ASSET_TYPE_MATERIAL,
                                    BG_FindAssetWithDefault<Material, ASSET_TYPE_MATERIAL>);
}

SndAliasList* BG_GetWeaponSoundField(WeaponValue value, bool altMode, int key) {
  return BG_GetAssetField<SndAliasList>(value, altMode, key, -1, ASSET_TYPE_SOUND,
                                        BG_FindSoundAlias);
}

static LaserDef* BG_FindLaser(const char* name) { return const_cast<LaserDef*>(DB_FindLaserDef(name)); }

const LaserDef* BG_GetWeaponLaser(WeaponValue weapon, bool altMode) {
  // Weapon value 0 answers null before any definition is read.
  if (weapon == 0) return nullptr;
  return BG_GetAssetField<LaserDef>(weapon, altMode, static_cast<int>(offsetof(WeaponDef, laser)), -1, ASSET_TYPE_LASER,
                                    BG_FindLaser);
}

XModel* BG_GetWeaponModelField(WeaponValue value, bool altMode, int key) {
  return BG_GetAssetField<XModel>(value, altMode, key, -1, ASSET_TYPE_XMODEL, BG_RegisterModel);
}

XModel* BG_GetWeaponModelArrayField(WeaponValue value, bool altMode, int key, int index) {
  // A negative index would tell BG_GetAssetField that the field is a single model, and it would
  // take the array's address for one.
  if (index < 0) return nullptr;
  return BG_GetAssetField<XModel>(value, altMode, key, index, ASSET_TYPE_XMODEL, BG_RegisterModel);
}

// Takes the key of any laser field and looks names up straight in the asset database, where
// BG_GetWeaponLaser is tied to the laser field and uses DB_FindLaserDef.
LaserDef* BG_GetWeaponLaserField(WeaponValue value, bool altMode, int key) {
  return BG_GetAssetField<LaserDef>(value, altMode, key, -1, ASSET_TYPE_LASER,
                                    BG_FindAssetWithDefault<LaserDef, ASSET_TYPE_LASER>);
}

TracerDef* BG_GetWeaponTracerField(WeaponValue value, bool altMode, int key) {
  return BG_GetAssetField<TracerDef>(value, altMode, key, -1, ASSET_TYPE_TRACER,
                                     BG_FindAssetWithDefault<TracerDef, ASSET_TYPE_TRACER>);
}

// ---- combination tables ----

int BG_GetAttachmentNumbers(WeaponValue value, uint8_t* out) {
  // An attachment's number is its position in the definition's attachment list plus 1, so the
  // third one is 3. These numbers are what the override tables below refer to. The list is taken
  // from the weapon's main definition in both modes.
  const uint32_t comboIndex = BG_GetWeaponComboIndex(value);
  // Custom combinations yield no numbers, so none of the tables that need a match apply to them.
  if (BG_IsCustomWeaponCombo(comboIndex)) return 0;
  const AttachmentCombo* combo = BG_GetAttachmentCombo(comboIndex);
  const WeaponDef* def = BG_GetWeaponDef(BG_GetWeaponIndex(value));
  for (int i = 0; i < combo->count; ++i) {
    // Stays 0 when the definition does not list the attachment. The entry is still counted, so the
    // numbers line up with the combination's attachments.
    out[i] = 0;
    for (int k = 0; def->attachments && k < def->numAttachments; ++k) {
      if (def->attachments[k] == combo->attachments[i]) {
        out[i] = static_cast<uint8_t>(k + 1);
        break;
      }
    }
  }
  return combo->count;
}

static bool BG_NumberPresent(const uint8_t* numbers, int count, uint32_t number) {
  for (int i = 0; i < count; ++i) {
    if (numbers[i] == number) return true;
  }
  return false;
}

// How many of a record's two attachment numbers the value holds.
static int BG_OverrideScore(const uint8_t* numbers, int count, uint8_t a, uint8_t b) {
  // A record's 0 means that place is unused. It must be ruled out first, because the value's own
  // list can hold a 0 for an unlisted attachment. For a value holding 3 and 5, the pair 3 and 5
  // scores 2, while 3 and 0 scores 1.
  return (a && BG_NumberPresent(numbers, count, a)) + (b && BG_NumberPresent(numbers, count, b));
}

// Picks the record for the slot that shares the most attachments with the value, and returns the
// time passed in when there is none.
int BG_ApplyAnimTimeOverride(WeaponValue value, bool altMode, int time, int slot) {
  const WeaponDef* def = BG_GetWeaponDefForMode(value, altMode);
  if (!def->animOverrides || def->numAnimOverrides == 0) return time;
  uint8_t numbers[MAX_ATTACHMENTS_PER_COMBO];
  const int count = BG_GetAttachmentNumbers(value, numbers);
  if (count == 0) return time;
  const int akimbo = BG_GetAkimboAttachmentNumber(value, def);
  const WeaponAnimOverride* best = nullptr;
  int bestScore = 0;
  for (int i = 0; i < def->numAnimOverrides; ++i) {
    const WeaponAnimOverride* r = &def->animOverrides[i];
    // Records of hand set 1 play no part in the times; BG_BuildWeaponAnimSet uses them for the
    // other hand.
    if (r->handSet == 1 || r->slot != slot) continue;
    // While the value has an akimbo number, a record that does not name it is passed over, however
    // well it would score.
    if (akimbo && r->attachment1 != akimbo && r->attachment2 != akimbo) continue;
    const int score = BG_OverrideScore(numbers, count, r->attachment1, r->attachment2);
    // Starting from 0, this demands at least one shared attachment. On equal scores the earlier
    // record stays.
    if (score > bestScore) {
      best = r;
      bestScore = score;
    }
  }
  if (!best) return time;
  const uint32_t t = altMode ? best->altTime : best->time;
  // A record may carry 0 for the mode asked for, which leaves the time alone: 800 stays 800, while
  // a record of 600 replaces it.
  return t ? static_cast<int>(t) : time;
}

// The same scoring as for animation times, but without the hand set and akimbo conditions. The
// first of equally good records wins, and null means that none shares an attachment.
static const WeaponAssetOverride* BG_FindAssetOverride(WeaponValue value,
                                                       const WeaponAssetOverride* records,
                                                       int recordCount, int slot) {
  if (!records || recordCount == 0) return nullptr;
  uint8_t numbers[MAX_ATTACHMENTS_PER_COMBO];
  const int count = BG_GetAttachmentNumbers(value, numbers);
  if (count == 0) return nullptr;
  const WeaponAssetOverride* best = nullptr;
  int bestScore = 0;
  for (int i = 0; i < recordCount; ++i) {
    const WeaponAssetOverride* r = &records[i];
    if (r->slot != slot) continue;
    const int score = BG_OverrideScore(numbers, count, r->attachment1, r->attachment2);
    if (score > bestScore) {
      best = r;
      bestScore = score;
    }
  }
  return best;
}

SndAliasList* BG_FindSoundOverride(WeaponValue value, bool altMode, int slot) {
  const WeaponDef* def = BG_GetWeaponDefForMode(value, altMode);
  const WeaponAssetOverride* r =
      BG_FindAssetOverride(value, def->soundOverrides, def->numSoundOverrides, slot);
  // Null comes back both when no record matches and when the matching one has no sound for this
  // mode, so callers cannot tell the two apart.
  if (!r) return nullptr;
  return static_cast<SndAliasList*>(const_cast<void*>(altMode ? r->altAsset : r->asset));
}

// Hands back the whole record, leaving the choice between asset and altAsset to the caller.
const WeaponAssetOverride* BG_FindEffectOverride(WeaponValue value, bool altMode, int slot) {
  const WeaponDef* def = BG_GetWeaponDefForMode(value, altMode);
  return BG_FindAssetOverride(value, def->effectOverrides, def->numEffectOverrides, slot);
}

// The time of the first triple whose attachment the value holds; -1 without one.
static int BG_FindTimeTriple(WeaponValue value, int which) {
  // Reads the alternate mode's definition outright, because BG_TripleTime asks only in that mode.
  // The value of which selects one of the record's times: 0, 1 or 2.
  const WeaponDef* def = BG_GetWeaponDefForMode(value, true);
  if (!def->timeOverrides) return -1;
  uint8_t numbers[MAX_ATTACHMENTS_PER_COMBO];
  const int count = BG_GetAttachmentNumbers(value, numbers);
  for (int i = 0; i < def->numTimeOverrides; ++i) {
    const WeaponTimeOverride* r = &def->timeOverrides[i];
    // The first match in table order is taken here, without scoring, so the order of the records
    // matters.
    if (BG_NumberPresent(numbers, count, r->attachment)) return static_cast<int>(r->times[which]);
  }
  return -1;
}

bool BG_FindPairOverride(WeaponValue value, bool altMode, const void** outFirst,
                         const void** outSecond) {
  // The pairs exist for alternate mode only. Whenever false is returned, both outputs keep what
  // the caller had in them.
  if (!altMode) return false;
  const WeaponDef* def = BG_GetWeaponDefForMode(value, altMode);
  if (!def->pairOverrides) return false;
  uint8_t numbers[MAX_ATTACHMENTS_PER_COMBO];
  const int count = BG_GetAttachmentNumbers(value, numbers);
  for (int i = 0; i < def->numPairOverrides; ++i) {
    const WeaponPairOverride* r = &def->pairOverrides[i];
    if (!BG_NumberPresent(numbers, count, r->attachment)) continue;
    *outFirst = r->first;
    *outSecond = r->second;
    return true;
  }
  return false;
}

// ---- animation sets ----

struct AnimOverrideContext {
  // The array to change, passed through the untyped context of the string list callback.
  const XAnim** anims;
};

static void BG_ReplaceAnimByName(const char* name, int index, void* context) {
  const XAnim** anims = static_cast<AnimOverrideContext*>(context)->anims;
  // An override that results in an empty name removes the animation.
  if (!*name) {
    anims[index] = nullptr;
    return;
  }
  // A name that finds no animation leaves the entry as it was, in contrast to an empty one.
  if (const XAnim* anim =
          static_cast<const XAnim*>(DB_FindXAssetHeader(ASSET_TYPE_XANIM, name, 0))) {
    anims[index] = anim;
  }
}

// A missing list clears the whole array, so no stale entries remain.
static void BG_CopyAnims(const XAnim** out, const XAnim* const* list) {
  for (int i = 0; i < WEAPON_ANIM_COUNT; ++i) out[i] = list ? list[i] : nullptr;
}

// Works in three layers: the definition's lists are copied, name overrides replace single entries,
// and the animation records then overwrite slots. Each array needs WEAPON_ANIM_COUNT entries. The
// result is false when the value has no attachments.
bool BG_BuildWeaponAnimSet(WeaponValue value, bool akimbo, const XAnim** outMain,
                           const XAnim** outMainAlt, const XAnim** outOther,
                           const XAnim** outOtherAlt) {
  const WeaponDef* def = BG_GetWeaponDef(BG_GetWeaponIndex(value));
  const AttachmentCombo* combo = BG_GetAttachmentCombo(BG_GetWeaponComboIndex(value));
  // Only the two main arrays are filled on this path; the other-hand arrays keep the caller's
  // contents.
  if (combo->count == 0) {
    const WeaponDef* altDef = BG_GetWeaponDefForMode(value, true);
    for (int i = 0; i < WEAPON_ANIM_COUNT; ++i) {
      outMain[i] = def->anims ? def->anims[i] : nullptr;
      // An alternate animation is taken only for slots that also have a main one.
      outMainAlt[i] = (outMain[i] && altDef->anims) ? altDef->anims[i] : nullptr;
    }
    return false;
  }
  // The akimbo lists are used only if entry 1 is present. Otherwise the plain lists serve, even
  // with akimbo set.
  const bool akimboLists = akimbo && def->akimboAnims && def->akimboAnims[1];
  if (akimboLists) {
    BG_CopyAnims(outMain, def->akimboAnims);
    BG_CopyAnims(outMainAlt, def->akimboAnims);
    BG_CopyAnims(outOther, def->akimboOtherHandAnims);
    BG_CopyAnims(outOtherAlt, def->akimboOtherHandAnims);
  } else {
    // Both modes start from the same list and drift apart through the overrides below. The
    // other-hand arrays are not set here, so apart from slots that a record fills they keep what
    // the caller put in.
    BG_CopyAnims(outMain, def->anims);
    BG_CopyAnims(outMainAlt, def->anims);
  }
  const int animsKey = static_cast<int>(offsetof(WeaponDef, anims));
  AnimOverrideContext mainContext = {outMain}, altContext = {outMainAlt};
  // Must run before the records, which are meant to have the last word on a slot. The names being
  // edited come from the anims list of the mode's definition, even where the akimbo lists were
  // copied.
  BG_GetWeaponStringListField(value, false, animsKey, BG_ReplaceAnimByName, &mainContext);
  BG_GetWeaponStringListField(value, true, animsKey, BG_ReplaceAnimByName, &altContext);

  uint8_t numbers[MAX_ATTACHMENTS_PER_COMBO];
  const int count = BG_GetAttachmentNumbers(value, numbers);
  // Stays 0 when akimbo was not asked for, and the records then need not name that attachment.
  const uint8_t akimboNumber = akimbo ? static_cast<uint8_t>(BG_GetAkimboAttachmentNumber(value, def)) : 0;
  // Per hand set and slot: the matched and referenced numbers of the record holding it.
  struct Held {
    uint8_t matched, referenced;
  };
  Held held[2][WEAPON_ANIM_COUNT] = {};
  for (int i = 0; def->animOverrides && i < def->numAnimOverrides; ++i) {
    const WeaponAnimOverride* r = &def->animOverrides[i];
    // Both values index the held table, so they are checked before it is touched.
    if (r->handSet > 1 || r->slot >= WEAPON_ANIM_COUNT) continue;
    const int referenced = (r->attachment1 != 0) + (r->attachment2 != 0);
    // A record that names no attachment could not match anything and would have a ratio over 0.
    if (referenced == 0) continue;
    if (akimboNumber && r->attachment1 != akimboNumber && r->attachment2 != akimboNumber) continue;
    const int matched = BG_OverrideScore(numbers, count, r->attachment1, r->attachment2);
    Held* h = &held[r->handSet][r->slot];
    // matched / referenced against the held ratio, by cross products.
    const int mine = matched * (h->referenced ? h->referenced : 1);
    // A record naming one attachment that matches beats a held one with 1 of 2: 1 * 2 is more than
    // 1 * 1. Against a held 1 of 1, a full 2 of 2 ties at 2 and wins on the larger match count.
    const int theirs = h->matched * referenced;
    // A record that matches nothing gives 0 on its side and has no larger count, so it cannot take
    // even an empty slot. A complete tie keeps the earlier record.
    if (!(mine > theirs || (mine == theirs && h->matched < matched))) continue;
    *h = {static_cast<uint8_t>(matched), static_cast<uint8_t>(referenced)};
    // The record's animations are stored as they are, so a null one empties the slot. Hand set 1
    // writes to the other-hand arrays even when akimbo is false, so those must be valid too.
    if (r->handSet == 0) {
      outMain[r->slot] = r->anim;
      outMainAlt[r->slot] = r->altAnim;
    } else {
      outOther[r->slot] = r->anim;
      outOtherAlt[r->slot] = r->altAnim;
    }
  }
  if (!akimboLists && def->numAnimOverrides && BG_WeaponHasAltMode(value)) {
    for (int slot : {130, 129}) {
      // Only empty entries are filled, after all records have run, so an alternate animation set
      // above is kept.
      if (!outMainAlt[slot]) outMainAlt[slot] = outMain[slot];
    }
  }
  return true;
}

// ---- replacement fields ----

uint32_t BG_GetWeaponType(WeaponValue value, bool altMode) {
  uint32_t type = BG_GetWeaponDefForMode(value, altMode)->weapType;
  const AttachmentDef* applying[MAX_ATTACHMENTS_PER_COMBO];
  const int n = BG_CollectAttachmentOverrides(value, altMode, applying);
  for (int a = 0; a < n; ++a) {
    // The first applying attachment with a type decides, unlike numeric overrides, where a later
    // one can replace an earlier one. A 0 leaves the choice to the next.
    if (applying[a]->weapType) return applying[a]->weapType;
  }
  return type;
}

uint32_t BG_GetWeaponClass(WeaponValue value, bool altMode) {
  const bool hasAltMode =
      BG_HasUnderBarrelAltMode(value) || BG_GetWeaponDef(BG_GetWeaponIndex(value))->altWeapon != 0;
  // Asking for alternate mode on a weapon without one reads the main definition.
  const WeaponDef* def = BG_GetWeaponDefForMode(value, altMode && hasAltMode);
  // When the combination shares the alternate mode, the definition's class stands and the
  // attachments' classes are ignored, in both modes.
  if (hasAltMode && BG_ComboKeepsOthersInAltMode(value)) return def->weapClass;
  const AttachmentDef* applying[MAX_ATTACHMENTS_PER_COMBO];
  const int n = BG_CollectAttachmentOverrides(value, altMode, applying);
  for (int a = 0; a < n; ++a) {
    if (applying[a]->weapClass) return applying[a]->weapClass;
  }
  return def->weapClass;
}

const char* BG_GetWeaponStatLevelName(WeaponValue value, bool altMode) {
  uint32_t level = BG_GetWeaponDefForMode(value, altMode)->statLevel;
  const AttachmentDef* applying[MAX_ATTACHMENTS_PER_COMBO];
  const int n = BG_CollectAttachmentOverrides(value, altMode, applying);
  for (int a = 0; a < n; ++a) {
    // The first attachment with a level wins; 0 means it has none to give.
    if (applying[a]->statLevel) {
      level = applying[a]->statLevel;
      break;
    }
  }
  // A level past the end of the name table falls back to the first name.
  return level < WEAPSTATLEVEL_COUNT ? g_weaponStatLevelNames[level] : g_weaponStatLevelNames[0];
}

// ---- alternate modes ----

WeaponValue BG_GetAltWeapon(WeaponValue value) {
  const WeaponDef* def = BG_GetWeaponDef(BG_GetWeaponIndex(value));
  // The definition names no other weapon, so an under-barrel mode can make the value its own
  // alternate. If namesAltWeapon is set, the stored altWeapon is returned even when it is 0.
  if (def->altWeapon == 0 && !def->namesAltWeapon) {
    return BG_HasUnderBarrelAltMode(value) ? value : 0;
  }
  return def->altWeapon;
}

bool BG_IsUnderBarrelGrenadeLauncher(WeaponValue value) {
  const AttachmentDef* ub = BG_GetWeaponAttachmentOfType(value, ATTACHMENT_TYPE_UNDERBARREL);
  return ub && ub->weapClass == WEAPCLASS_GRENADE && ub->weapType == WEAPTYPE_PROJECTILE;
}

bool BG_IsUnderBarrelShotgun(WeaponValue value) {
  const AttachmentDef* ub = BG_GetWeaponAttachmentOfType(value, ATTACHMENT_TYPE_UNDERBARREL);
  return ub && ub->weapClass == WEAPCLASS_SPREAD && ub->weapType == WEAPTYPE_NONE;
}

// Narrower than BG_HasUnderBarrelAltMode, which accepts any non-zero weapClass.
bool BG_HasUnderBarrelWeapon(WeaponValue value) {
  return BG_IsUnderBarrelGrenadeLauncher(value) || BG_IsUnderBarrelShotgun(value);
}

// Its name differs from the function above by the case of one letter: this one takes a player and
// is true if any weapon in their list qualifies.
bool BG_HasUnderbarrelWeapon(const PlayerState* ps) {
  for (WeaponValue weapon : ps->weapons) {
    if (BG_HasUnderBarrelWeapon(weapon)) return true;
  }
  return false;
}

bool BG_ComboKeepsOthersInAltMode(WeaponValue value) {
  const AttachmentCombo* combo = BG_GetAttachmentCombo(BG_GetWeaponComboIndex(value));
  for (int i = 0; i < combo->count; ++i) {
    // Any attachment of the combination may set this, not just the under-barrel one.
    if (combo->attachments[i]->keepsOthersInAltMode) return true;
  }
  return false;
}

bool BG_UnderBarrelMode(WeaponValue value, bool altMode) {
  // True in alternate mode even without an under-barrel attachment, and in main mode with any such
  // attachment, including one that gives no mode of its own.
  return altMode || BG_GetWeaponAttachmentOfType(value, ATTACHMENT_TYPE_UNDERBARREL) != nullptr;
}

// ---- per-field getters ----

#define BG_WEAPON_KEY(field) static_cast<int>(offsetof(WeaponDef, field))

// A view-model time: the field of the chosen set, then the animation override of its slot.
static int BG_AnimTime(WeaponValue value, bool altMode, int key, int slot) {
  // The order matters: the attachments' numeric overrides shape the field first, and a matching
  // animation record then replaces the result entirely.
  return BG_ApplyAnimTimeOverride(value, altMode, BG_GetWeaponIntField(value, altMode, key), slot);
}

// Defines one getter per time. The akimbo flag changes only which field is read; the slot is the
// same for both.
#define BG_DEFINE_ANIM_TIME(name, field, akimboField, slot)                                        \
  int BG_GetWeapon##name(WeaponValue value, bool altMode, bool akimbo) {                           \
    return BG_AnimTime(value, altMode, akimbo ? BG_WEAPON_KEY(akimboField) : BG_WEAPON_KEY(field), \
                       slot);                                                                      \
  }

// The last argument is compared with the slot of the animation records, so a changed number makes
// the getter miss its records without any error.
BG_DEFINE_ANIM_TIME(DropTime, dropTime, akimboDropTime, 39)
BG_DEFINE_ANIM_TIME(RaiseTime, raiseTime, akimboRaiseTime, 36)
BG_DEFINE_ANIM_TIME(AltDropTime, altDropTime, akimboAltDropTime, 41)
BG_DEFINE_ANIM_TIME(AltRaiseTime, altRaiseTime, akimboAltRaiseTime, 40)
BG_DEFINE_ANIM_TIME(QuickDropTime, quickDropTime, akimboQuickDropTime, 44)
BG_DEFINE_ANIM_TIME(QuickRaiseTime, quickRaiseTime, akimboQuickRaiseTime, 43)
BG_DEFINE_ANIM_TIME(FirstRaiseTime, firstRaiseTime, akimboFirstRaiseTime, 37)
BG_DEFINE_ANIM_TIME(Slot38Time, slot38Time, akimboSlot38Time, 38)
BG_DEFINE_ANIM_TIME(EmptyRaiseTime, emptyRaiseTime, akimboEmptyRaiseTime, 45)
BG_DEFINE_ANIM_TIME(EmptyDropTime, emptyDropTime, akimboEmptyDropTime, 46)
BG_DEFINE_ANIM_TIME(SprintInTime, sprintInTime, akimboSprintInTime, 49)
BG_DEFINE_ANIM_TIME(SprintLoopTime, sprintLoopTime, akimboSprintLoopTime, 52)
BG_DEFINE_ANIM_TIME(SprintOutTime, sprintOutTime, akimboSprintOutTime, 53)
BG_DEFINE_ANIM_TIME(ForcedLowerTime, forcedLowerTime, akimboForcedLowerTime, 57)
BG_DEFINE_ANIM_TIME(LoweredLoopTime, loweredLoopTime, akimboLoweredLoopTime, 58)
BG_DEFINE_ANIM_TIME(ForcedRaiseTime, forcedRaiseTime, akimboForcedRaiseTime, 59)
BG_DEFINE_ANIM_TIME(Slot62Time, slot62Time, akimboSlot62Time, 71)
BG_DEFINE_ANIM_TIME(Slot63Time, slot63Time, akimboSlot63Time, 71)
BG_DEFINE_ANIM_TIME(Slot67Time, slot67Time, akimboSlot67Time, 67)
BG_DEFINE_ANIM_TIME(Slot68Time, slot68Time, akimboSlot68Time, 68)
BG_DEFINE_ANIM_TIME(Slot69Time, slot69Time, akimboSlot69Time, 69)
BG_DEFINE_ANIM_TIME(Slot70Time, slot70Time, akimboSlot70Time, 70)
BG_DEFINE_ANIM_TIME(ReloadStartTime, reloadStartTime, akimboReloadStartTime, 26)
BG_DEFINE_ANIM_TIME(ReloadEndTime, reloadEndTime, akimboReloadEndTime, 27)
BG_DEFINE_ANIM_TIME(RechamberTime, rechamberTime, akimboRechamberTime, 6)

int BG_GetWeaponReloadTime(WeaponValue value, bool altMode, bool akimbo, bool emptyVariant) {
  // The variant has one time for both plain and akimbo, so it is settled before akimbo is looked
  // at.
  if (emptyVariant) return BG_AnimTime(value, altMode, BG_WEAPON_KEY(reloadVariantTime), 32);
  return BG_AnimTime(value, altMode,
                     akimbo ? BG_WEAPON_KEY(akimboReloadTime) : BG_WEAPON_KEY(reloadTime), 24);
}

int BG_GetWeaponReloadEmptyTime(WeaponValue value, bool altMode, bool akimbo, bool emptyVariant) {
  // As with the plain reload, the variant takes precedence over akimbo and looks for its records
  // under a slot of its own.
  if (emptyVariant) return BG_AnimTime(value, altMode, BG_WEAPON_KEY(reloadEmptyVariantTime), 33);
  return BG_AnimTime(value, altMode,
                     akimbo ? BG_WEAPON_KEY(akimboReloadEmptyTime) : BG_WEAPON_KEY(reloadEmptyTime),
                     25);
}

// The time-triple rule: only in alternate mode, for the plain set.
static int BG_TripleTime(WeaponValue value, bool altMode, bool akimbo, bool variant, int key,
                         int akimboKey, int variantKey, int which) {
  if (altMode && !akimbo && !variant) {
    const int t = BG_FindTimeTriple(value, which);
    // A triple's time of 0 is a real value and is used; only -1 means there was none.
    if (t >= 0) return t;
  }
  // The variant goes before akimbo. These times are read without an animation record, so only
  // field overrides and the triples can change them.
  if (variant && variantKey >= 0) return BG_GetWeaponIntField(value, altMode, variantKey);
  return BG_GetWeaponIntField(value, altMode, akimbo ? akimboKey : key);
}

// The last argument picks the time within a triple: 0 here, 1 for the empty reload and 2 for the
// start of a reload.
int BG_GetWeaponReloadAddTime(WeaponValue value, bool altMode, bool akimbo, bool emptyVariant) {
  return BG_TripleTime(value, altMode, akimbo, emptyVariant, BG_WEAPON_KEY(reloadAddTime),
                       BG_WEAPON_KEY(akimboReloadAddTime), BG_WEAPON_KEY(reloadAddVariantTime), 0);
}

int BG_GetWeaponReloadEmptyAddTime(WeaponValue value, bool altMode, bool akimbo,
                                   bool emptyVariant) {
  return BG_TripleTime(value, altMode, akimbo, emptyVariant, BG_WEAPON_KEY(reloadEmptyAddTime),
                       BG_WEAPON_KEY(akimboReloadEmptyAddTime),
                       BG_WEAPON_KEY(reloadEmptyAddVariantTime), 1);
}

int BG_GetWeaponReloadStartAddTime(WeaponValue value, bool altMode, bool akimbo) {
  // There is no variant of this time, hence false and a variant key of -1.
  return BG_TripleTime(value, altMode, akimbo, false, BG_WEAPON_KEY(reloadStartAddTime),
                       BG_WEAPON_KEY(akimboReloadStartAddTime), -1, 2);
}

int BG_GetWeaponRechamberTimeNoOverride(WeaponValue value, bool altMode, bool akimbo) {
  // Skips the animation record of slot 6 that BG_GetWeaponRechamberTime applies, but still honours
  // the attachments' numeric overrides.
  return BG_GetWeaponIntField(value, altMode,
                              akimbo ? BG_WEAPON_KEY(akimboRechamberNoOverrideTime)
                                     : BG_WEAPON_KEY(rechamberNoOverrideTime));
}

int BG_GetWeaponRechamberBrassTime(WeaponValue value, bool altMode, bool akimbo) {
  return BG_GetWeaponIntField(
      value, altMode,
      akimbo ? BG_WEAPON_KEY(akimboRechamberBrassTime) : BG_WEAPON_KEY(rechamberBrassTime));
}

int BG_GetWeaponFuseTime(WeaponValue value, bool altMode, bool second) {
  return BG_GetWeaponIntField(value, altMode,
                              second ? BG_WEAPON_KEY(secondFuseTime) : BG_WEAPON_KEY(fuseTime));
}

int BG_GetWeaponOffhandStartTime(WeaponValue value, bool altMode) {
  return BG_AnimTime(value, altMode, BG_WEAPON_KEY(offhandStartTime), 8);
}

int BG_GetWeaponSlot7Time(const PlayerState* ps, WeaponValue value, bool altMode) {
  const int time = BG_AnimTime(value, altMode, BG_WEAPON_KEY(slot7Time), 7);
  // A speed scale of 0 would divide by zero: such a player's time stays unscaled.
  if (!(ps->weaponSpeedScale > 0.0f)) return time;
  // A scale above 1 shortens the time: 300 at 1.5 gives 200. A tiny scale can push the quotient
  // past the int range, where it saturates.
  return TruncateToInt(static_cast<float>(time) / ps->weaponSpeedScale);
}

static void BG_MeleeTimes(const uint32_t* perks, WeaponValue value, bool altMode, int timeKey,
                          int delayKey, int slot, int* outTime, int* outDelay) {
  // Only the time can be replaced by an animation record; the delay follows its field alone.
  int time = BG_AnimTime(value, altMode, timeKey, slot);
  int delay = BG_GetWeaponIntField(value, altMode, delayKey);
  // Scaling comes after all overrides, so it also shortens a time taken from a record. A time of
  // 500 becomes 325, and a delay of 150 becomes 97 because the fraction is cut.
  if (BG_HasPerk(perks, PERK_FASTERMELEE)) {
    time = TruncateToInt(static_cast<float>(time) * FASTER_MELEE_SCALE);
    delay = TruncateToInt(static_cast<float>(delay) * FASTER_MELEE_SCALE);
  }
  *outTime = time;
  *outDelay = delay;
}

void BG_GetWeaponMeleeTimes(const uint32_t* perks, WeaponValue value, bool altMode, bool akimbo,
                            int* outTime, int* outDelay) {
  BG_MeleeTimes(perks, value, altMode,
                akimbo ? BG_WEAPON_KEY(akimboMeleeAnimTime) : BG_WEAPON_KEY(meleeAnimTime),
                akimbo ? BG_WEAPON_KEY(akimboMeleeDelay) : BG_WEAPON_KEY(meleeDelay), 9, outTime,
                outDelay);
}

// The slot selects only which animation record may replace the time. The fields, and so the delay,
// are the same for each slot.
void BG_GetWeaponMeleeVariantTimes(const uint32_t* perks, WeaponValue value, bool altMode,
                                   bool akimbo, int slot, int* outTime, int* outDelay) {
  BG_MeleeTimes(perks, value, altMode,
                akimbo ? BG_WEAPON_KEY(akimboMeleeVariantTime) : BG_WEAPON_KEY(meleeVariantTime),
                akimbo ? BG_WEAPON_KEY(akimboMeleeVariantDelay) : BG_WEAPON_KEY(meleeVariantDelay),
                slot, outTime, outDelay);
}

void BG_GetWeaponFireAnimTimes(WeaponValue value, bool altMode, bool akimbo, int slot, int* outTime,
                               int* outDelay) {
  // Changes only where the animation record is looked for; the time still starts from the same
  // field.
  if (slot == 6 && BG_GetWeaponClass(value, altMode) == WEAPCLASS_BALL) slot = 3;
  *outTime =
      BG_AnimTime(value, altMode,
                  akimbo ? BG_WEAPON_KEY(akimboLastShotTime) : BG_WEAPON_KEY(lastShotTime), slot);
  *outDelay = BG_GetWeaponIntField(
      value, altMode, akimbo ? BG_WEAPON_KEY(akimboFireDelay) : BG_WEAPON_KEY(fireDelay));
}

int BG_GetWeaponInspectTime(WeaponValue value, bool altMode) {
  return BG_GetWeaponIntField(value, altMode, BG_WEAPON_KEY(inspectTime));
}

uint32_t BG_GetWeaponInventoryType(WeaponValue value, bool altMode) {
  return static_cast<uint32_t>(BG_GetWeaponIntField(value, altMode, BG_WEAPON_KEY(inventoryType)));
}

uint32_t BG_GetWeaponFireType(WeaponValue value, bool altMode) {
  return static_cast<uint32_t>(BG_GetWeaponIntField(value, altMode, BG_WEAPON_KEY(fireType)));
}

int BG_GetWeaponDamage(WeaponValue value, bool altMode) {
  return BG_GetWeaponIntField(value, altMode, BG_WEAPON_KEY(damage));
}

int BG_GetWeaponPlayerAnimType(WeaponValue value, bool altMode) {
  // The field is one byte wide, hence the byte getter and its limit of 255.
  return BG_GetWeaponByteField(value, altMode, BG_WEAPON_KEY(playerAnimType));
}

bool BG_WeaponHasAds(WeaponValue value, bool altMode) {
  return BG_GetWeaponBoolField(value, altMode, BG_WEAPON_KEY(hasAds));
}

bool BG_WeaponHasThermalScope(WeaponValue value, bool altMode) {
  return BG_GetWeaponBoolField(value, altMode, BG_WEAPON_KEY(thermalScope));
}

bool BG_IsWeaponSilenced(WeaponValue value, bool altMode) {
  return BG_GetWeaponBoolField(value, altMode, BG_WEAPON_KEY(silenced));
}

bool BG_WeaponHasMotionTracker(WeaponValue value, bool alternate) {
  return BG_GetWeaponBoolField(value, alternate, WEAPON_KEY_MOTION_TRACKER);
}

bool BG_WeaponUsesDamageFlag2(WeaponValue value, bool altMode) {
  return BG_GetWeaponBoolField(value, altMode, BG_WEAPON_KEY(bulletDamageFlag));
}

bool BG_WeaponHasScopeOverlay(WeaponValue value, bool altMode) {
  // Either field is enough: the flag itself or a non-zero setting.
  return BG_GetWeaponBoolField(value, altMode, BG_WEAPON_KEY(scopeOverlay)) ||
         BG_GetWeaponIntField(value, altMode, BG_WEAPON_KEY(scopeOverlaySetting)) != 0;
}

SndAliasList* BG_GetWeaponSoundAlias(WeaponValue value, bool altMode, int slot) {
  if (slot < 0 || slot >= WEAPON_SOUND_SLOTS) return nullptr;
  // The slots lie inside the definition as an array of pointers, so each has its own offset and
  // can be overridden separately. With 8-byte pointers, slot 3 is 24 bytes past the start.
  return BG_GetWeaponSoundField(value, altMode,
                                BG_WEAPON_KEY(sounds) + slot * static_cast<int>(sizeof(void*)));
}

XModel* BG_GetWeaponKnifeModel(WeaponValue value, bool altMode) {
  return BG_GetWeaponModelField(value, altMode, BG_WEAPON_KEY(knifeModel));
}

XModel* BG_GetWeaponGunModel(WeaponValue value, bool altMode, int index) {
  // All gun models share one key because the field is a pointer to an array; records tell the
  // models apart by element index.
  return BG_GetWeaponModelArrayField(value, altMode, BG_WEAPON_KEY(gunModels), index);
}

XModel* BG_GetWeaponWorldModel(WeaponValue value, bool altMode, int index, bool inLobby) {
  // Only the first world model has a lobby replacement; other indexes go straight to the normal
  // array.
  if (inLobby && index == 0) {
    char name[BG_STRING_OVERRIDE_SIZE];
    const char* lobby = BG_GetWeaponStringField(value, altMode, name, sizeof(name),
                                                BG_WEAPON_KEY(lobbyWorldModelName));
    // An unset, empty or unknown name falls through to the normal world model. The registration
    // happens inside this block because the name may point into the local buffer.
    if (lobby && *lobby && DB_XAssetExists(ASSET_TYPE_XMODEL, lobby)) return BG_RegisterModel(lobby);
  }
  return BG_GetWeaponModelArrayField(value, altMode, BG_WEAPON_KEY(worldModels), index);
}

float BG_GetWeaponMeleeWidth(WeaponValue value, bool altMode) {
  const WeaponDef* def = BG_GetWeaponDefForMode(value, altMode);
  // The melee width, height and range are read straight from the definition, so attachments'
  // numeric records have no effect on them.
  return def->hasMeleeValues ? def->meleeWidth : DEFAULT_MELEE_EXTENT;
}

float BG_GetWeaponMeleeHeight(WeaponValue value, bool altMode) {
  const WeaponDef* def = BG_GetWeaponDefForMode(value, altMode);
  return def->hasMeleeValues ? def->meleeHeight : DEFAULT_MELEE_EXTENT;
}

int BG_GetWeaponMeleeDamage(WeaponValue value, bool altMode) {
  return BG_GetWeaponIntField(value, altMode, BG_WEAPON_KEY(meleeDamage));
}

const char* BG_GetWeaponMeleeImpactRumble(WeaponValue value, bool altMode, char* out, int outSize) {
  const char* name = BG_GetWeaponStringField(value, altMode, out, outSize, BG_WEAPON_KEY(meleeImpactRumble));
  // Callers get a string in every case. It may be their own buffer, the definition's text or the
  // empty literal.
  return name ? name : "";
}

float BG_GetWeaponAdsSpread(const PlayerState*, WeaponValue value, bool altMode) {
  return BG_GetWeaponFloatField(value, altMode, BG_WEAPON_KEY(adsSpread));
}

void BG_GetProjectileSpeeds(WeaponValue value, bool altMode, int* speed, int* upSpeed) {
  *speed = BG_GetWeaponIntField(value, altMode, BG_WEAPON_KEY(projectileSpeed));
  *upSpeed = BG_GetWeaponIntField(value, altMode, BG_WEAPON_KEY(projectileSpeedUp));
}

int BG_GetProjectileHorizontalBoost(WeaponValue value, bool altMode) {
  return BG_GetWeaponIntField(value, altMode, BG_WEAPON_KEY(projectileSpeedForward));
}

int BG_GetGrenadeFuseTime(WeaponValue value, bool altMode, bool nonPlayer) {
  // A non-player gets the second fuse time, a player the first.
  return BG_GetWeaponFuseTime(value, altMode, nonPlayer);
}

float BG_GetWeaponMeleeRange(const uint32_t* perks, WeaponValue value, bool altMode) {
  // Tested before the definition is read, so the perk wins over a weapon's own melee range.
  if (BG_HasPerk(perks, PERK_EXTENDEDMELEE)) return EXTENDED_MELEE_RANGE;
  const WeaponDef* def = BG_GetWeaponDefForMode(value, altMode);
  return def->hasMeleeValues ? def->meleeRange : DEFAULT_MELEE_RANGE;
}
