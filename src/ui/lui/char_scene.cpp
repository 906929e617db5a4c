#include "ui/lui/char_scene.h"

namespace {

CharSceneObserver s_charSceneObserver;

CharSceneCall Call(const char* op, CharSceneCharacter character = {0, nullptr}) {
  CharSceneCall call = {};
  call.op = op;
  call.character = character;
  return call;
}

void Report(const CharSceneCall& call) {
  if (s_charSceneObserver) s_charSceneObserver(call);
}

void ReportVector(const char* op, CharSceneCharacter character, int32_t integer, const float* vec) {
  CharSceneCall call = Call(op, character);
  call.integer = integer;
  for (int i = 0; i < 3; i++) call.numbers[i] = vec[i];
  Report(call);
}

void ReportText(const char* op, CharSceneCharacter character, const char* text, int32_t integer = 0) {
  CharSceneCall call = Call(op, character);
  call.texts[0] = text;
  call.integer = integer;
  Report(call);
}

void ReportFlag(const char* op, CharSceneCharacter character, bool on) {
  CharSceneCall call = Call(op, character);
  call.flags[0] = on;
  Report(call);
}

}  // namespace

void CharScene_SetObserver(CharSceneObserver observer) { s_charSceneObserver = observer; }

bool CharScene_IsReady() { return false; }
void CharScene_Free() { Report(Call("Free")); }
void CharScene_Release(int32_t mode) {
  CharSceneCall call = Call("Release");
  call.integer = mode;
  Report(call);
}
void CharScene_FreeCharacter(CharSceneCharacter character) { Report(Call("FreeCharacter", character)); }

uint32_t CharScene_CreateCharacter(const char* name, const char* const texts[4], const bool flags[3], int32_t value) {
  CharSceneCall call = Call("CreateCharacter", {0, name});
  for (int i = 0; i < 4; i++) call.texts[i] = texts[i];
  for (int i = 0; i < 3; i++) call.flags[i] = flags[i];
  call.integer = value;
  Report(call);
  return 0;
}

bool CharScene_PlayAnim(CharSceneCharacter character, const char* anim, float blendTime) {
  CharSceneCall call = Call("PlayAnim", character);
  call.texts[0] = anim;
  call.numbers[0] = blendTime;
  Report(call);
  return false;
}

void CharScene_PositionRelativeToCamera(CharSceneCharacter character) {
  Report(Call("PositionRelativeToCamera", character));
}
void CharScene_SetSpin(CharSceneCharacter character, const float* vec) { ReportVector("SetSpin", character, 0, vec); }
void CharScene_SetBlendedRotation(CharSceneCharacter character, const float* vec) {
  ReportVector("SetBlendedRotation", character, 0, vec);
}
void CharScene_SetMovement(CharSceneCharacter character, const float* vec) {
  ReportVector("SetMovement", character, 0, vec);
}
void CharScene_SetAmbient(const float* colour) { ReportVector("SetAmbient", {0, nullptr}, 0, colour); }
void CharScene_SetLightColor(int32_t light, const float* colour) {
  ReportVector("SetLightColor", {0, nullptr}, light, colour);
}
void CharScene_SetLightDir(int32_t light, const float* dir) { ReportVector("SetLightDir", {0, nullptr}, light, dir); }
void CharScene_ChangeHead(CharSceneCharacter character, const char* head) { ReportText("ChangeHead", character, head); }
void CharScene_ChangeBody(CharSceneCharacter character, const char* body, int32_t variant) {
  ReportText("ChangeBody", character, body, variant);
}
void CharScene_ChangeWeapon(CharSceneCharacter character, const char* weapon) {
  ReportText("ChangeWeapon", character, weapon);
}
void CharScene_ChangeStowedWeapon(CharSceneCharacter character, const char* weapon) {
  ReportText("ChangeStowedWeapon", character, weapon);
}
void CharScene_SetAkimbo(CharSceneCharacter character, bool on) { ReportFlag("SetAkimbo", character, on); }
void CharScene_SetLeftHanded(CharSceneCharacter character, bool on) { ReportFlag("SetLeftHanded", character, on); }
void CharScene_SetCharacterUVs(uint32_t id, const float* rect) {
  CharSceneCall call = Call("SetCharacterUVs", {id, nullptr});
  for (int i = 0; i < 4; i++) call.numbers[i] = rect[i];
  Report(call);
}
void CharScene_SetVisionSet(const char* name) { ReportText("SetVisionSet", {0, nullptr}, name); }
void CharScene_SetFOV(float fov) {
  CharSceneCall call = Call("SetFOV");
  call.numbers[0] = fov;
  Report(call);
}
