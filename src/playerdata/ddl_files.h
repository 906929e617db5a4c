#pragma once
// DDL definitions by file name and contexts over stored DDL bytes, as player data, match data
// and match rules bind them.

#include <cstdint>

struct DDLAsset;
struct DDLContext;
struct DDLDef;

// The newest definition of the name; a drop error "Missing DDL file" when there is none.
const DDLDef* DDL_LoadRequiredFile(const char* fileName);
// Opens the bytes as they are (version check, conversion); when that fails, a fresh zeroed
// layout over the same bytes. No write notify. False when neither binds.
bool DDL_OpenOrCreateBuffer(uint8_t* buffer, int size, const DDLDef* ddlDef, DDLContext* context);
// The checksum of the newest "mp/playerdata.ddl" (the drop error when it is missing), and its
// version (-1 when missing).
uint32_t PlayerData_GetDefinitionChecksum();
int PlayerData_GetDefinitionVersion();

// The DDL runtime's asset hooks: whether a "ddl" asset of the name exists, and the asset.
bool PlayerData_DDLAssetExists(const char* name);
const DDLAsset* PlayerData_FindDDLAsset(const char* name, int allowDefault);
