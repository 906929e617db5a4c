/*
 * Splits a command line into arguments held on a stack of levels, so a command may tokenize
 * another line while its own arguments stay readable. A push writes characters and argument
 * pointers at the top of two shared pools, the accessors read the innermost level, and a pop
 * lowers the pool marks by what that level used. Pushes and pops therefore have to pair up, last
 * in, first out. Two separate instances keep the server's arguments apart from the main ones.
 */
#include "core/config/cmd_tokenizer.h"

#include <cstring>

#include "core/config/cmd_action.h"
#include "core/platform/com_error.h"

// Characters stop advancing here: the last two bytes of the pool always hold a terminator,
// so a level that runs out of room is cut short but stays a valid text.
constexpr int CMD_TEXT_POOL_LAST_WRITE = CMD_TEXT_POOL_SIZE - 2;

// The arrays sized by CMD_MAX_NESTING are indexed by level, and nesting is the current one. argc
// and usedTextPool also record how much a level took from the pools, which is what lets a pop give
// it back.
struct CmdArgs {
  int nesting;
  int localClientNum[CMD_MAX_NESTING];
  int controllerIndex[CMD_MAX_NESTING];
  int argc[CMD_MAX_NESTING];
  const char** argv[CMD_MAX_NESTING];
  char textPool[CMD_TEXT_POOL_SIZE];
  const char* argvPool[CMD_MAX_ARGV];
  int usedTextPool[CMD_MAX_NESTING];
  int totalUsedArgvPool;
  int totalUsedTextPool;
};

// An empty tokenizer is at level -1.
static CmdArgs s_cmdArgs = {-1, {}, {}, {}, {}, {}, {}, {}, 0, 0};
static CmdArgs s_svCmdArgs = {-1, {}, {}, {}, {}, {}, {}, {}, 0, 0};

static void Cmd_ResetArgs(CmdArgs* args) {
  memset(args, 0, sizeof(*args));
  // Zeroing leaves nesting at 0, which would mean one open level.
  args->nesting = -1;
}

// Bytes 7..13, 24..27 and the blank part arguments; the other control bytes are formatting
// codes and belong to the text.
static bool Cmd_IsSeparator(unsigned char c) {
  return (c >= 7 && c <= 13) || (c >= 24 && c <= 27) || c == ' ';
}

static void Cmd_PutChar(CmdArgs* args, char c) {
  // Write first, then advance: once the mark stops, further characters overwrite the same byte
  // until the closing terminator lands there.
  args->textPool[args->totalUsedTextPool] = c;
  if (args->totalUsedTextPool < CMD_TEXT_POOL_LAST_WRITE) {
    args->totalUsedTextPool++;
  }
}

static const char* Cmd_SkipSeparatorsAndComments(const char* p) {
  for (;;) {
    while (*p && Cmd_IsSeparator(static_cast<unsigned char>(*p))) {
      p++;
    }
    if (p[0] == '/' && p[1] == '/') {
      return p + strlen(p);
    }
    if (p[0] == '/' && p[1] == '*') {
      const char* end = strstr(p + 2, "*/");
      if (!end) {
        return p + strlen(p);
      }
      p = end + 2;
      continue;
    }
    return p;
  }
}

// Inside quotes a run of backslashes matters only before a quote: 2n of them give n
// backslashes and the quote closes the argument, 2n + 1 give n and a literal quote. So a
// backslash-quote is a quote, every other backslash stays, and a value that ends in a
// backslash can still be written inside quotes (its last backslash doubled).
static const char* Cmd_ReadQuotedArg(CmdArgs* args, const char* p) {
  p++;
  while (*p && *p != '"') {
    if (*p != '\\') {
      Cmd_PutChar(args, *p++);
      continue;
    }
    int run = 0;
    while (p[run] == '\\') run++;
    const bool beforeQuote = p[run] == '"';
    for (int i = 0; i < (beforeQuote ? run / 2 : run); i++) Cmd_PutChar(args, '\\');
    p += run;
    // An odd run copies the quote here, before the loop test could take it for the closing one.
    if (beforeQuote && (run & 1)) Cmd_PutChar(args, *p++);
  }
  if (*p == '"') {
    p++;
  }
  return p;
}

// A quote inside a plain argument is an ordinary character, and a comment start ends the argument
// even without a blank before it: a//b gives a.
static const char* Cmd_ReadPlainArg(CmdArgs* args, const char* p) {
  while (*p && !Cmd_IsSeparator(static_cast<unsigned char>(*p)) &&
         !(p[0] == '/' && (p[1] == '/' || p[1] == '*'))) {
    Cmd_PutChar(args, *p++);
  }
  return p;
}

static void Cmd_TokenizeInto(CmdArgs* args, const char* text, int argLimit) {
  if (args->nesting + 1 >= CMD_MAX_NESTING) {
    Com_Error(ERR_DROP, "\x1f" "Cmd_TokenizeString: commands nested more than %i deep",
              CMD_MAX_NESTING);
    return;
  }
  const int level = ++args->nesting;
  args->localClientNum[level] = -1;
  args->controllerIndex[level] = 0;
  args->argv[level] = &args->argvPool[args->totalUsedArgvPool];
  const int textStart = args->totalUsedTextPool;

  const int room = CMD_MAX_ARGV - args->totalUsedArgvPool;
  if (argLimit > room) {
    argLimit = room;
  }
  int argc = 0;
  const char* p = text ? text : "";
  while (argc < argLimit) {
    p = Cmd_SkipSeparatorsAndComments(p);
    if (!*p) {
      break;
    }
    args->argvPool[args->totalUsedArgvPool + argc] = &args->textPool[args->totalUsedTextPool];
    argc++;
    // The last argument allowed takes the rest of the text raw, with its quotes, blanks and
    // comment marks: a limit of 2 splits say "a b" c into say and "a b" c.
    if (argc == argLimit) {
      while (*p) {
        Cmd_PutChar(args, *p++);
      }
    } else if (*p == '"') {
      p = Cmd_ReadQuotedArg(args, p);
    } else {
      p = Cmd_ReadPlainArg(args, p);
    }
    Cmd_PutChar(args, '\0');
  }
  args->argc[level] = argc;
  args->totalUsedArgvPool += argc;
  args->usedTextPool[level] = args->totalUsedTextPool - textStart;
}

