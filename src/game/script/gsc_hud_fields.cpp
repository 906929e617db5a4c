// The fields of the "hudelem" class: plain numbers through the generic reader and writer, the
// enumerated names into their bits of the alignment words, colours as bytes, flags as 0 or 1.
#include <cmath>
#include <cstring>
#include <iterator>

#include "core/text/q_string.h"
#include "game/g_configstring.h"
#include "game/g_init.h"
#include "game/g_scr_fields.h"
#include "game/script/gsc_hud_elem.h"
#include "script/scr_class.h"
#include "script/scr_vm.h"

namespace {

constexpr float HUDELEM_FONTSCALE_MAX = 6.4f;

// A field row with the place of an enumerated field's (or a flag's) bits in its word.
struct HudElemFieldDef {
  ScriptFieldRow<GameHudElem> row;
  // The mask is held unshifted: the bits in the word are mask << shift. Rows that are neither
  // names nor flags leave both at 0.
  uint32_t mask;
  uint32_t shift;
};

// The place of a name is the value stored in the element, so reordering a list changes what stored
// values mean: "objective" is 3 and "timer" is 10.
const char* const kFontNames[] = {"default", "bigfixed", "smallfixed", "objective", "big",      "small",
                                  "hudbig",  "hudsmall", "buttonprompt", "subtitle", "timer"};
const char* const kAlignXNames[] = {"left", "center", "right"};
const char* const kAlignYNames[] = {"top", "middle", "bottom"};
// Twelve names, values 0 to 11, fit the four bits that the table gives this field; a list of more
// than 16 would spill into neighbouring bits.
const char* const kHorzAlignNames[] = {"subleft",         "left",           "center",           "right",
                                       "fullscreen",      "noscale",        "alignto640",       "center_safearea",
                                       "left_adjustable", "center_adjustable", "right_adjustable", "onlyscale"};
const char* const kVertAlignNames[] = {"subtop",         "top",               "middle",            "bottom",
                                       "fullscreen",     "noscale",           "alignto480",        "center_safearea",
                                       "top_adjustable", "middle_adjustable", "bottom_adjustable", "onlyscale"};

struct EnumNames {
  const char* const* names;
  int count;
};

// The count is deduced from the array itself, so a name added to a list is searched without
// another change.
template <size_t N>
constexpr EnumNames Names(const char* const (&names)[N]) {
  return {names, static_cast<int>(N)};
}

// Reaches the field by its byte offset in the whole GameHudElem. It is meant for rows whose field
// is a 32-bit word, as the enumerated ones are.
uint32_t& Word(GameHudElem* hud, const HudElemFieldDef& def) {
  return *reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(hud) + def.row.offset);
}

// Declared ahead because the accessors below read the table while the table holds pointers to
// those accessors.
extern const HudElemFieldDef g_hudElemFields[HUDELEM_FIELD_COUNT];

EnumNames RowNames(int row);

void SetEnum(GameHudElem* hud, int row) {
  const EnumNames e = RowNames(row);
  HudElem_SetEnumField(hud, row, e.names, e.count);
}

void GetEnum(GameHudElem* hud, int row) {
  const HudElemFieldDef& def = g_hudElemFields[row];
  const EnumNames e = RowNames(row);
  // The reverse of the write: alignOrg 0x6 read for alignx is (0x6 >> 2) & 0x3 = 1, "center"; for
  // aligny it is 0x6 & 0x3 = 2, "bottom".
  const uint32_t index = (Word(hud, def) >> def.shift) & def.mask;
  // Bits can hold more values than there are names, such as 3 for alignx; then nothing is pushed.
  if (index < static_cast<uint32_t>(e.count)) Scr_AddString(e.names[index]);
}

void SetFontScale(GameHudElem* hud, int) {
  const float scale = Scr_GetFloat(0);
  // Written as a negated range so that NaN, which fails both comparisons, is refused along with 0,
  // negative scales and those above the maximum.
  if (!(scale > 0.0f && scale <= HUDELEM_FONTSCALE_MAX)) {
    Scr_Error();
    return;
  }
  hud->elem.fontScale = scale;
}

uint8_t ColourByte(float c) { return static_cast<uint8_t>(std::floor(std::fmin(std::fmax(c, 0.0f), 1.0f) * 255.0f + 0.5f)); }

