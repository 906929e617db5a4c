#pragma once
// The texture streaming's shared staging region, set up with virtual memory.

// [base, end): where streamed levels are read to when their texels need not be kept.
void R_StreamSetStagingRegion(void* base, void* end);
