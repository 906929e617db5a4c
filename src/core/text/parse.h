#pragma once
// Parse sessions: the one tokenizer for every text format read token by token. Each parsing
// thread (main, render back end, server, database) owns a stack of sessions; the caller keeps
// its own cursor and passes it by address.

#include <cstdint>

constexpr int PARSE_MAX_SESSIONS = 16;
constexpr int PARSE_MAX_TOKEN_CHARS = 1023;
constexpr int PARSE_TOKEN_SIZE = PARSE_MAX_TOKEN_CHARS + 1;
constexpr int PARSE_REST_OF_LINE_SIZE = 1024;
constexpr int PARSE_ERROR_TEXT_SIZE = 4096;

struct ParseSession {
  char token[PARSE_TOKEN_SIZE];
  int32_t lineNum;
  uint8_t ungetToken;
  uint8_t spaceDelimited;
  uint8_t commaSeparated;
  const char* errorPrefix;
  int32_t savedLineNum;
  const char* savedCursor;
  const char* name;
};

void Com_InitParse();
void Com_BeginParseSession(const char* name);
void Com_EndParseSession();
void Com_ResetParseSessions();
void Com_SetParseSpaceDelimited(int on);
void Com_SetParseCsvMode(int on);

// The returned token stays valid until the next read on the same session.
const char* Com_ParseToken(const char** cursor);
const char* Com_ParseTokenOnLine(const char** cursor);
void Com_UngetToken();
void Com_SkipRestOfLine(const char** cursor);
const char* Com_ParseRestOfLine(const char** cursor);
int Com_CountTokensOnLine(const char** cursor);
int Com_GetCurrentParseLine();
const char* Com_GetLastTokenPos();
// A level-1 error naming the session's text and line.
void Com_ParseError(const char* format, ...) __attribute__((format(printf, 1, 2)));
