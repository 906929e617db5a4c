#pragma once
// The menus' character scene: posed 3-D characters created by name, dressed, animated, turned,
// lit and framed by a camera. This system has the scene's interface only: it is never ready,
// creates no character, plays no animation and keeps nothing. Each operation reports itself to
// an observer when one is set, so that what a caller handed it can be read back.

#include <cstdint>

// A character by its id (as the creation answers it) or, when name is not null, by its name.
struct CharSceneCharacter {
  uint32_t id;
  const char* name;
};

// What an operation was handed, as the observer sees it (unused fields zero or null).
struct CharSceneCall {
  const char* op;  // the operation's name without its prefix, "PlayAnim"
  CharSceneCharacter character;
  const char* texts[5];
  float numbers[4];
  int32_t integer;
  bool flags[3];
};
using CharSceneObserver = void (*)(const CharSceneCall& call);
void CharScene_SetObserver(CharSceneObserver observer);

bool CharScene_IsReady();
void CharScene_Free();
void CharScene_Release(int32_t mode);
void CharScene_FreeCharacter(CharSceneCharacter character);
// The new character's id; 0 when none was made. The texts may be null.
uint32_t CharScene_CreateCharacter(const char* name, const char* const texts[4], const bool flags[3], int32_t value);
bool CharScene_PlayAnim(CharSceneCharacter character, const char* anim, float blendTime);
void CharScene_PositionRelativeToCamera(CharSceneCharacter character);
void CharScene_SetSpin(CharSceneCharacter character, const float* vec);
void CharScene_SetBlendedRotation(CharSceneCharacter character, const float* vec);
void CharScene_SetMovement(CharSceneCharacter character, const float* vec);
void CharScene_SetAmbient(const float* colour);
void CharScene_SetLightColor(int32_t light, const float* colour);
void CharScene_SetLightDir(int32_t light, const float* dir);
void CharScene_ChangeHead(CharSceneCharacter character, const char* head);
void CharScene_ChangeBody(CharSceneCharacter character, const char* body, int32_t variant);
void CharScene_ChangeWeapon(CharSceneCharacter character, const char* weapon);
void CharScene_ChangeStowedWeapon(CharSceneCharacter character, const char* weapon);
void CharScene_SetAkimbo(CharSceneCharacter character, bool on);
void CharScene_SetLeftHanded(CharSceneCharacter character, bool on);
void CharScene_SetCharacterUVs(uint32_t id, const float* rect);
void CharScene_SetVisionSet(const char* name);
void CharScene_SetFOV(float fov);
