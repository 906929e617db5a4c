#pragma once
// Bindable action names and the per-player action notifications that game scripts request.

#include <cstdint>

struct MemFile;

constexpr int CMD_ACTION_COUNT = 110;
constexpr int CMD_MAX_ACTION_NOTIFIES = 512;

int Cmd_FindActionCommand(const char* name);
const char* Cmd_GetActionName(int index);

void Cmd_AddActionNotify(int localClient, const char* actionName, uint32_t notifyString);
void Cmd_RemoveActionNotify(int localClient, const char* actionName, uint32_t notifyString);
void Cmd_ClearActionNotifies();
int Cmd_ActionNotifyCount();
void Cmd_NotifyAction(int localClient, const char* actionName);
// The action index is the integer of server-tokenizer argument 1.
void Cmd_NotifyActionIndex(int localClient);

// The game-state archive form: u32 count, then per entry u32 local client, u16 action index
// and the notify name as a memory-file string.
void Cmd_SaveActionNotifies(MemFile* file);
void Cmd_LoadActionNotifies(MemFile* file);
