#pragma once
// Attachment and furniture kits of custom weapons.

struct AttachmentDef;

// Not built yet: the kit's number, negative for an empty or unknown name (every name yet).
int Kit_FindAttachmentKit(const char* name);
// Not built yet: the same for furniture kits.
int Kit_FindFurnitureKit(const char* name);
// Not built yet: fills at most capacity attachments of the kit pair for that weapon and returns
// their count; 0 for an unknown kit (every kit yet).
int Kit_ExpandAttachments(const char* kitName, const char* furnitureName, const char* weaponBase,
                          const AttachmentDef** out, int capacity);
// Not built yet: up to max attachment names of the kit (none for an unknown kit, every kit yet).
int AttachKit_GetAttachmentNames(int kitId, const char** names, int max);
