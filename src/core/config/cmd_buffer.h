#pragma once
// The command buffer (text queued for the main frame, split into lines), the two command
// registries and the dispatch of one command line.

#include <cstdint>

constexpr int CMDBUF_SIZE = 65536;
constexpr int CMDBUF_MAX_CALLBACKS = 32;
constexpr int CMD_MAX_LINE_CHARS = 4095;
constexpr int CMD_LINE_BUFFER_SIZE = CMD_MAX_LINE_CHARS + 1;
// The longest "wait": buffer executions (two a frame), about ten seconds at 100 fps.
constexpr int CMDBUF_MAX_WAIT = 2000;

typedef void (*CmdHandler)();
typedef void (*CmdBufCallback)(int localClient);
typedef void (*CmdLineFunc)(int localClient, int controller, const char* line);

// A console command; the record is static storage of its registrant.
struct CmdFunction {
  CmdFunction* next;
  const char* name;
  CmdHandler handler;
};

void CmdBuf_Init();
void CmdBuf_AddText(int localClient, const char* text);
void CmdBuf_InsertText(int localClient, const char* text);
void CmdBuf_AddCallback(int localClient, CmdBufCallback callback);
void CmdBuf_Execute(int localClient, int controller);
void CmdBuf_ExecuteBuffer(int localClient, int controller, const char* text);
void CmdBuf_ExecuteText(int localClient, int controller, const char* text, CmdLineFunc lineFunc);
// The queued text, for inspection.
int CmdBuf_GetLength();
const char* CmdBuf_GetText();

// Handlers that mark special entries of the command list.
void Cmd_ServerMarker();
void Cmd_QueueMarker();

void Cmd_AddCommand(const char* name, CmdHandler handler, CmdFunction* record);
void Cmd_AddServerCommand(const char* name, CmdHandler handler, CmdFunction* record);
void Cmd_RemoveCommand(const char* name);
void Cmd_ClearCommandLists();
void Cmd_InitBuiltins();
// The head of each list (newest or most recently found first).
const CmdFunction* Cmd_GetCommandList();
const CmdFunction* Cmd_GetServerCommandList();

void Cmd_ExecuteString(int localClient, int controller, const char* text);
void Cmd_ExecuteServerCommand(const char* text);
void Cmd_Wait_f();
