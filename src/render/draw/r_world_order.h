#pragma once
// Small helpers of the drawing code: a variable's changed mark taken once, the shader pre-upload
// switch pair, and the image-size divisor of the material constants.

#include <cstdint>

struct Dvar;

// True once for each change: clears the variable's changed mark when it was set. Null: false.
bool Dvar_TakeModified(Dvar* dvar);
// Either of the two material pre-upload switches is on.
bool R_EitherSettingOn();
// The divisor of image dimensions in the material constants; the image code owns the value
// (g_textureSizeDivisor) and keeps it positive, 1 leaving sizes as they are.
uint32_t R_GetTextureSizeDivisor();
extern uint32_t g_textureSizeDivisor;
