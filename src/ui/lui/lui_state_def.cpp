// State definitions: the keys a script writes in an animation state's table, read into the
// state's property block, directly or through the element's own properties table.

#include <cstdio>
#include <cstring>
#include <initializer_list>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "ui/lui/lui_animation.h"
#include "ui/lui/lui_element.h"
#include "ui/lui/lui_library.h"
#include "ui/lui/lui_vm.h"

namespace {

// Where one pass finds a key's value: the definition itself, or properties[tostring(from[key])].
struct LUIStateSource {
  // Both indices must be absolute, because values are pushed between the lookups of a pass and a
  // relative index would then point elsewhere.
  int table;       // the definition, or fromProperties
  int properties;  // 0 for the direct pass
};

// Pushes the value for key; *listed tells whether the pass has the key at all (the direct pass:
// the value is not nil; the indirect pass: fromProperties names it, whatever properties holds).
void PushValue(lua_State* L, const LUIStateSource& src, const char* key, bool* listed) {
  // On every path exactly one value is left on the stack for the caller to pop, even when the key
  // is not listed.
  lua_getfield(L, src.table, key);
  if (!src.properties) {
    *listed = !lua_isnil(L, -1);
    return;
  }
  *listed = !lua_isnil(L, -1);
  if (!*listed) return;
  char text[32];
  const char* name = nullptr;
  // The type is tested instead of calling lua_tostring at once, because lua_tostring turns a
  // number on the stack into a string with Lua's own formatting, not the one used below.
  if (lua_type(L, -1) == LUA_TSTRING) {
    name = lua_tostring(L, -1);
  } else if (lua_type(L, -1) == LUA_TNUMBER) {
    // Rounded to float, then printed with up to eight significant digits: 5 becomes "5" and 0.1
    // becomes "0.1". The properties table must hold the value under exactly that text.
    snprintf(text, sizeof(text), "%0.8g", static_cast<double>(static_cast<float>(lua_tonumber(L, -1))));
    name = text;
  }
  // A name that is neither string nor number yields nil, yet the key still counts as listed.
  if (!name) {
    lua_pop(L, 1);
    lua_pushnil(L);
    return;
  }
  lua_getfield(L, src.properties, name);
  // The name is removed only after the lookup, since the pointer from lua_tostring holds only
  // while its string stays on the stack.
  lua_remove(L, -2);
}

// With five values on the stack, -1 becomes 5. Positive indices and pseudo-indices such as the
// registry do not depend on the top and pass through unchanged.
int Absolute(lua_State* L, int index) { return index < 0 && index > LUA_REGISTRYINDEX ? lua_gettop(L) + index + 1 : index; }

float ToNumber(lua_State* L, int index) { return static_cast<float>(lua_tonumber(L, index)); }

int32_t ToInteger(lua_State* L, int index) { return LUI_ToIntArg(L, index); }

// A value-only property: set with its bit when the value is not nil.
template <typename Fn>
void ReadIfPresent(lua_State* L, const LUIStateSource& src, const char* key, Fn store) {
  // The listed result is ignored here: a key that fromProperties names but properties lacks leaves
  // the field and its bit as they were. ReadEdge treats the same case as present with value 0.
  bool listed = false;
  PushValue(L, src, key, &listed);
  // The callback gets an absolute index, so it may push values of its own, but it must pop them
  // again or the pop below takes the wrong one.
  if (!lua_isnil(L, -1)) store(lua_gettop(L));
  lua_pop(L, 1);
}

struct LUIEdgeRead {
  float value;
  bool present;
};

// An offset or size: present when listed; the value is its number (0 for nil).
LUIEdgeRead ReadEdge(lua_State* L, const LUIStateSource& src, const char* key) {
  LUIEdgeRead r = {};
  PushValue(L, src, key, &r.present);
  r.value = ToNumber(L, -1);
  lua_pop(L, 1);
  return r;
}

bool ReadTruth(lua_State* L, const LUIStateSource& src, const char* key, bool* listed) {
  PushValue(L, src, key, listed);
  const bool truth = lua_toboolean(L, -1) != 0;
  lua_pop(L, 1);
  return truth;
}

// Describes one axis by its keys, messages and pointers to members, so that ReadAxis serves both
// directions with one set of rules. The two tables below are filled by position and must follow
// the order of these fields.
struct LUIAxis {
  const char* lowKey;
  const char* highKey;
  const char* sizeKey;
  const char* lowAnchorKey;
  const char* highAnchorKey;
  const char* bothAnchorsMessage;
  const char* bothEdgesMessage;
  float LUIAnimationState::*low;
  float LUIAnimationState::*high;
  uint8_t LUIAnimationState::*lowAnchor;
  uint8_t LUIAnimationState::*highAnchor;
  uint64_t bit;
};

constexpr LUIAxis kHorizontal = {"left",
                                 "right",
                                 "width",
                                 "leftAnchor",
                                 "rightAnchor",
                                 "'width' has no meaning if 'leftAnchor' and 'rightAnchor' are both true",
                                 "'width' has no meaning if 'left' and 'right' are both specified",
                                 &LUIAnimationState::left,
                                 &LUIAnimationState::right,
                                 &LUIAnimationState::leftAnchor,
                                 &LUIAnimationState::rightAnchor,
                                 LUI_FLAG_LEFT_RIGHT};
constexpr LUIAxis kVertical = {"top",
                               "bottom",
                               "height",
                               "topAnchor",
                               "bottomAnchor",
                               "'height' has no meaning if 'topAnchor' and 'bottomAnchor' are both true",
                               "'height' has no meaning if 'top' and 'bottom' are both specified",
                               &LUIAnimationState::top,
                               &LUIAnimationState::bottom,
                               &LUIAnimationState::topAnchor,
                               &LUIAnimationState::bottomAnchor,
                               LUI_FLAG_TOP_BOTTOM};

// Offsets, size and anchors of one axis, then the size rule; the direct pass writes all four
// fields, the indirect one only what fromProperties lists.
void ReadAxis(LUIAnimationState* state, lua_State* L, const LUIStateSource& src, const LUIAxis& axis) {
  // A pass has no properties table exactly when it is the direct one, because a real stack index
  // is not 0.
  const bool direct = src.properties == 0;
  const LUIEdgeRead low = ReadEdge(L, src, axis.lowKey);
  const LUIEdgeRead high = ReadEdge(L, src, axis.highKey);
  const LUIEdgeRead size = ReadEdge(L, src, axis.sizeKey);
  bool lowAnchorListed = false, highAnchorListed = false;
  const bool lowAnchor = ReadTruth(L, src, axis.lowAnchorKey, &lowAnchorListed);
  const bool highAnchor = ReadTruth(L, src, axis.highAnchorKey, &highAnchorListed);
  // Fields are stored before the size rule because that rule works from the state, not from the
  // values just read. In the indirect pass it therefore also sees anchors left there by the direct
  // pass.
  if (direct || low.present) state->*axis.low = low.value;
  if (direct || high.present) state->*axis.high = high.value;
  if (direct || lowAnchorListed) state->*axis.lowAnchor = lowAnchor ? 1 : 0;
  if (direct || highAnchorListed) state->*axis.highAnchor = highAnchor ? 1 : 0;
  // The direct pass stores zeros for missing keys without this bit; the bit says that at least one
  // of the five keys was listed.
  if (low.present || high.present || size.present || lowAnchorListed || highAnchorListed) state->flags |= axis.bit;
  if (!size.present) return;
  // The anchor test comes first, so a size with both anchors set is refused even if only one edge
  // is given. luaL_error does not return, so nothing below runs after either message.
  if (state->*axis.lowAnchor && state->*axis.highAnchor) {
    luaL_error(L, "%s", axis.bothAnchorsMessage);
  } else if (low.present) {
    if (high.present) luaL_error(L, "%s", axis.bothEdgesMessage);
    // The given edge stays and the other is derived: left 10 with width 100 gives right 110. In
    // the branch below, right -10 with width 100 gives left -110.
    state->*axis.high = state->*axis.low + size.value;
  } else if (high.present) {
    state->*axis.low = state->*axis.high - size.value;
  } else if (state->*axis.lowAnchor) {
    // With no edge listed, the anchored side decides: width 100 gives right 100 for the low
    // anchor, or left -100 for the high one.
    state->*axis.high = size.value;
  } else if (state->*axis.highAnchor) {
    state->*axis.low = -size.value;
  } else {
    // With neither edge nor anchor the size is centred on zero: width 100 gives -50 and 50.
    state->*axis.low = -size.value / 2.0f;
    state->*axis.high = size.value / 2.0f;
  }
}

void ReadNumber(LUIAnimationState* state, lua_State* L, const LUIStateSource& src, const char* key,
                float LUIAnimationState::*field, uint64_t bit) {
  ReadIfPresent(L, src, key, [&](int index) {
    state->*field = ToNumber(L, index);
    state->flags |= bit;
  });
}

void ReadInteger(LUIAnimationState* state, lua_State* L, const LUIStateSource& src, const char* key,
                 int32_t LUIAnimationState::*field, uint64_t bit) {
  ReadIfPresent(L, src, key, [&](int index) {
    state->*field = ToInteger(L, index);
    state->flags |= bit;
  });
}

// r, g and b of a colour table, each present one with its own bit.
void ReadColourTable(LUIAnimationState* state, lua_State* L, int index) {
  if (!lua_istable(L, index)) LUI_RaiseEmptyError(L);
  // The index is made absolute because callers pass -1 and each channel read pushes values. The
  // source is a direct one even during the indirect pass, as the table's r, g and b hold the
  // values themselves.
  const LUIStateSource src = {Absolute(L, index), 0};
  ReadNumber(state, L, src, "r", &LUIAnimationState::red, LUI_FLAG_RED);
  ReadNumber(state, L, src, "g", &LUIAnimationState::green, LUI_FLAG_GREEN);
  ReadNumber(state, L, src, "b", &LUIAnimationState::blue, LUI_FLAG_BLUE);
}

void StoreSpacingFloat(LUIAnimationState* state, float value) {
  // The slot is an integer that also carries the border thickness, so the float's bits are copied
  // in rather than converted: 1.0 is stored as 0x3F800000.
  memcpy(&state->spacing, &value, sizeof(value));
  state->flags |= LUI_FLAG_SPACING;
}

void StoreMaterial(LUIAnimationState* state, lua_State* L, int index) {
  // Only a light userdata that is not null is accepted. A full userdata is refused, since its
  // address would be that of Lua's own memory block.
  if (lua_type(L, index) != LUA_TLIGHTUSERDATA || !lua_touserdata(L, index)) LUI_RaiseEmptyError(L);
  state->material = static_cast<const Material*>(lua_touserdata(L, index));
  state->flags |= LUI_FLAG_MATERIAL;
}

// The passes share one order: of two keys that fill one field the later wins.
void ReadPass(LUIAnimationState* state, lua_State* L, const LUIStateSource& src) {
  const bool direct = src.properties == 0;
  ReadAxis(state, L, src, kHorizontal);
  ReadAxis(state, L, src, kVertical);
  bool listed = false;
  const bool hide = ReadTruth(L, src, "hideInKillcam", &listed);
  // This field has no flag bit. The direct pass resets it when the key is missing; the indirect
  // pass changes it only when the key is listed.
  if (direct || listed) state->hideInKillcam = hide ? 1 : 0;
  PushValue(L, src, "ui3DWindow", &listed);
  // A missing key in the direct pass clears the window without setting the bit, while a key not
  // listed in the indirect pass leaves the earlier window alone.
  if (direct && lua_isnil(L, -1)) {
    state->ui3DWindow = 0;
  } else if (listed) {
    state->ui3DWindow = ToInteger(L, -1);
    state->flags |= LUI_FLAG_UI3D;
  }
  lua_pop(L, 1);
  ReadNumber(state, L, src, "perspective", &LUIAnimationState::perspective, LUI_FLAG_PERSPECTIVE);
  ReadNumber(state, L, src, "z", &LUIAnimationState::z, LUI_FLAG_Z);
  ReadNumber(state, L, src, "xRot", &LUIAnimationState::xRot, LUI_FLAG_X_ROT);
  ReadNumber(state, L, src, "yRot", &LUIAnimationState::yRot, LUI_FLAG_Y_ROT);
  ReadNumber(state, L, src, "zRot", &LUIAnimationState::zRot, LUI_FLAG_Z_ROT);
  ReadNumber(state, L, src, "scale", &LUIAnimationState::scale, LUI_FLAG_SCALE);
  ReadNumber(state, L, src, "skewAngleX", &LUIAnimationState::skewAngleX, LUI_FLAG_SKEW);
  // Both skew angles share one bit, so setting either one marks the pair.
  ReadNumber(state, L, src, "skewAngleY", &LUIAnimationState::skewAngleY, LUI_FLAG_SKEW);
  ReadNumber(state, L, src, "depth", &LUIAnimationState::depth, LUI_FLAG_DEPTH);
  ReadIfPresent(L, src, "shaderVector0", [&](int index) {
    // LUI_ReadVector4 takes its table from the top of the stack, not from an index.
    lua_pushvalue(L, index);
    LUI_ReadVector4(state->shaderVector0, L);
    lua_pop(L, 1);
    state->flags |= LUI_FLAG_SHADER_VECTOR;
  });
  // A colour table, else the three channels one by one.
  bool colourListed = false;
  PushValue(L, src, "color", &colourListed);
  // A listed colour shuts out the single channels. In the indirect pass this holds even if the
  // property is nil, and then no channel changes at all.
  if (direct ? !lua_isnil(L, -1) : colourListed) {
    if (!lua_isnil(L, -1)) ReadColourTable(state, L, -1);
    lua_pop(L, 1);
  } else {
    lua_pop(L, 1);
    ReadNumber(state, L, src, "red", &LUIAnimationState::red, LUI_FLAG_RED);
    ReadNumber(state, L, src, "green", &LUIAnimationState::green, LUI_FLAG_GREEN);
    ReadNumber(state, L, src, "blue", &LUIAnimationState::blue, LUI_FLAG_BLUE);
  }
  ReadNumber(state, L, src, "alpha", &LUIAnimationState::alpha, LUI_FLAG_ALPHA);
  // Fills the same field as "alpha", so this key wins when both are given.
  ReadNumber(state, L, src, "alphaMultiplier", &LUIAnimationState::alpha, LUI_FLAG_ALPHA);
  for (const char* key : {"spacing", "worldBlur"}) {
    // Both keys write the whole slot, so worldBlur replaces spacing when both are given.
    ReadIfPresent(L, src, key, [&](int index) { StoreSpacingFloat(state, ToNumber(L, index)); });
  }
  ReadIfPresent(L, src, "material", [&](int index) { StoreMaterial(state, L, index); });
  if (direct) ReadNumber(state, L, src, "lineSpacingRatio", &LUIAnimationState::lineSpacingRatio, LUI_FLAG_LINE_SPACING);
  ReadIfPresent(L, src, "font", [&](int index) {
    if (direct) {
      state->font = static_cast<const FontHandle*>(lua_touserdata(L, index));
    } else {
      // Through the properties: a font object, whose handle is its Font field.
      if (!lua_istable(L, index)) LUI_RaiseEmptyError(L);
      lua_getfield(L, index, "Font");
      state->font = static_cast<const FontHandle*>(lua_touserdata(L, -1));
      lua_pop(L, 1);
    }
    state->flags |= LUI_FLAG_FONT;
  });
  if (direct) {
    ReadIfPresent(L, src, "alignment", [&](int index) {
      // One number covers both directions: 2 sets the horizontal alignment to 2, and 5 sets the
      // vertical one to 2. The separate keys are read afterwards and override it.
      const int32_t alignment = ToInteger(L, index);
      if (alignment <= 3) {
        state->horizontalAlignment = alignment;
        state->flags |= LUI_FLAG_H_ALIGNMENT;
      } else {
        state->verticalAlignment = alignment - 3;
        state->flags |= LUI_FLAG_V_ALIGNMENT;
      }
    });
  }
  ReadInteger(state, L, src, "horizontalAlignment", &LUIAnimationState::horizontalAlignment, LUI_FLAG_H_ALIGNMENT);
  ReadInteger(state, L, src, "verticalAlignment", &LUIAnimationState::verticalAlignment, LUI_FLAG_V_ALIGNMENT);
  ReadInteger(state, L, src, "glow", &LUIAnimationState::glow, LUI_FLAG_GLOW);
  // The border's thickness lives in the slot's lowest byte; the other bytes stay.
  for (const char* key : {"borderThickness", "lineWidth"}) {
    ReadIfPresent(L, src, key, [&](int index) {
      // Must run after spacing and worldBlur, which overwrite all four bytes. With 1.0 stored as
      // 0x3F800000, a thickness of 3 gives 0x3F800003. Only the low byte of the number is kept, so
      // 300 becomes 44.
      state->spacing = (state->spacing & ~0xffu) | (static_cast<uint32_t>(ToInteger(L, index)) & 0xffu);
      state->flags |= LUI_FLAG_SPACING;
    });
  }
}

}  // namespace

