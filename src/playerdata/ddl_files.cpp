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
