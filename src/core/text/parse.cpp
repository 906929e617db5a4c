#include "core/text/parse.h"

#include <cstdarg>
#include <cstring>

#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"
#include "core/text/q_string.h"

constexpr int PARSE_THREAD_COUNT = 4;
// Empty reads in a row after which a line is taken to hold no more tokens.

struct ParseSessionStack {
  ParseSession sessions[PARSE_MAX_SESSIONS];
  int current;
  const char* tokenPos;
  const char* prevTokenPos;
  char restOfLine[PARSE_REST_OF_LINE_SIZE];
};

// Main, render back end, server, database; nothing is shared between them.
static ParseSessionStack s_parse[PARSE_THREAD_COUNT];

static const char* const s_parseOperators[] = {
    "+=", "-=", "*=", "/=", "&=", "|=", "++", "--", "&&", "||", "<=", ">=", "==", "!=",
};

static ParseSessionStack* Com_GetParseStack() {
  if (Sys_IsMainThread()) return &s_parse[0];
  if (Sys_IsRenderThread()) return &s_parse[1];
  if (Sys_IsServerThread()) return &s_parse[2];
  if (Sys_IsDatabaseThread()) return &s_parse[3];
  Sys_Error("Com_GetParseStack: parsing on a thread without parse sessions");
}

static ParseSession* Com_GetParseSession(ParseSessionStack* stack) {
  return &stack->sessions[stack->current];
}

static void Com_InitParseSession(ParseSession* session, const char* name) {
  session->token[0] = '\0';
  session->lineNum = 1;
  session->ungetToken = 0;
  session->spaceDelimited = 1;
  session->commaSeparated = 0;
  session->errorPrefix = "";
  session->savedLineNum = 0;
  session->savedCursor = nullptr;
  session->name = name;
}

void Com_InitParse() {
  for (ParseSessionStack& stack : s_parse) {
    stack.current = 0;
    Com_InitParseSession(&stack.sessions[0], "");
  }
}

// Session 0 is usable before start-up reaches Com_InitParse: zeroed storage would read as
// "not space-delimited".
[[maybe_unused]] static const bool s_parseDefaultsSet = (Com_InitParse(), true);

void Com_BeginParseSession(const char* name) {
  ParseSessionStack* stack = Com_GetParseStack();
  if (stack->current == PARSE_MAX_SESSIONS - 1) {
    Com_Error(ERR_FATAL, "\x1f" "Com_BeginParseSession: session overflow trying to parse %s\n",
              name);
    return;
  }
  stack->current++;
  Com_InitParseSession(Com_GetParseSession(stack), name);
}

void Com_EndParseSession() {
  ParseSessionStack* stack = Com_GetParseStack();
  if (stack->current == 0) {
    Com_Error(ERR_FATAL, "\x1f" "Com_EndParseSession: session underflow");
    return;
  }
  stack->current--;
}

void Com_ResetParseSessions() { Com_GetParseStack()->current = 0; }

void Com_SetParseSpaceDelimited(int on) {
  Com_GetParseSession(Com_GetParseStack())->spaceDelimited = on != 0;
}

void Com_SetParseCsvMode(int on) {
  Com_GetParseSession(Com_GetParseStack())->commaSeparated = on != 0;
}

// Appends to the token; what does not fit is read and dropped.
struct ParseTokenWriter {
  char* token;
  int len;
  void Put(char c) {
    if (len < PARSE_MAX_TOKEN_CHARS) {
      token[len++] = c;
    }
  }
  void End() { token[len] = '\0'; }
};

static bool Com_IsParseBlank(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return u <= 32 || u >= 128;
}

static bool Com_IsDigit(char c) { return c >= '0' && c <= '9'; }

static bool Com_IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

static void Com_MarkTokenStart(ParseSessionStack* stack, const char* p) {
  stack->prevTokenPos = stack->tokenPos;
  stack->tokenPos = p;
}

