#pragma once
// Bounded formatting, comparison, copy and case helpers (ASCII), colour escapes and player
// names. Sizes are buffer sizes in bytes, terminator included.

#include <cstdarg>
#include <cstdint>

// Returns -1 when formatting failed or needed more than size characters; otherwise the
// formatted length (size itself when the text filled the buffer and lost its last character).
int I_vsnprintf(char* buffer, int size, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));
int I_snprintf(char* buffer, int size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// Formats at buffer + *position and moves *position on; a full buffer leaves it at size - 1.
int I_snprintfAppend(char* buffer, int size, int* position, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void Com_FormatAndDiscard(const char* format, ...) __attribute__((format(printf, 1, 2)));

int I_strcmp(const char* a, const char* b);
int I_stricmp(const char* a, const char* b);
int I_strncmp(const char* a, const char* b, int n);
int I_strnicmp(const char* a, const char* b, int n);
void I_strncpy(char* destination, const char* source, int size);
void I_strncat(char* destination, int size, const char* source);
char* I_strlwr(char* text);
char* I_strupr(char* text);
const char* I_stristr(const char* text, const char* part);
bool I_strEndsWith(const char* text, const char* suffix);
bool I_striEndsWith(const char* text, const char* suffix);
bool I_striStartsWith(const char* text, const char* prefix);
bool I_striStartsWithWord(const char* text, const char* word);
bool Com_HasActorPrefix(const char* text);
bool Com_HasNodePrefix(const char* text);
bool I_IsIdentChar(int c);
int64_t I_atoi(const char* text);
char* I_itoa(int value, char* buffer, int radix);
uint32_t I_atoui(const char* text);

// Colour escapes: '^' and a colour character '0'..';' (indices 0 to 11).
constexpr char COLOR_ESCAPE = '^';
inline bool I_IsColorChar(int c) { return c >= '0' && c <= ';'; }
inline bool I_IsColorString(const char* p) { return p[0] == COLOR_ESCAPE && I_IsColorChar(p[1]); }

int Com_ColorIndexFromChar(int c);
char* I_StripColorCodes(char* text);
int I_strlenNoColor(const char* text);
char Com_NormalizeApostrophe(char c);
void Com_CleanPlayerName(const char* name, char* out, int size);

// Weighted byte sum over at most n characters (the user-command delta key).
int32_t Com_HashStringWeighted(const char* text, int n);
