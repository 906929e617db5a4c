#include "core/config/cmd_buffer.h"

#include <cstdlib>
#include <cstring>

#include "client/cl_cmds.h"
#include "core/config/cmd_commands.h"
#include "core/text/q_string.h"
#include "core/config/cmd_tokenizer.h"
#include "core/config/config_files.h"
#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "core/platform/com_frame.h"
#include "core/platform/sys_thread.h"
#include "server/sv_init.h"
#include "server/sv_main.h"
#include "ui/menus/ui_expression.h"

struct CmdBuffer {
  char text[CMDBUF_SIZE + 1];  // one more for the terminator the text accessor writes
  int maxSize;
  int length;
  CmdBufCallback callbacks[CMDBUF_MAX_CALLBACKS];
  uint32_t callbackCount;
  uint32_t waitCount;
};

struct CmdGlobals {
  CmdFunction* commands;
  CmdFunction* serverCommands;
  CmdFunction execCmd;
  CmdFunction queueCmd;
  CmdFunction waitCmd;
};

static CmdBuffer s_cmdBuf = {{}, CMDBUF_SIZE, 0, {}, 0, 0};
static CmdGlobals s_cmd;

void Cmd_ServerMarker() {}
void Cmd_QueueMarker() {}

// ---- command buffer ----

void CmdBuf_Init() {
  Sys_EnterCriticalSection(CRITSECT_CMD_BUFFER);
  s_cmdBuf.maxSize = CMDBUF_SIZE;
  s_cmdBuf.length = 0;
  s_cmdBuf.callbackCount = 0;
  s_cmdBuf.waitCount = 0;
  Sys_LeaveCriticalSection(CRITSECT_CMD_BUFFER);
}

static const char* CmdBuf_SkipClientPrefix(const char* text) {
  if ((text[0] == 'P' || text[0] == 'p') && text[1] == '0') {
    text += 2;
    while (*text == ' ' || *text == '\t') {
      text++;
    }
  }
  return text;
}

void CmdBuf_AddText(int localClient, const char* text) {
  (void)localClient;  // one buffer: local client 0
  text = CmdBuf_SkipClientPrefix(text);
  const int len = static_cast<int>(strlen(text));
  Sys_EnterCriticalSection(CRITSECT_CMD_BUFFER);
  if (s_cmdBuf.length + len < s_cmdBuf.maxSize) {
    memcpy(s_cmdBuf.text + s_cmdBuf.length, text, len);
    s_cmdBuf.length += len;
  }
  Sys_LeaveCriticalSection(CRITSECT_CMD_BUFFER);
}

void CmdBuf_InsertText(int localClient, const char* text) {
  (void)localClient;
  const int len = static_cast<int>(strlen(text));
  Sys_EnterCriticalSection(CRITSECT_CMD_BUFFER);
  if (s_cmdBuf.length + len + 1 <= s_cmdBuf.maxSize) {
    memmove(s_cmdBuf.text + len + 1, s_cmdBuf.text, s_cmdBuf.length);
    memcpy(s_cmdBuf.text, text, len);
    s_cmdBuf.text[len] = '\n';
    s_cmdBuf.length += len + 1;
  }
  Sys_LeaveCriticalSection(CRITSECT_CMD_BUFFER);
}

void CmdBuf_AddCallback(int localClient, CmdBufCallback callback) {
  (void)localClient;
  Sys_EnterCriticalSection(CRITSECT_CMD_BUFFER);
  if (s_cmdBuf.callbackCount < CMDBUF_MAX_CALLBACKS) {
    s_cmdBuf.callbacks[s_cmdBuf.callbackCount++] = callback;
  }
  Sys_LeaveCriticalSection(CRITSECT_CMD_BUFFER);
}

int CmdBuf_GetLength() { return s_cmdBuf.length; }
// The pending text, terminated where it ends (the buffer itself keeps only a length).
const char* CmdBuf_GetText() {
  Sys_EnterCriticalSection(CRITSECT_CMD_BUFFER);
  s_cmdBuf.text[s_cmdBuf.length] = '\0';
  Sys_LeaveCriticalSection(CRITSECT_CMD_BUFFER);
  return s_cmdBuf.text;
}

