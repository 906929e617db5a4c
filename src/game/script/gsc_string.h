#pragma once
// Substring search and extraction, lower-casing, tokenising, case-insensitive comparison,
// thousands grouping and value-type tests for the game's scripts. Text is bytes; a produced
// text that would not fit the 1024-byte buffer is refused whole.

constexpr int GSC_STRING_BUFFER = 1024;

void GScr_IsSubStr();
void GScr_StringEndsWith();
void GScr_GetSubStr();
void GScr_ToLower();
void GScr_StrTok();
void GScr_StrICmp();
void GScr_FormatThousands();
void GScr_IsArray();
void GScr_IsNumber();
void GScr_IsVector();
