#include "playerdata/kit.h"

// Not built yet: no kit tables are loaded, so no kit is known.
int Kit_FindAttachmentKit(const char*) { return -1; }
int Kit_FindFurnitureKit(const char*) { return -1; }
int Kit_ExpandAttachments(const char*, const char*, const char*, const AttachmentDef**, int) {
  return 0;
}
int AttachKit_GetAttachmentNames(int, const char**, int) { return 0; }