// One line of text[0..length): its length in *lineLen, and how much to remove with its
// separator as the result. Quotes are counted so that ';' inside them does not split; inside
// quotes a quote after an odd run of backslashes is a literal one, as the tokenizer reads it.
static int CmdBuf_SplitLine(const char* text, int length, int* lineLen) {
  int quotes = 0;
  int backslashes = 0;
  int i = 0;
  for (; i < length; i++) {
    if (i == CMD_MAX_LINE_CHARS) {
      break;
    }
    const char c = text[i];
    if (c == '"' && !((quotes & 1) && (backslashes & 1))) {
      quotes++;
    }
    backslashes = c == '\\' ? backslashes + 1 : 0;
    if ((c == ';' && !(quotes & 1)) || c == '\n' || c == '\r') {
      break;
    }
  }
  *lineLen = i;
  return i < length ? i + 1 : i;
}

static void CmdBuf_RunCallbacks(int localClient) {
  while (s_cmdBuf.callbackCount) {
    const CmdBufCallback callback = s_cmdBuf.callbacks[0];
    s_cmdBuf.callbackCount--;
    memmove(s_cmdBuf.callbacks, s_cmdBuf.callbacks + 1,
            s_cmdBuf.callbackCount * sizeof(s_cmdBuf.callbacks[0]));
    Sys_LeaveCriticalSection(CRITSECT_CMD_BUFFER);
    SV_WaitForServerThread();
    callback(localClient);
    Sys_EnterCriticalSection(CRITSECT_CMD_BUFFER);
  }
}

static void CmdBuf_ExecuteQueued(int localClient, int controller) {
  char line[CMD_LINE_BUFFER_SIZE];
  while (s_cmdBuf.length) {
    if (s_cmdBuf.waitCount) {
      s_cmdBuf.waitCount--;
      break;
    }
    int lineLen;
    const int consumed = CmdBuf_SplitLine(s_cmdBuf.text, s_cmdBuf.length, &lineLen);
    memcpy(line, s_cmdBuf.text, lineLen);
    line[lineLen] = '\0';
    s_cmdBuf.length -= consumed;
    memmove(s_cmdBuf.text, s_cmdBuf.text + consumed, s_cmdBuf.length);
    Sys_LeaveCriticalSection(CRITSECT_CMD_BUFFER);
    Cmd_ExecuteString(localClient, controller, line);
    Sys_EnterCriticalSection(CRITSECT_CMD_BUFFER);
  }
}

void CmdBuf_Execute(int localClient, int controller) {
  Sys_EnterCriticalSection(CRITSECT_CMD_BUFFER);
  CmdBuf_RunCallbacks(localClient);
  CmdBuf_ExecuteQueued(localClient, controller);
  Sys_LeaveCriticalSection(CRITSECT_CMD_BUFFER);
}

void CmdBuf_ExecuteText(int localClient, int controller, const char* text, CmdLineFunc lineFunc) {
  char line[CMD_LINE_BUFFER_SIZE];
  int remaining = static_cast<int>(strlen(text));
  while (remaining) {
    int lineLen;
    const int consumed = CmdBuf_SplitLine(text, remaining, &lineLen);
    memcpy(line, text, lineLen);
    line[lineLen] = '\0';
    text += consumed;
    remaining -= consumed;
    lineFunc(localClient, controller, line);
  }
  Expression_AdvanceStamp();
}

void CmdBuf_ExecuteBuffer(int localClient, int controller, const char* text) {
  CmdBuf_ExecuteText(localClient, controller, text, Cmd_ExecuteString);
}

// ---- registries ----

static CmdFunction* Cmd_FindExact(CmdFunction* list, const char* name) {
  for (CmdFunction* cmd = list; cmd; cmd = cmd->next) {
    if (strcmp(cmd->name, name) == 0) {
      return cmd;
    }
  }
  return nullptr;
}

// Case is ignored; the command found moves to the head so that frequent ones come first.
static CmdFunction* Cmd_FindAndRaise(CmdFunction** list, const char* name) {
  for (CmdFunction** link = list; *link; link = &(*link)->next) {
    CmdFunction* cmd = *link;
    if (I_stricmp(cmd->name, name) == 0) {
      *link = cmd->next;
      cmd->next = *list;
      *list = cmd;
      return cmd;
    }
  }
  return nullptr;
}

static void Cmd_AddToList(CmdFunction** list, const char* name, CmdHandler handler,
                          CmdFunction* record) {
  if (Cmd_FindExact(*list, name)) {
    return;
  }
  record->name = name;
  record->handler = handler;
  record->next = *list;
  *list = record;
}

