#include "playerdata/ddl_files.h"

#include "core/platform/com_error.h"
#include "core/text/ddl_buffer.h"
#include "core/text/ddl_def.h"

const DDLDef* DDL_LoadRequiredFile(const char* fileName) {
  const DDLDef* def = DDL_GetLatestDefByName(fileName);
  if (!def) Com_Error(ERR_DROP, "Missing DDL file '%s'", fileName);
  return def;
}

bool DDL_OpenOrCreateBuffer(uint8_t* buffer, int size, const DDLDef* ddlDef, DDLContext* context) {
  return DDL_OpenBuffer(buffer, size, ddlDef, context, nullptr, nullptr) ||
         DDL_BufferInit(buffer, size, ddlDef, context, nullptr, nullptr);
}

uint32_t PlayerData_GetDefinitionChecksum() { return DDL_LoadRequiredFile("mp/playerdata.ddl")->checksum; }

int PlayerData_GetDefinitionVersion() {
  const DDLDef* def = DDL_GetLatestDefByName("mp/playerdata.ddl");
  return def ? def->version : -1;
}
