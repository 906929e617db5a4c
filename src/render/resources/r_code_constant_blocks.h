#pragma once
// A local client's blocks of renderer code constants, read and written whole by index. Every scene
// view of the client carries a copy of them in its frame.

constexpr int R_CODE_CONSTANT_BLOCKS = 8;
constexpr int R_CODE_CONSTANT_BLOCK_VALUES = 16;

// Out-of-range clients or blocks read zeros and write nothing.
void R_GetCodeConstantBlock(int localClient, int block, float* out);
void R_SetCodeConstantBlock(int localClient, int block, const float* values);