static const char* Com_ParseCsvField(ParseSessionStack* stack, ParseSession* session,
                                     const char** cursor, bool allowLineBreaks) {
  const char* p = *cursor;
  if (!allowLineBreaks) {
    if (*p == '\r') {
      return session->token;
    }
    if (*p == '\n') {
      session->lineNum++;
      return session->token;
    }
  } else {
    while (*p == '\r' || *p == '\n') {
      p++;
    }
  }
  Com_MarkTokenStart(stack, p);
  if (!*p) {
    *cursor = nullptr;
    return session->token;
  }
  ParseTokenWriter out{session->token, 0};
  bool quoted = false;
  for (; *p; p++) {
    if (quoted) {
      if (*p == '"' && p[1] == '"') {
        out.Put('"');
        p++;
      } else if (*p == '"') {
        quoted = false;
      } else {
        out.Put(*p);
      }
      continue;
    }
    if (*p == ',' || *p == '\n') {
      break;
    }
    if (*p == '"') {
      quoted = true;
    } else if (*p != '\r') {
      out.Put(*p);
    }
  }
  out.End();
  if (*p == ',') {
    p++;
  }
  *cursor = (*p || out.len > 0) ? p : nullptr;
  return session->token;
}

// Blanks and comments before a token. False when the read ends here: at the end of the text
// (cursor null) or, without line breaks, at a line feed (cursor left before it).
static bool Com_SkipToToken(ParseSession* session, const char** cursor, const char** pos,
                            bool allowLineBreaks) {
  const char* p = *pos;
  for (;;) {
    const char* blanksStart = p;
    const int lineBefore = session->lineNum;
    bool passedLineFeed = false;
    while (*p && Com_IsParseBlank(*p)) {
      if (*p == '\n') {
        session->lineNum++;
        passedLineFeed = true;
      }
      p++;
    }
    if (!*p) {
      *cursor = nullptr;
      return false;
    }
    if (passedLineFeed && !allowLineBreaks) {
      session->lineNum = lineBefore;
      *cursor = blanksStart;
      return false;
    }
    if (p[0] == '/' && p[1] == '/') {
      while (*p && *p != '\n') {
        p++;
      }
      continue;
    }
    if (p[0] == '/' && p[1] == '*') {
      // The search starts at the '*', so "/*/" closes itself.
      p++;
      while (*p && !(p[0] == '*' && p[1] == '/')) {
        if (*p == '\n') {
          session->lineNum++;
        }
        p++;
      }
      if (*p) {
        p += 2;
      }
      continue;
    }
    *pos = p;
    return true;
  }
}

static const char* Com_ReadQuoted(ParseSession* session, const char* p, ParseTokenWriter* out) {
  p++;
  bool afterOrdinary = false;
  while (*p && *p != '"') {
    if (p[0] == '\\' && (p[1] == '"' || p[1] == '\\')) {
      out->Put(p[1]);
      p += 2;
      afterOrdinary = false;
      continue;
    }
    if (*p == '\n' && afterOrdinary) {
      session->lineNum++;
    }
    out->Put(*p++);
    afterOrdinary = true;
  }
  if (*p == '"') {
    p++;
  }
  return p;
}

static const char* Com_ReadNumber(const char* p, ParseTokenWriter* out) {
  while (Com_IsDigit(*p) || *p == '.') {
    out->Put(*p++);
  }
  if (*p == 'e' || *p == 'E') {
    out->Put(*p++);
    if (*p == '+' || *p == '-') {
      out->Put(*p++);
    }
    while (Com_IsDigit(*p)) {
      out->Put(*p++);
    }
  }
  return p;
}

static const char* Com_ReadOperator(const char* p, ParseTokenWriter* out) {
  for (const char* op : s_parseOperators) {
    if (p[0] == op[0] && p[1] == op[1]) {
      out->Put(op[0]);
      out->Put(op[1]);
      return p + 2;
    }
  }
  out->Put(*p);
  return p + 1;
}

static const char* Com_ParseTokenCore(const char** cursor, bool allowLineBreaks) {
  ParseSessionStack* stack = Com_GetParseStack();
  ParseSession* session = Com_GetParseSession(stack);
  session->token[0] = '\0';
  if (!*cursor) {
    return session->token;
  }
  session->savedLineNum = session->lineNum;
  session->savedCursor = *cursor;
  if (session->commaSeparated) {
    return Com_ParseCsvField(stack, session, cursor, allowLineBreaks);
  }
  const char* p = *cursor;
  if (!Com_SkipToToken(session, cursor, &p, allowLineBreaks)) {
    return session->token;
  }
  Com_MarkTokenStart(stack, p);
  ParseTokenWriter out{session->token, 0};
  if (*p == '"') {
    p = Com_ReadQuoted(session, p, &out);
  } else if (session->spaceDelimited) {
    while (static_cast<unsigned char>(*p) >= 33 && static_cast<unsigned char>(*p) <= 127) {
      out.Put(*p++);
    }
  } else if (Com_IsDigit(*p) || (*p == '.' && Com_IsDigit(p[1]))) {
    p = Com_ReadNumber(p, &out);
  } else if (Com_IsLetter(*p) || *p == '_' || *p == '\\' || *p == '/') {
    out.Put(*p++);
    while (Com_IsLetter(*p) || Com_IsDigit(*p) || *p == '_') {
      out.Put(*p++);
    }
  } else {
    p = Com_ReadOperator(p, &out);
  }
  out.End();
  *cursor = p;
  return session->token;
}