// Expects the table on top of the stack and leaves it there. Elements are written one at a time,
// so a table with three numbers has already changed three floats when the error is raised for the
// fourth.
void LUI_ReadVector4(float* destination, lua_State* L) {
  if (!lua_istable(L, -1)) LUI_RaiseEmptyError(L);
  for (int i = 0; i < 4; i++) {
    // Lua arrays count from 1, hence the shift; a raw read ignores metatables.
    lua_rawgeti(L, -1, i + 1);
    if (lua_isnil(L, -1)) LUI_RaiseEmptyError(L);
    destination[i] = ToNumber(L, -1);
    lua_pop(L, 1);
  }
}

void LUI_ReadStateProperties(LUIAnimationState* state, int table, lua_State* L) {
  ReadPass(state, L, {Absolute(L, table), 0});
}

void LUI_ReadStateFromProperties(LUIAnimationState* state, int fromProperties, int properties, lua_State* L) {
  ReadPass(state, L, {Absolute(L, fromProperties), Absolute(L, properties)});
}

// Reads the definition first and the properties second, so the properties win: left = 10 with
// fromProperties.left = "x" and properties.x = 30 ends as 30. The stack is put back to its
// starting height.
void LUI_ReadAnimationState(LUIAnimationState* state, int index, lua_State* L) {
  const int top = lua_gettop(L);
  const int definition = Absolute(L, index);
  // Only the flags are cleared. A field whose key is missing may keep an old value, and its clear
  // bit is what tells that it was not set.
  state->flags = 0;
  LUI_ReadStateProperties(state, definition, L);
  lua_getfield(L, definition, "fromProperties");
  if (!lua_isnil(L, -1)) {
    if (!lua_istable(L, -1)) LUI_RaiseEmptyError(L);
    // The properties come from stack slot 1, so whoever calls this must have the element there,
    // whatever index the definition has.
    lua_getfield(L, 1, "properties");
    if (!lua_istable(L, -1)) LUI_RaiseEmptyError(L);
    // Both relative indices are resolved against the same stack top, before the pass pushes
    // anything.
    LUI_ReadStateFromProperties(state, -2, -1, L);
  }
  lua_settop(L, top);
}
