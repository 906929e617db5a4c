#pragma once
// The script memory tree: tagged blocks for the script virtual machine and animation trees.

// Not built yet: a zeroed block of the size with the tag.
void* MT_Alloc(int size, int tag);
// Not built yet: gives a block of MT_Alloc back.
void MT_Free(void* block, int size);
