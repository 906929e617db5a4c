#include "bgame/weapons/bg_weapon_models.h"

// Not built yet: attachments carry no models, and no camouflage is chosen.
const void* BG_GetAttachmentWorldModel(const AttachmentDef*) { return nullptr; }
const void* BG_GetAttachmentViewModel(const AttachmentDef*) { return nullptr; }
uint32_t BG_GetCurrentCamo() { return 0; }
