#pragma once
// Compiled script files and the load pass: the byte code of a file is walked once, in step
// with its inflated header stream, recording its functions, patching names, strings and anim
// tree operands in place, handing far references to the linker and folding what it reads into
// the script checksum. A file is verified first, so that the pass and the execution loop never
// meet byte code they cannot run safely.

#include <cstddef>
#include <cstdint>

// The asset record as the asset database hands it over.
struct ScriptFileAsset {
  const char* name;
  int32_t compressedLen;  // bytes of the zlib header stream
  int32_t len;            // bytes of the header stream inflated
  int32_t bytecodeLen;    // bytes of byte code, its unused first byte included
  const uint8_t* buffer;  // the compressed header stream
  uint8_t* bytecode;
};
static_assert(sizeof(ScriptFileAsset) == 40);
static_assert(__builtin_offsetof(ScriptFileAsset, compressedLen) == 8);
static_assert(__builtin_offsetof(ScriptFileAsset, len) == 12);
static_assert(__builtin_offsetof(ScriptFileAsset, bytecodeLen) == 16);
static_assert(__builtin_offsetof(ScriptFileAsset, buffer) == 24);
static_assert(__builtin_offsetof(ScriptFileAsset, bytecode) == 32);

// The asset of a file (its canonical name's text), or null when it is missing or a default.
const ScriptFileAsset* Scr_FindScriptFileAsset(const char* name);

// The load pass for one file, with the current file's function object set (script loading).
void Scr_LoadScriptFile(uint32_t fileName);

// Header-stream readers of the running pass.
uint32_t Scr_ReadHeaderName();
uint32_t Scr_ReadHeaderFileName();

// Folds a value into the running script checksum.
inline uint32_t Scr_FoldChecksum(uint32_t h, uint32_t value) { return h * 31 + value; }

// More of the stored layout: offsets the zone loader's record tables take from these records.
static_assert(offsetof(ScriptFileAsset, name) == 0);
