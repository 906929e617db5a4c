#pragma once
// Script client data: the configuration variables (flags 0x8 server, 0x10 client) that game
// scripts on the server change on the clients. Each listed variable is carried by its network
// index (list position + 1); server and client build the same list and compare its checksum.

#include <cstdint>

struct Dvar;
struct StringTable;

constexpr int NCS_DVAR_MAX_COUNT = 256;
constexpr int SCRIPT_CLIENT_DATA_SERVER_VALUE_MAX = 128;
constexpr const char* SCRIPT_CLIENT_DATA_TABLE = "mp/scriptClientData.csv";
// Flags of the variables the table registers.
constexpr uint32_t SCRIPT_CLIENT_DATA_CLIENT_FLAGS = 0x110;
constexpr uint32_t SCRIPT_CLIENT_DATA_SERVER_FLAGS = 0x18C;

void ScriptClientData_Init();
// As ScriptClientData_Init with the table given instead of looked up.
void ScriptClientData_InitFromTable(const StringTable* table);
void ScriptClientData_Load();
void ScriptClientData_LoadTable(const StringTable* table);
void ScriptClientData_Shutdown();
void ScriptClientData_ResetAll();
bool ScriptClientData_GetDvarIndex(const Dvar* dvar, int* index);
bool ScriptClientData_GetByNetIndex(int index, Dvar** dvar);
bool ScriptClientData_AddNetConstStrings();
uint32_t ScriptClientData_GetChecksum();