// The red, green and blue bytes of a colour word from a vector, its alpha kept; and back.
void SetRgb(int32_t* word) {
  float v[3];
  Scr_GetVector(0, v);
  uint8_t bytes[4];
  std::memcpy(bytes, word, 4);
  // Only bytes 0 to 2 change. Byte 3 is the alpha, which has a script field of its own in the same
  // word.
  for (int i = 0; i < 3; i++) bytes[i] = ColourByte(v[i]);
  std::memcpy(word, bytes, 4);
}
void GetRgb(const int32_t* word) {
  uint8_t bytes[4];
  std::memcpy(bytes, word, 4);
  // Scripts read back the rounded byte, not the number they wrote: 0.5 is stored as 128 and
  // returns as about 0.502.
  const float v[3] = {bytes[0] / 255.0f, bytes[1] / 255.0f, bytes[2] / 255.0f};
  Scr_AddVector(v);
}
void SetAlphaByte(int32_t* word) {
  const float a = Scr_GetFloat(0);
  uint8_t bytes[4];
  std::memcpy(bytes, word, 4);
  // Touches the alpha byte alone, so scripts may set colour and alpha in either order.
  bytes[3] = ColourByte(a);
  std::memcpy(word, bytes, 4);
}
void GetAlphaByte(const int32_t* word) {
  uint8_t bytes[4];
  std::memcpy(bytes, word, 4);
  Scr_AddFloat(bytes[3] / 255.0f);
}

void SetColor(GameHudElem* hud, int) { SetRgb(&hud->elem.color); }
void GetColor(GameHudElem* hud, int) { GetRgb(&hud->elem.color); }
void SetAlpha(GameHudElem* hud, int) { SetAlphaByte(&hud->elem.color); }
void GetAlpha(GameHudElem* hud, int) { GetAlphaByte(&hud->elem.color); }
void SetGlowColor(GameHudElem* hud, int) { SetRgb(&hud->elem.glowColor); }
void GetGlowColor(GameHudElem* hud, int) { GetRgb(&hud->elem.glowColor); }
void SetGlowAlpha(GameHudElem* hud, int) { SetAlphaByte(&hud->elem.glowColor); }
void GetGlowAlpha(GameHudElem* hud, int) { GetAlphaByte(&hud->elem.glowColor); }

void SetLabel(GameHudElem* hud, int) {
  const char* text = Scr_GetIString(0);
  // The element keeps the index of the localized string, not its text; that is why the table pairs
  // this writer with WriteOnly for reads.
  hud->elem.label = G_LocalizedStringIndex(text);
}
// Stands in the reader's place of a row, so that reading the field is a script error.
void WriteOnly(GameHudElem*, int) { Scr_Error(); }
// Accepts the access without effect: a write is dropped and a read pushes no value.
void Ignored(GameHudElem*, int) {}

void SetFlag(GameHudElem* hud, int row) {
  const int32_t on = Scr_GetInt(0);
  const int32_t bit = static_cast<int32_t>(g_hudElemFields[row].mask);
  // Any value but 0 switches the flag on. Only this row's bit changes, as the other flag rows
  // share the word.
  hud->elem.flags = on ? (hud->elem.flags | bit) : (hud->elem.flags & ~bit);
}
void GetFlag(GameHudElem* hud, int row) {
  Scr_AddInt((hud->elem.flags & static_cast<int32_t>(g_hudElemFields[row].mask)) ? 1 : 0);
}

#define HUD_OFFSET(member) offsetof(GameHudElem, member)

// The place of a row is its number: registration hands it out, the accessors receive it, and the
// row constants below repeat it, so a row put in the middle shifts them all. Rows with null
// accessors use the generic reader and writer with the offset and type given. The Ignored rows
// have no field behind them, and their offset 0 is only a filler.
const HudElemFieldDef g_hudElemFields[HUDELEM_FIELD_COUNT] = {
    {{&scr_const.x, 1328, HUD_OFFSET(elem.position[0]), F_FLOAT, nullptr, nullptr}, 0, 0},
    {{&scr_const.y, 1336, HUD_OFFSET(elem.position[1]), F_FLOAT, nullptr, nullptr}, 0, 0},
    {{&scr_const.z, 1339, HUD_OFFSET(elem.position[2]), F_FLOAT, nullptr, nullptr}, 0, 0},
    {{&scr_const.fontscale, 393, HUD_OFFSET(elem.fontScale), F_FLOAT, SetFontScale, nullptr}, 0, 0},
    {{&scr_const.font, 392, HUD_OFFSET(elem.font), F_INT, SetEnum, GetEnum}, 0xFFFFFFFFu, 0},
    {{&scr_const.alignx, 44, HUD_OFFSET(elem.alignOrg), F_INT, SetEnum, GetEnum}, 0x3, 2},
    {{&scr_const.aligny, 45, HUD_OFFSET(elem.alignOrg), F_INT, SetEnum, GetEnum}, 0x3, 0},
    {{&scr_const.horzalign, 499, HUD_OFFSET(elem.alignScreen), F_INT, SetEnum, GetEnum}, 0xF, 4},
    {{&scr_const.vertalign, 1281, HUD_OFFSET(elem.alignScreen), F_INT, SetEnum, GetEnum}, 0xF, 0},
    {{&scr_const.color, 196, HUD_OFFSET(elem.color), F_INT, SetColor, GetColor}, 0, 0},
    {{&scr_const.alpha, 55, HUD_OFFSET(elem.color), F_INT, SetAlpha, GetAlpha}, 0, 0},
    {{&scr_const.label, 577, HUD_OFFSET(elem.label), F_INT, SetLabel, WriteOnly}, 0, 0},
    {{&scr_const.sort, 980, HUD_OFFSET(elem.sort), F_FLOAT, nullptr, nullptr}, 0, 0},
    {{&scr_const.foreground, 408, HUD_OFFSET(elem.flags), F_INT, SetFlag, GetFlag}, HE_FLAG_FOREGROUND, 0},
    {{&scr_const.lowresbackground, 611, 0, F_INT, Ignored, Ignored}, 0, 0},
    {{&scr_const.hidewhendead, 491, HUD_OFFSET(elem.flags), F_INT, SetFlag, GetFlag}, HE_FLAG_HIDE_WHEN_DEAD, 0},
    {{&scr_const.hidewheninmenu, 493, HUD_OFFSET(elem.flags), F_INT, SetFlag, GetFlag}, HE_FLAG_HIDE_WHEN_IN_MENU, 0},
    {{&scr_const.glowcolor, 445, HUD_OFFSET(elem.glowColor), F_INT, SetGlowColor, GetGlowColor}, 0, 0},
    {{&scr_const.glowalpha, 444, HUD_OFFSET(elem.glowColor), F_INT, SetGlowAlpha, GetGlowAlpha}, 0, 0},
    {{&scr_const.archived, 72, HUD_OFFSET(archived), F_INT, nullptr, nullptr}, 0, 0},
    {{&scr_const.showinkillcam, 963, HUD_OFFSET(showInKillcam), F_INT, nullptr, nullptr}, 0, 0},
    {{&scr_const.hidein3rdperson, 490, 0, F_INT, Ignored, Ignored}, 0, 0},
    {{&scr_const.positioninworld, 810, HUD_OFFSET(elem.flags), F_INT, SetFlag, GetFlag}, HE_FLAG_POSITION_IN_WORLD, 0},
    {{&scr_const.enablehudlighting, 315, HUD_OFFSET(elem.flags), F_INT, SetFlag, GetFlag}, HE_FLAG_HUD_LIGHTING, 0},
};

