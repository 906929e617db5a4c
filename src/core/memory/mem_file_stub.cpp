#include "core/memory/mem_file.h"

// Not built yet: no memory file compresses.
void Com_ReleaseCompressionLockForError() {}
