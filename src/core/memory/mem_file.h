#pragma once
// Memory files: the compression lock as the error recovery releases it.

// Not built yet: ends the calling thread's open compression stream and forces the holder
// counts of the compression lock to 0.
void Com_ReleaseCompressionLockForError();
