#pragma once
// The command tokenizer: a line of command text split into arguments, nested so that a
// command can execute more commands. Two instances: the main tokenizer (main thread) and the
// server tokenizer (server thread, or the main thread while the server thread is held idle).

#include <cstdint>

constexpr int CMD_MAX_NESTING = 8;
constexpr int CMD_MAX_ARGV = 512;
constexpr int CMD_TEXT_POOL_SIZE = 16384;
constexpr int CMD_ARGS_CONCAT_SIZE = 4096;

// Main tokenizer.
void Cmd_PushTokenizer(const char* text, int argLimit);
void Cmd_Tokenize(const char* text);
void Cmd_PopTokenizer();
// Both tokenizers and their pools emptied, action notifications cleared (error recovery).
void Cmd_ResetTokenizer();

int Cmd_Argc();
const char* Cmd_GetArg(int index);
void Cmd_ArgsFrom(int start, char* buffer, int size);
void Cmd_ArgsConcat(char* buffer, int start);

// The local client and controller recorded by the current level (-1 and 0 until set).
void Cmd_SetLevelClient(int localClient, int controller);
int Cmd_LocalClientNum();
int Cmd_ControllerIndex();
int Cmd_TokenizerLevel();

// Server tokenizer.
void Cmd_PushServerTokenizer(const char* text);
void Cmd_PopServerTokenizer();
int Cmd_ServerArgc();
void Cmd_GetServerArg(int index, char* buffer, int size);
const char* Cmd_ServerArg(int index);
