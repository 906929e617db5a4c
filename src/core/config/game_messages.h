#pragma once
// Three small tables of the common code: the game-message keys that server and client number
// identically (a frequent message travels as "-N-" plus the rest), the surface-type names, and
// the texture coordinates of one cell of a texture atlas.

#include <cstdint>

constexpr int GAME_MESSAGE_KEY_MAX_COUNT = 64;
constexpr int GAME_MESSAGE_KEY_SIZE = 64;  // a key of at most 63 characters
constexpr int GAME_MESSAGE_HASH_SIZE = 1024;
constexpr int GAME_MESSAGE_NUMBER_MAX_CHARS = 15;
constexpr int SURFACE_TYPE_COUNT = 53;  // "default" and 52 named types
constexpr int SURFACE_TYPE_SHIFT = 20;
constexpr uint32_t SURFACE_TYPE_MASK = 0x3Fu << SURFACE_TYPE_SHIFT;

void Com_InitGameMessageKeys();
void Com_AddGameMessageKey(const char* key);
// The hash entry 0..1023 of the key equal to the text (ignoring case), or -1. The hash covers
// at most length characters (0: the whole text).
int Com_FindGameMessageSlot(const char* text, int length);
// "-N-rest" becomes the key of hash entry N and the rest; other texts are copied. An N that
// names no key (outside input) gives the empty text.
void Com_ExpandGameMessage(const char* text, char* output, int size);

int Com_SurfaceTypeFromName(const char* name);
const char* Com_GetSurfaceTypeName(int index);

void Com_AtlasCellUV(uint32_t cell, uint32_t columns, uint32_t rows, float* u, float* width,
                     float* v, float* height);
void Com_AtlasCellUVPow2(uint32_t cell, uint32_t columnBits, uint32_t rowBits, float* u,
                         float* width, float* v, float* height);
