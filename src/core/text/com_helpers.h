#pragma once
// Small common services: the build number and string, decimal formatting for the language,
// the x31 string hash, vector rounding, the allocation entry, the weapon-state owner token, the
// controller's local client and the clamping of an on-screen marker to the visible screen.

#include <cstdint>

#include "core/math/math_types.h"

constexpr int COM_BUILD_NUMBER = 814118;
constexpr int COM_BUILD_STRING_SIZE = 64;

int Com_GetBuildNumber();
// "<number> <date>", formatted anew on each call into one buffer.
const char* Com_GetBuildDateString();

// ',' for the languages that write a decimal comma, else '.'.
char Com_GetDecimalSeparator();
void Com_FormatFloat(float value, char* buffer, int size, int precision);

// h = h * 31 + c over the signed bytes, at most limit characters when limit is not 0.
uint32_t Com_HashString(const char* text, int limit);

void Vec3_Round(vec3_t v);

// A zeroed block from the C heap.
void* Com_Alloc(int size);

struct XAnimSet;
struct XAnimTree;
// An animation tree with its memory from the script memory tree.
XAnimTree* Com_XAnimTreeCreate(XAnimSet* animations);
void Com_XAnimTreeFree(XAnimTree* tree);

void Com_SetWeaponStateOwner(uint32_t id);
void Com_ReleaseWeaponStateOwner(uint32_t id);
uint32_t Com_GetWeaponStateOwner();

int Com_GetLocalClientForController(int controller);

// Moves the position (screen pixels) inside the safe area less the margins, keeping its
// direction from the screen centre and rounding the corners. When moved, the direction and
// distance from the new position back to the given one come out.
bool Com_ClampToScreenEdge(int localClient, vec2_t position, float leftMargin, float rightMargin,
                           float topMargin, float bottomMargin, float cornerRadiusFactor,
                           vec2_t outDirection, float* outDistance);