#undef HUD_OFFSET

// These must match the places in the table above, counted from 0: the font row is the fifth and so
// 4. A mismatch would pair a field with another field's names.
constexpr int kFontRow = 4, kAlignXRow = 5, kAlignYRow = 6, kHorzAlignRow = 7, kVertAlignRow = 8;

EnumNames RowNames(int row) {
  switch (row) {
    case kFontRow:
      return Names(kFontNames);
    case kAlignXRow:
      return Names(kAlignXNames);
    case kAlignYRow:
      return Names(kAlignYNames);
    case kHorzAlignRow:
      return Names(kHorzAlignNames);
    case kVertAlignRow:
      return Names(kVertAlignNames);
    default:
      // Without names a write finds no match and ends in the script error, and a read pushes
      // nothing.
      return {nullptr, 0};
  }
}

GameHudElem* FieldElem(uint32_t index, int row) {
  if (row < 0 || row >= HUDELEM_FIELD_COUNT) return nullptr;
  // An index above the int range turns negative in the cast, and HudElem_Get answers null for it
  // as for any index outside the array.
  return HudElem_Get(static_cast<int>(index));
}

}  // namespace

// The row supplies the word and its bits while the caller supplies the names. A null text leaves
// the field unchanged.
void HudElem_SetEnumField(GameHudElem* hud, int row, const char* const* names, int count) {
  const char* text = Scr_GetString(0);
  if (!text) return;
  for (int i = 0; i < count; i++) {
    if (I_stricmp(text, names[i]) != 0) continue;
    const HudElemFieldDef& def = g_hudElemFields[row];
    uint32_t& word = Word(hud, def);
    // Clears the row's bits, then sets the new value: "right" is 2, so for alignx a word of 0x5
    // becomes (0x5 & ~0xC) | 0x8 = 0x9, with the aligny bits kept.
    word = (word & ~(def.mask << def.shift)) | (static_cast<uint32_t>(i) << def.shift);
    return;
  }
  Scr_Error();
}

void G_RegisterHudElemFields() {
  for (int i = 0; i < HUDELEM_FIELD_COUNT; i++) {
    const ScriptFieldRow<GameHudElem>& row = g_hudElemFields[i].row;
    // The name is read through its pointer here and not when the table is built, so scr_const must
    // be filled before this runs.
    Scr_RegisterClassField(CLASS_NUM_HUDELEM, *row.name, row.canonicalId, i);
  }
}

void HudElem_GetField(uint32_t index, int row) {
  // For a row or index out of range nothing is pushed and no error is raised here.
  if (GameHudElem* hud = FieldElem(index, row)) G_GetRowField(g_hudElemFields[row].row, hud, row);
}

void HudElem_SetField(uint32_t index, int row) {
  // The row number goes along with the row because the shared setters, such as SetEnum and
  // SetFlag, use it to find their names or mask.
  if (GameHudElem* hud = FieldElem(index, row)) G_SetRowField(g_hudElemFields[row].row, hud, row);
}
