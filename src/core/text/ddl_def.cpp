/*
 * Finds DDL definitions by asset name and version, and resolves names and hashes to indices in
 * their tables. Asset lookups go through the callback table that DDL_Init copies into s_ddl; until
 * then its entries are null and they find nothing. An asset carries its versions as a chain linked
 * by next, walked from ddlDef. DDL_FindMemberByHash and DDL_FindEnumValue check an index from a
 * hash block against the member count before returning it.
 */
#include "core/text/ddl_def.h"

#include <cstring>

#include "core/text/ddl_local.h"

struct DDLGlobals {
  DDLCallbacks callbacks;
};

static DDLGlobals s_ddl;

const DDLCallbacks* DDL_Callbacks() { return &s_ddl.callbacks; }

bool DDL_Init(const DDLCallbacks* callbacks) {
  DDL_PrintInfo("Initializing %s\n", "DDL system");
  // Copied by value, so the caller's table need not outlive this call, but later changes to it
  // have no effect here.
  s_ddl.callbacks = *callbacks;
  return true;
}

// Without an isReady entry no asset counts as ready, so the lookups below report a miss.
static bool DDL_IsReady(const char* name) {
  return s_ddl.callbacks.isReady && s_ddl.callbacks.isReady(name);
}

const DDLAsset* DDL_FindDdlAsset(const char* name) {
  if (!DDL_IsReady(name) || !s_ddl.callbacks.findAsset) {
    return nullptr;
  }
  return s_ddl.callbacks.findAsset(name, 0);
}

bool DDL_DefExists(const char* name) {
  return DDL_IsReady(name) && s_ddl.callbacks.assetExists && s_ddl.callbacks.assetExists(name);
}

const DDLDef* DDL_GetLatestDefByName(const char* name) {
  const DDLAsset* asset = DDL_FindDdlAsset(name);
  if (!asset) {
    return nullptr;
  }
  const DDLDef* best = nullptr;
  for (const DDLDef* def = asset->ddlDef; def; def = def->next) {
    // The chain needs no version order, since the whole of it is scanned. Of two equal versions
    // the earlier one wins.
    if (!best || def->version > best->version) {
      best = def;
    }
  }
  return best;
}

static const DDLDef* DDL_FindVersionInChain(const DDLAsset* asset, int version) {
  if (!asset) {
    return nullptr;
  }
  for (const DDLDef* def = asset->ddlDef; def; def = def->next) {
    if (def->version == version) {
      return def;
    }
  }
  return nullptr;
}

const DDLDef* DDL_GetDefByVersion(const char* name, int version) {
  if (version == 0 || !name) {
    return nullptr;
  }
  const DDLDef* def = DDL_FindVersionInChain(DDL_FindDdlAsset(name), version);
  if (def) {
    return def;
  }
  if (!s_ddl.callbacks.copy || !s_ddl.callbacks.append) {
    return nullptr;
  }
  // "<name without .ddl>_archive.ddl"
  char archiveName[DDL_NAME_BUFFER_SIZE];
  // Drops the last four characters without checking that they are ".ddl": "stats.ddl" has 9, so
  // keep is 5 and the archive is "stats_archive.ddl". The size passed to copy is keep + 1, to
  // count the terminator.
  int keep = static_cast<int>(strlen(name)) - 4;
  if (keep < 0) {
    keep = 0;
  }
  if (keep > DDL_NAME_BUFFER_SIZE - 1) {
    keep = DDL_NAME_BUFFER_SIZE - 1;
  }
  s_ddl.callbacks.copy(archiveName, name, keep + 1);
  s_ddl.callbacks.append(archiveName, DDL_NAME_BUFFER_SIZE, "_archive.ddl");
  if (!DDL_DefExists(archiveName)) {
    return nullptr;
  }
  return DDL_FindVersionInChain(DDL_FindDdlAsset(archiveName), version);
}

uint32_t DDL_HashName(const char* text) {
  return s_ddl.callbacks.hash ? s_ddl.callbacks.hash(text, 0) : 0;
}

bool DDL_IsRestrictedName(const char* name) { return name && name[0] == '_'; }

int DDL_FindMemberByNameInBlock(const HashIndexBlock* block, const char* name) {
  return DDL_FindMemberInBlock(block, DDL_HashName(name));
}

int DDL_FindMemberByHash(const DDLStructDef* structDef, uint32_t hash) {
  if (!structDef) {
    return -1;
  }
  int index = DDL_FindMemberInBlock(&structDef->hashTableUpper, hash);
  // The second block is searched only on a miss in the first, so a hash present in both resolves
  // through the first.
  if (index < 0) {
    index = DDL_FindMemberInBlock(&structDef->hashTableLower, hash);
  }
  // An index outside the member array is a damaged definition, treated as not found.
  if (index < 0 || index >= structDef->memberCount || !structDef->members) {
    return -1;
  }
  return index;
}

int DDL_FindRootMemberByName(const DDLDef* ddlDef, const char* name) {
  return DDL_FindMemberByHash(DDL_GetStruct(ddlDef, 0), DDL_HashName(name));
}

int DDL_FindEnumValue(const DDLDef* ddlDef, int enumIndex, uint32_t hash) {
  const DDLEnumDef* enumDef = DDL_GetEnum(ddlDef, enumIndex);
  if (!enumDef) {
    return -1;
  }
  int index = DDL_FindMemberInBlock(&enumDef->hashTable, hash);
  if (index < 0 || index >= enumDef->memberCount) {
    return -1;
  }
  return index;
}

const DDLStructDef* DDL_GetStruct(const DDLDef* ddlDef, int index) {
  if (!ddlDef || !ddlDef->structList || index < 0 || index >= ddlDef->structCount) {
    return nullptr;
  }
  return &ddlDef->structList[index];
}

const DDLEnumDef* DDL_GetEnum(const DDLDef* ddlDef, int index) {
  if (!ddlDef || !ddlDef->enumList || index < 0 || index >= ddlDef->enumCount) {
    return nullptr;
  }
  return &ddlDef->enumList[index];
}
