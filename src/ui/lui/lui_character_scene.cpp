// The CharacterScene rows: each checks its arguments and hands them to the character scene.
// A character is its handle (a light userdata holding its id) or its name.

#include <cstdint>

extern "C" {
#include <lua.h>
}

#include "ui/lui/char_scene.h"
#include "ui/lui/lui_vm.h"
#include "ui/lui/lui_library.h"
#include "ui/lui/lui_lobby_setup.h"
#include "ui/lui/lui_menu_libraries.h"

namespace {

// Gives Lua scripts a table of functions for a 3D character scene: creating and freeing
// characters, posing and dressing them, and setting light, vision and field of view. A row
// validates its arguments through the small helpers, which raise a Lua error on a bad one, and
// then passes plain values to a CharScene function. Rows of the same shape share a body that takes
// the scene function as a pointer. No state is kept here; a character is known to scripts by the
// handle CreateCharacter returns or by its name.
constexpr float kNilBlendTime = 0.2f;
constexpr float kMinFov = 4.0f;
constexpr float kMaxFov = 180.0f;

// The text belongs to Lua and is good only while the argument stays on the stack. With nonEmpty
// set, "" raises as well.
const char* TextArg(lua_State* L, int index, bool nonEmpty) {
  LUI_CheckStringArg(L, index);
  const char* text = LUI_ToStringArg(L, index);
  if (nonEmpty && !text[0]) LUI_RaiseEmptyError(L);
  return text;
}

// Exactly one half of the result is meaningful: a handle gives its id and a null name, anything
// else must be text and gives id 0, the value CreateCharacter treats as no character.
CharSceneCharacter CharacterArg(lua_State* L, int index, bool nonEmpty) {
  if (lua_type(L, index) == LUA_TLIGHTUSERDATA) {
    return {static_cast<uint32_t>(reinterpret_cast<uintptr_t>(lua_touserdata(L, index))), nullptr};
  }
  return {0, TextArg(L, index, nonEmpty)};
}

float NumberArg(lua_State* L, int index) {
  LUI_CheckNumberArg(L, index);
  return LUI_ToFloatArg(L, index);
}

int IntArg(lua_State* L, int index) {
  LUI_CheckNumberArg(L, index);
  return LUI_ToIntArg(L, index);
}

// Reads three numbers from consecutive arguments, so first = 2 takes arguments 2, 3 and 4.
void VectorArgs(lua_State* L, int first, float* vec) {
  for (int i = 0; i < 3; i++) vec[i] = NumberArg(L, first + i);
}

// The release is made even when the scene is not ready and there is nothing to free.
int FreeCharacterScene(lua_State*) {
  if (CharScene_IsReady()) CharScene_Free();
  CharScene_Release(1);
  return 0;
}

int FreeCharacter(lua_State* L) {
  LUI_CheckArgCount(L, 1);
  CharScene_FreeCharacter(CharacterArg(L, 1, false));
  return 0;
}

// Takes a name, four optional texts (2 to 5), three flags (6 to 8) and an optional number (9).
int CreateCharacter(lua_State* L) {
  LUI_CheckArgCountAtLeast(L, 1);
  const int count = lua_gettop(L);
  const char* name = TextArg(L, 1, true);
  const char* texts[4] = {};
  for (int i = 0; i < 4; i++) {
    const int index = 2 + i;
    // Absent and nil texts both reach the scene as null, which keeps them apart from an empty
    // string.
    if (index <= count && !lua_isnil(L, index)) texts[i] = TextArg(L, index, false);
  }
  bool flags[3];
  for (int i = 0; i < 3; i++) flags[i] = LUI_ToBoolArg(L, 6 + i);
  int32_t value = 0;
  // Three cases: a missing ninth argument gives 0, an explicit nil gives -1, and a number is
  // passed as it is.
  if (count >= 9) value = lua_isnil(L, 9) ? -1 : IntArg(L, 9);
  const uint32_t id = CharScene_CreateCharacter(name, texts, flags, value);
  // On failure the script receives no value.
  if (id == 0) return 0;
  // The id itself is stored as the pointer value and is never dereferenced. Lua does not collect
  // light userdata, so dropping the handle does not free the character.
  lua_pushlightuserdata(L, reinterpret_cast<void*>(static_cast<uintptr_t>(id)));
  return 1;
}

int PlayAnim(lua_State* L) {
  const int count = lua_gettop(L);
  if (count < 2 || count > 3) LUI_RaiseEmptyError(L);
  const CharSceneCharacter character = CharacterArg(L, 1, true);
  const char* anim = TextArg(L, 2, true);
  float blend = 0.0f;
  // Leaving the blend time out means 0, while passing nil means 0.2.
  if (count == 3) blend = lua_isnil(L, 3) ? kNilBlendTime : NumberArg(L, 3);
  return LUI_ReturnBool(L, CharScene_PlayAnim(character, anim, blend));
}

int IsReady(lua_State* L) { return LUI_ReturnBool(L, CharScene_IsReady()); }

int PositionRelativeToCamera(lua_State* L) {
  LUI_CheckArgCount(L, 4);
  const CharSceneCharacter character = CharacterArg(L, 1, true);
  float unused[3];
  // Scripts must still pass three valid numbers, though only the character goes on to the scene.
  VectorArgs(L, 2, unused);
  CharScene_PositionRelativeToCamera(character);
  return 0;
}

// Character and a vector, with extra trailing numbers that the scene does not take.
int CharacterVector(lua_State* L, void (*op)(CharSceneCharacter, const float*), int extra) {
  // With extra = 1 the call needs five arguments, and the fifth is checked as a number and then
  // dropped.
  LUI_CheckArgCount(L, 4 + extra);
  const CharSceneCharacter character = CharacterArg(L, 1, false);
  float vec[3];
  VectorArgs(L, 2, vec);
  for (int i = 0; i < extra; i++) NumberArg(L, 5 + i);
  op(character, vec);
  return 0;
}
int SetSpin(lua_State* L) { return CharacterVector(L, CharScene_SetSpin, 0); }
int SetBlendedRotation(lua_State* L) { return CharacterVector(L, CharScene_SetBlendedRotation, 1); }
int SetMovement(lua_State* L) { return CharacterVector(L, CharScene_SetMovement, 1); }

int SetAmbient(lua_State* L) {
  LUI_CheckArgCount(L, 3);
  float colour[3];
  VectorArgs(L, 1, colour);
  CharScene_SetAmbient(colour);
  return 0;
}

// Shared by the two light rows: a light number, then three components.
int LightVector(lua_State* L, void (*op)(int32_t, const float*)) {
  LUI_CheckArgCount(L, 4);
  const int light = IntArg(L, 1);
  float vec[3];
  VectorArgs(L, 2, vec);
  op(light, vec);
  return 0;
}
int SetLightColor(lua_State* L) { return LightVector(L, CharScene_SetLightColor); }
int SetLightDir(lua_State* L) { return LightVector(L, CharScene_SetLightDir); }

// Empty strings are let through for both the character and the text.
int CharacterText(lua_State* L, void (*op)(CharSceneCharacter, const char*)) {
  LUI_CheckArgCount(L, 2);
  const CharSceneCharacter character = CharacterArg(L, 1, false);
  op(character, TextArg(L, 2, false));
  return 0;
}
int ChangeHead(lua_State* L) { return CharacterText(L, CharScene_ChangeHead); }
int ChangeWeapon(lua_State* L) { return CharacterText(L, CharScene_ChangeWeapon); }
int ChangeStowedWeapon(lua_State* L) { return CharacterText(L, CharScene_ChangeStowedWeapon); }

int ChangeBody(lua_State* L) {
  LUI_CheckArgCountAtLeast(L, 2);
  const int count = lua_gettop(L);
  const CharSceneCharacter character = CharacterArg(L, 1, false);
  const char* body = TextArg(L, 2, false);
  // The variant is read only when there are exactly three arguments; otherwise -1 is passed.
  const int32_t variant = count == 3 ? IntArg(L, 3) : -1;
  CharScene_ChangeBody(character, body, variant);
  return 0;
}

int CharacterFlag(lua_State* L, void (*op)(CharSceneCharacter, bool)) {
  LUI_CheckArgCount(L, 2);
  const CharSceneCharacter character = CharacterArg(L, 1, false);
  LUI_CheckBoolArg(L, 2);
  op(character, LUI_ToBoolArg(L, 2));
  return 0;
}
int SetAkimbo(lua_State* L) { return CharacterFlag(L, CharScene_SetAkimbo); }
int SetLeftHanded(lua_State* L) { return CharacterFlag(L, CharScene_SetLeftHanded); }

int SetCharacterUVs(lua_State* L) {
  LUI_CheckArgCount(L, 5);
  // CharacterArg would also accept a name and yield id 0, so the handle type is insisted on here
  // before its id is used.
  if (lua_type(L, 1) != LUA_TLIGHTUSERDATA) LUI_RaiseEmptyError(L);
  float rect[4];
  for (int i = 0; i < 4; i++) {
    rect[i] = NumberArg(L, 2 + i);
    // Both ends are allowed. Written as a negated range so that NaN, which fails every comparison,
    // is refused too.
    if (!(rect[i] >= 0.0f && rect[i] <= 1.0f)) LUI_RaiseEmptyError(L);
  }
  CharScene_SetCharacterUVs(CharacterArg(L, 1, false).id, rect);
  return 0;
}

// These two answer their argument, left in its slot.
int SetVisionSet(lua_State* L) {
  LUI_CheckArgCount(L, 1);
  CharScene_SetVisionSet(TextArg(L, 1, false));
  return 1;
}

int SetFOV(lua_State* L) {
  LUI_CheckArgCount(L, 1);
  const float fov = NumberArg(L, 1);
  // The limits themselves are refused: 4 and 180 raise, 4.5 passes. The negated form also refuses
  // NaN.
  if (!(fov > kMinFov && fov < kMaxFov)) LUI_RaiseEmptyError(L);
  CharScene_SetFOV(fov);
  return 1;
}

// The null pair marks the end of the table and must stay last.
constexpr LUILibraryRow kCharacterSceneRows[] = {
    {"FreeCharacterScene", FreeCharacterScene},
    {"FreeCharacter", FreeCharacter},
    {"CreateCharacter", CreateCharacter},
    {"PlayAnim", PlayAnim},
    {"IsReady", IsReady},
    {"PositionRelativeToCamera", PositionRelativeToCamera},
    {"SetSpin", SetSpin},
    {"SetBlendedRotation", SetBlendedRotation},
    {"SetMovement", SetMovement},
    {"SetAmbient", SetAmbient},
    {"SetLightColor", SetLightColor},
    {"SetLightDir", SetLightDir},
    {"ChangeHead", ChangeHead},
    {"ChangeBody", ChangeBody},
    {"ChangeWeapon", ChangeWeapon},
    {"ChangeStowedWeapon", ChangeStowedWeapon},
    {"SetAkimbo", SetAkimbo},
    {"SetLeftHanded", SetLeftHanded},
    {"SetCharacterUVs", SetCharacterUVs},
    {"SetVisionSet", SetVisionSet},
    {"SetFOV", SetFOV},
    {nullptr, nullptr},
};
// The extra one is the null pair, so adding or removing a row means changing
// LUI_CHARACTER_SCENE_ROW_COUNT as well.
static_assert(sizeof(kCharacterSceneRows) / sizeof(kCharacterSceneRows[0]) == LUI_CHARACTER_SCENE_ROW_COUNT + 1);

}  // namespace

const LUILibraryRow* LUI_GetCharacterSceneRows() { return kCharacterSceneRows; }