// The characters stay in the pool, but the next push overwrites them, so a pointer from Cmd_GetArg
// must not be used after its level is popped.
static void Cmd_PopArgs(CmdArgs* args) {
  if (args->nesting < 0) {
    return;
  }
  const int level = args->nesting--;
  args->totalUsedArgvPool -= args->argc[level];
  args->totalUsedTextPool -= args->usedTextPool[level];
}

static int Cmd_ArgcOf(const CmdArgs* args) {
  return args->nesting < 0 ? 0 : args->argc[args->nesting];
}

static const char* Cmd_ArgOf(const CmdArgs* args, int index) {
  // A missing argument reads as the empty text, so callers need no null check.
  if (args->nesting < 0 || index < 0 || index >= args->argc[args->nesting]) {
    return "";
  }
  return args->argv[args->nesting][index];
}

void Cmd_PushTokenizer(const char* text, int argLimit) {
  Cmd_TokenizeInto(&s_cmdArgs, text, argLimit);
}

void Cmd_Tokenize(const char* text) {
  Cmd_TokenizeInto(&s_cmdArgs, text, CMD_MAX_ARGV - s_cmdArgs.totalUsedArgvPool);
}

void Cmd_PopTokenizer() { Cmd_PopArgs(&s_cmdArgs); }

void Cmd_ResetTokenizer() {
  Cmd_ResetArgs(&s_cmdArgs);
  Cmd_ResetArgs(&s_svCmdArgs);
  Cmd_ClearActionNotifies();
}

int Cmd_Argc() { return Cmd_ArgcOf(&s_cmdArgs); }

const char* Cmd_GetArg(int index) { return Cmd_ArgOf(&s_cmdArgs, index); }

void Cmd_ArgsFrom(int start, char* buffer, int size) {
  if (size <= 0) {
    return;
  }
  int len = 0;
  const int argc = Cmd_Argc();
  const int first = start < 0 ? 0 : start;
  // One byte is held back for the terminator, and an argument that does not fit is cut in the
  // middle.
  for (int i = first; i < argc && len < size - 1; i++) {
    if (i > first) {
      buffer[len++] = ' ';
    }
    for (const char* a = Cmd_GetArg(i); *a && len < size - 1; a++) {
      buffer[len++] = *a;
    }
  }
  buffer[len] = '\0';
}

void Cmd_ArgsConcat(char* buffer, int start) {
  int total = 0;
  int len = 0;
  const int argc = Cmd_Argc();
  for (int i = start < 0 ? 0 : start; i < argc; i++) {
    const char* arg = Cmd_GetArg(i);
    const int argLen = static_cast<int>(strlen(arg));
    // An argument that does not fit is dropped whole, together with those after it. One extra is
    // counted per argument, so a single one of 4092 characters passes (4093 is below 4094) and one
    // of 4093 does not. The buffer must hold CMD_ARGS_CONCAT_SIZE bytes.
    if (total + argLen + 1 >= CMD_ARGS_CONCAT_SIZE - 2) {
      break;
    }
    total += argLen + 1;
    if (len > 0) {
      buffer[len++] = ' ';
    }
    memcpy(buffer + len, arg, argLen);
    len += argLen;
  }
  buffer[len] = '\0';
}

void Cmd_SetLevelClient(int localClient, int controller) {
  if (s_cmdArgs.nesting < 0) {
    return;
  }
  s_cmdArgs.localClientNum[s_cmdArgs.nesting] = localClient;
  s_cmdArgs.controllerIndex[s_cmdArgs.nesting] = controller;
}

int Cmd_LocalClientNum() {
  return s_cmdArgs.nesting < 0 ? -1 : s_cmdArgs.localClientNum[s_cmdArgs.nesting];
}

int Cmd_ControllerIndex() {
  return s_cmdArgs.nesting < 0 ? 0 : s_cmdArgs.controllerIndex[s_cmdArgs.nesting];
}

int Cmd_TokenizerLevel() { return s_cmdArgs.nesting; }

void Cmd_PushServerTokenizer(const char* text) {
  Cmd_TokenizeInto(&s_svCmdArgs, text, CMD_MAX_ARGV - s_svCmdArgs.totalUsedArgvPool);
}

void Cmd_PopServerTokenizer() { Cmd_PopArgs(&s_svCmdArgs); }

int Cmd_ServerArgc() { return Cmd_ArgcOf(&s_svCmdArgs); }

const char* Cmd_ServerArg(int index) { return Cmd_ArgOf(&s_svCmdArgs, index); }

void Cmd_GetServerArg(int index, char* buffer, int size) {
  if (size <= 0) {
    return;
  }
  const char* arg = Cmd_ServerArg(index);
  const size_t n = strnlen(arg, static_cast<size_t>(size - 1));
  memcpy(buffer, arg, n);
  buffer[n] = '\0';
}