void Cmd_AddCommand(const char* name, CmdHandler handler, CmdFunction* record) {
  Cmd_AddToList(&s_cmd.commands, name, handler, record);
}

void Cmd_AddServerCommand(const char* name, CmdHandler handler, CmdFunction* record) {
  Cmd_AddToList(&s_cmd.serverCommands, name, handler, record);
}

void Cmd_RemoveCommand(const char* name) {
  for (CmdFunction** link = &s_cmd.commands; *link; link = &(*link)->next) {
    if (strcmp((*link)->name, name) == 0) {
      *link = (*link)->next;
      return;
    }
  }
}

void Cmd_ClearCommandLists() {
  s_cmd.commands = nullptr;
  s_cmd.serverCommands = nullptr;
}

const CmdFunction* Cmd_GetCommandList() { return s_cmd.commands; }
const CmdFunction* Cmd_GetServerCommandList() { return s_cmd.serverCommands; }

// A negative count is refused and a large one capped: either would hold back every later
// line, "quit" included, for ever or for days.
void Cmd_Wait_f() {
  if (Cmd_Argc() != 2) {
    s_cmdBuf.waitCount = 1;
    return;
  }
  const char* arg = Cmd_GetArg(1);
  while (*arg == ' ' || *arg == '\t') arg++;
  if (*arg == '-') return;
  const long long count = strtoll(arg, nullptr, 10);
  s_cmdBuf.waitCount = static_cast<uint32_t>(count > CMDBUF_MAX_WAIT ? CMDBUF_MAX_WAIT : count);
}

void Cmd_InitBuiltins() {
  Cmd_ResetTokenizer();
  Cmd_AddCommand("exec", Cmd_ExecHandler, &s_cmd.execCmd);
  Cmd_AddCommand("queue", Cmd_QueueMarker, &s_cmd.queueCmd);
  Cmd_AddCommand("wait", Cmd_Wait_f, &s_cmd.waitCmd);
}

// ---- dispatch ----

static void Cmd_QueueRest(int localClient, const char* text) {
  // Everything after the word "queue" is the command to queue.
  const size_t len = strlen(text);
  CmdBuf_AddText(localClient, len > 5 ? text + 5 : "");
  CmdBuf_AddText(localClient, "\n");
}

static bool Cmd_ExecuteFound(int localClient, const char* text) {
  CmdFunction* cmd = Cmd_FindAndRaise(&s_cmd.commands, Cmd_GetArg(0));
  if (!cmd || !cmd->handler) {
    return false;
  }
  if (cmd->handler == Cmd_ServerMarker) {
    SV_WaitForServerThread();
    Com_UnwindIfErrorPending();
    Cmd_ExecuteServerCommand(text);
  } else if (cmd->handler == Cmd_QueueMarker) {
    Cmd_QueueRest(localClient, text);
  } else {
    cmd->handler();
  }
  return true;
}

static void Cmd_ExecuteTokenized(int localClient, int controller, const char* text) {
  Cmd_SetLevelClient(localClient, controller);
  if (Cmd_ExecuteFound(localClient, text)) {
    return;
  }
  if (Dvar_Command()) {
    return;
  }
  if (Dvar_GetBoolByHash(COM_DVAR_SERVER_RUNNING) && SV_IsLocalServerRunning() &&
      SV_GameConsoleCommand()) {
    return;
  }
  CL_ForwardCommandToServer(localClient, text);
}

void Cmd_ExecuteString(int localClient, int controller, const char* text) {
  Cmd_Tokenize(text);
  if (Cmd_Argc() == 0) {
    Cmd_PopTokenizer();
    return;
  }
  // A handler may raise an error; the level is given back on the way out either way.
  try {
    Cmd_ExecuteTokenized(localClient, controller, text);
  } catch (...) {
    Cmd_PopTokenizer();
    throw;
  }
  Cmd_PopTokenizer();
}

void Cmd_ExecuteServerCommand(const char* text) {
  Cmd_PushServerTokenizer(text);
  if (Cmd_ServerArgc() > 0) {
    CmdFunction* cmd = Cmd_FindAndRaise(&s_cmd.serverCommands, Cmd_ServerArg(0));
    if (cmd && cmd->handler) {
      try {
        cmd->handler();
      } catch (...) {
        Cmd_PopServerTokenizer();
        throw;
      }
    }
  }
  Cmd_PopServerTokenizer();
}
