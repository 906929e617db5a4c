#pragma once
// The verifier of compiled script files. Before the load pass touches a file, every function
// is walked: instructions and their header-stream entries must lie inside their bounds, jumps
// must land on instructions of their own function, near calls on functions of the file, and
// builtins must be registered. Then each function is run abstractly: the values above its
// frame marker (with the call markers among them), its locals and whether the object and field
// registers hold what the byte code sets them to are followed along every path, and must agree
// where paths meet. The execution loop then needs no checks of its own but one at each call:
// SCR_MAX_FRAME_HEIGHT values and SCR_MAX_FRAME_LOCALS locals of room for the callee.

#include <cstddef>
#include <cstdint>

#include "script/scr_compile.h"

constexpr int SCR_MAX_FRAME_HEIGHT = 255;
constexpr int SCR_MAX_FRAME_LOCALS = 255;
constexpr int SCR_MAX_FILE_FUNCTIONS = 16384;
constexpr int32_t SCR_MAX_HEADER_SIZE = 0x400000;
constexpr int SCR_VERIFY_ERROR_SIZE = 256;

// True when the file may be loaded; otherwise error holds the reason. The header stream is the
// inflated one; the builtins are those registered now.
bool Scr_VerifyScriptFile(const ScriptFileAsset* asset, const uint8_t* header, uint32_t headerLen, char* error,
                          size_t errorSize);

// What a frame holds where it resumes at pos inside a loaded function: the values above its
// frame marker (SCR_HEIGHT_DYNAMIC after a wait for a notify, whose arguments come on top), the
// marker slots among them (bit k - 1 for the k-th value), and its locals.
constexpr int SCR_HEIGHT_DYNAMIC = -2;
struct ScriptResumeShape {
  int height;
  int locals;
  uint64_t markers[4];
};
// False when pos is not where a frame of that function can resume: right after a call
// instruction (a caller's frame) or after a wait (the waiting frame).
bool Scr_GetResumeShape(const uint8_t* functionStart, const uint8_t* functionEnd, const uint8_t* pos, bool waiting,
                        ScriptResumeShape* shape);