const char* Com_ParseToken(const char** cursor) {
  ParseSession* session = Com_GetParseSession(Com_GetParseStack());
  if (session->ungetToken) {
    session->ungetToken = 0;
    *cursor = session->savedCursor;
    session->lineNum = session->savedLineNum;
  }
  return Com_ParseTokenCore(cursor, true);
}

const char* Com_ParseTokenOnLine(const char** cursor) {
  ParseSession* session = Com_GetParseSession(Com_GetParseStack());
  if (session->ungetToken) {
    session->ungetToken = 0;
    if (!session->spaceDelimited) {
      return session->token;
    }
    *cursor = session->savedCursor;
    session->lineNum = session->savedLineNum;
  }
  return Com_ParseTokenCore(cursor, false);
}

void Com_UngetToken() {
  ParseSessionStack* stack = Com_GetParseStack();
  ParseSession* session = Com_GetParseSession(stack);
  if (session->ungetToken) {
    Com_ParseError("UngetToken called twice");
    return;
  }
  session->ungetToken = 1;
  stack->tokenPos = stack->prevTokenPos;
}

void Com_SkipRestOfLine(const char** cursor) {
  const char* p = *cursor;
  if (!p || !*p) {
    return;
  }
  ParseSession* session = Com_GetParseSession(Com_GetParseStack());
  while (*p && *p != '\n') {
    p++;
  }
  if (*p == '\n') {
    session->lineNum++;
    p++;
  }
  *cursor = p;
}

const char* Com_ParseRestOfLine(const char** cursor) {
  ParseSessionStack* stack = Com_GetParseStack();
  stack->restOfLine[0] = '\0';
  for (bool first = true;; first = false) {
    const char* token = Com_ParseTokenOnLine(cursor);
    if (!token[0]) {
      break;
    }
    if (!first) {
      I_strncat(stack->restOfLine, sizeof(stack->restOfLine), " ");
    }
    I_strncat(stack->restOfLine, sizeof(stack->restOfLine), token);
  }
  return stack->restOfLine;
}

int Com_CountTokensOnLine(const char** cursor) {
  ParseSession* session = Com_GetParseSession(Com_GetParseStack());
  const char* p = *cursor;
  const int lineNum = session->lineNum;
  const uint8_t unget = session->ungetToken;
  const int savedLineNum = session->savedLineNum;
  const char* savedCursor = session->savedCursor;

  // An empty token that leaves the cursor where it was is the line's end; an empty comma-separated
  // field moves past its comma and counts once a value follows it, however many come in a row.
  int count = 0;
  int run = 0;
  for (;;) {
    const char* before = p;
    const char* token = Com_ParseTokenOnLine(&p);
    run++;
    if (token[0]) {
      count += run;
      run = 0;
    } else if (!p || p == before) {
      break;
    }
  }

  session->lineNum = lineNum;
  session->ungetToken = unget;
  session->savedLineNum = savedLineNum;
  session->savedCursor = savedCursor;
  return count;
}

int Com_GetCurrentParseLine() { return Com_GetParseSession(Com_GetParseStack())->lineNum; }

const char* Com_GetLastTokenPos() { return Com_GetParseStack()->tokenPos; }

void Com_ParseError(const char* format, ...) {
  char text[PARSE_ERROR_TEXT_SIZE];
  va_list ap;
  va_start(ap, format);
  I_vsnprintf(text, sizeof(text), format, ap);
  va_end(ap);
  ParseSessionStack* stack = Com_GetParseStack();
  if (stack->current != 0) {
    const ParseSession* session = Com_GetParseSession(stack);
    Com_Error(ERR_DROP, "\x1f%sFile %s, line %i: %s", session->errorPrefix, session->name ? session->name : "",
              session->lineNum, text);
    return;
  }
  Com_Error(ERR_DROP, "\x1f%s", text);
}
