/*
 * Finds and checks a script file's record, inflates its header stream, has header and byte code
 * verified, then walks the instructions once. The header is read strictly forward through one
 * shared cursor, so the order of the reader calls is the format: one read too many or too few
 * shifts everything after it. Scr_LoadOperand consumes what a single instruction needs and writes
 * the resulting ids over its operand. Cursor and header block are static, so one pass must end
 * before another begins.
 */
#include "script/scr_compile.h"

#include <cstdio>
#include <cstring>

#include "core/memory/hunk.h"
#include "core/platform/com_error.h"
#include "database/db_assettypes.h"
#include "database/db_rawfile.h"
#include "database/db_registry.h"
#include "script/scr_animtree.h"
#include "script/scr_canonical.h"
#include "script/scr_opcodes.h"
#include "script/scr_parser.h"
#include "script/scr_stringlist.h"
#include "script/scr_verify.h"
#include "script/scr_vm.h"

// The memory-tree usage of strings the byte code names.
static constexpr int SCR_STRING_USAGE_BYTECODE = 14;

// The next unread header byte and the end of the stream, one past its last byte.
static struct {
  const uint8_t* header;
  const uint8_t* headerEnd;
} s_scrLoadPass;

alignas(16) static uint8_t s_scrHeaderBlock[0x10000];

const ScriptFileAsset* Scr_FindScriptFileAsset(const char* name) {
  // A default asset counts as missing, so it is ruled out before the lookup.
  if (DB_IsXAssetDefault(ASSET_TYPE_SCRIPTFILE, name)) return nullptr;
  return static_cast<const ScriptFileAsset*>(DB_FindXAssetHeader(ASSET_TYPE_SCRIPTFILE, name, 0));
}

// The header stream was verified; the bounds hold anyway.
static uint32_t Scr_ReadHeaderU16() {
  // A short stream yields 0 and leaves the cursor where it is.
  if (s_scrLoadPass.headerEnd - s_scrLoadPass.header < 2) return 0;
  const uint32_t value = Scr_ReadU16(s_scrLoadPass.header);
  s_scrLoadPass.header += 2;
  return value;
}

static uint32_t Scr_ReadHeaderU32() {
  if (s_scrLoadPass.headerEnd - s_scrLoadPass.header < 4) return 0;
  const uint32_t value = Scr_ReadU32(s_scrLoadPass.header);
  s_scrLoadPass.header += 4;
  return value;
}

static const char* Scr_ReadHeaderText() {
  const char* text = reinterpret_cast<const char*>(s_scrLoadPass.header);
  const void* end = memchr(text, 0, static_cast<size_t>(s_scrLoadPass.headerEnd - s_scrLoadPass.header));
  // Without a terminator before the end, the result is an empty text and nothing is consumed.
  if (!end) return "";
  s_scrLoadPass.header = static_cast<const uint8_t*>(end) + 1;
  return text;
}

uint32_t Scr_ReadHeaderName() {
  uint32_t id = Scr_ReadHeaderU16();
  // A nonzero number is the id itself; 0 announces that the name follows as text. Either way the
  // final id enters the checksum once.
  if (!id) id = Scr_GetCanonicalId(Scr_ReadHeaderText());
  g_scrVm.checksum = Scr_FoldChecksum(g_scrVm.checksum, id);
  return id;
}

uint32_t Scr_ReadHeaderFileName() {
  const uint32_t number = Scr_ReadHeaderU16();
  if (!number) return Scr_CreateCanonicalFilename(Scr_ReadHeaderText());
  // Only a numbered file name is folded, and its decimal text becomes the canonical name: 300
  // gives "300". The fold depends on order: from 0, folding 2 then 3 gives 65, but 3 then 2 gives
  // 95.
  g_scrVm.checksum = Scr_FoldChecksum(g_scrVm.checksum, number);
  char text[16];
  snprintf(text, sizeof(text), "%u", number);
  return Scr_CreateCanonicalFilename(text);
}

// Low byte first whatever the host's order, with no alignment needed: 0x1234 is stored as 34 12.
static void Scr_WriteU16(uint8_t* p, uint32_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
}

static void Scr_WriteU32(uint8_t* p, uint32_t value) {
  for (int i = 0; i < 4; i++) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

static uint32_t Scr_BytecodeString(const char* text) {
  return SL_GetStringOfType(text, SL_USER_GAME, SCR_STRING_USAGE_BYTECODE);
}

// A tree name of 147 and 149: when given, it becomes the current tree.
static void Scr_ReadHeaderAnimTree(const uint8_t* pos) {
  // The text is consumed even when it is empty; the current tree then stays as it was.
  const char* tree = Scr_ReadHeaderText();
  if (tree[0]) Scr_UsingAnimTree(tree, pos);
}

static void Scr_LoadOperand(uint8_t* op) {
  uint8_t* operand = op + 1;
  switch (g_scrOpInfo[*op].operand) {
    case SCR_OPND_NAME: {
      uint32_t name = Scr_ReadU16(operand);
      // Placeholder names take their id from the header and are patched; smaller values are
      // already ids and have no header entry. Both paths fold the final id.
      if (name >= SCR_FIRST_PLACEHOLDER_NAME) {
        name = Scr_ReadHeaderName();
        Scr_WriteU16(operand, name);
      } else {
        g_scrVm.checksum = Scr_FoldChecksum(g_scrVm.checksum, name);
      }
      break;
    }
    case SCR_OPND_FAR:
    case SCR_OPND_FAR_COUNT: {
      // Read in separate statements because the stream has the file first, and C++ leaves the
      // evaluation order of call arguments open.
      const uint32_t file = Scr_ReadHeaderFileName();
      const uint32_t function = Scr_ReadHeaderName();
      Scr_AddFunctionReference(file, function, operand);
      break;
    }
    case SCR_OPND_CASES: {
      const uint32_t count = Scr_ReadU16(operand);
      for (uint32_t i = 0; i < count; i++) {
        uint8_t* entry = operand + 2 + i * SCR_CASE_ENTRY_SIZE;
        // Entries at or above the limit have no header text, so reading one for them would put the
        // stream out of step.
        if (Scr_ReadU32(entry) >= SCR_CASE_STRING_LIMIT) continue;
        const char* text = Scr_ReadHeaderText();
        // A text starting with byte 1 is consumed but leaves the entry unpatched.
        if (text[0] != 1) Scr_WriteU32(entry, Scr_BytecodeString(text));
      }
      break;
    }
    case SCR_OPND_STRING:
    case SCR_OPND_ISTRING:
      Scr_WriteU32(operand, Scr_BytecodeString(Scr_ReadHeaderText()));
      break;
    case SCR_OPND_ANIMATION: {
      // The tree text precedes the animation name in the stream, so it must be read first.
      Scr_ReadHeaderAnimTree(op);
      const uint32_t anim = SL_GetStringOfType(Scr_ReadHeaderText(), SL_USER_SCRIPT, SCR_STRING_USAGE_BYTECODE);
      Scr_AddAnimReference(operand, anim, op);
      break;
    }
    case SCR_OPND_ANIMTREE: {
      Scr_ReadHeaderAnimTree(op);
      uint8_t index = 0;
      Scr_GetUsingAnimTree(&index);
      *operand = index;
      break;
    }
    default:
      break;
  }
}

// A level-1 error: it never returns.
static void Scr_RefuseScriptFile(const char* name, const char* reason) {
  Com_Error(ERR_DROP, "\x1fscript file '%s' refused: %s", name, reason);
}

// The record as the zone gave it: lengths in range, the byte code inside the program region.
static const char* Scr_CheckScriptFileRecord(const ScriptFileAsset* asset) {
  const uint8_t* base = Scr_GetProgramBase();
  const uint64_t size = Scr_GetProgramSize();
  if (asset->compressedLen < 0 || (asset->compressedLen > 0 && !asset->buffer)) {
    return "its compressed header length is wrong";
  }
  if (asset->len < 0 || asset->len > SCR_MAX_HEADER_SIZE) return "its header length is out of range";
  // This bound also keeps the subtraction in the next check from wrapping. With a region of 100
  // bytes and 40 bytes of code, the code may start at offset 60 at the latest.
  if (asset->bytecodeLen < 1 || !asset->bytecode || static_cast<uint64_t>(asset->bytecodeLen) > size) {
    return "its byte code length is out of range";
  }
  if (!base || asset->bytecode < base || static_cast<uint64_t>(asset->bytecode - base) > size - asset->bytecodeLen) {
    return "its byte code lies outside the program region";
  }
  return nullptr;
}

void Scr_LoadScriptFile(uint32_t fileName) {
  const char* name = SL_ConvertToString(fileName);
  const ScriptFileAsset* asset = Scr_FindScriptFileAsset(name);
  if (!asset) return;
  if (const char* wrong = Scr_CheckScriptFileRecord(asset)) {
    Scr_RefuseScriptFile(name, wrong);
    return;
  }
  // Only the unused first byte is there: no function to record, and the header is not even
  // inflated.
  if (asset->bytecodeLen == 1) return;
  // A header that fits the block skips the temporary memory, which maps and unmaps pages for
  // every file of a level.
  const bool inBlock = static_cast<size_t>(asset->len) + 1 <= sizeof(s_scrHeaderBlock);
  auto* header = inBlock ? s_scrHeaderBlock
                         : static_cast<uint8_t*>(Hunk_AllocateTempMemoryHigh(static_cast<size_t>(asset->len) + 1));
  // With a length of 0 nothing is inflated, and the verifier still gets a terminated buffer.
  header[0] = 0;
  if (asset->len > 0) {
    const RawFile view = {asset->name, static_cast<uint32_t>(asset->compressedLen), static_cast<uint32_t>(asset->len),
                          reinterpret_cast<const char*>(asset->buffer)};
    if (!DB_InflateRawFileComplete(&view, reinterpret_cast<char*>(header), asset->len + 1)) {
      // Released before the refusal, which does not come back here to do it.
      if (!inBlock) Hunk_ClearTempMemoryHigh();
      Scr_RefuseScriptFile(name, "its header stream does not inflate");
      return;
    }
  }
  char reason[SCR_VERIFY_ERROR_SIZE];
  // Must precede the walk, which patches the byte code in place and trusts the lengths and counts
  // it reads.
  if (!Scr_VerifyScriptFile(asset, header, static_cast<uint32_t>(asset->len), reason, sizeof(reason))) {
    if (!inBlock) Hunk_ClearTempMemoryHigh();
    Scr_RefuseScriptFile(name, reason);
    return;
  }
  s_scrLoadPass.header = header;
  s_scrLoadPass.headerEnd = header + asset->len;
  uint8_t* code = asset->bytecode;
  const int32_t end = asset->bytecodeLen;
  int32_t nextFunction = 1;
  for (int32_t at = 1; at < end;) {
    // Each function opens with its length and name in the header, ahead of its instructions'
    // items. A function at 1 with length 10 puts the next record at 11.
    if (at == nextFunction) {
      const uint32_t length = Scr_ReadHeaderU32();
      g_scrVm.checksum = Scr_FoldChecksum(g_scrVm.checksum, length);
      const uint32_t function = Scr_ReadHeaderName();
      Scr_AddFunctionToFile(function, code + at);
      Scr_MarkLoadedFunction(asset, function, code + at, length);
      nextFunction = at + static_cast<int32_t>(length);
    }
    uint8_t* op = code + at;
    // The opcode is folded before its operand's ids; swapping the two would change the checksum.
    g_scrVm.checksum = Scr_FoldChecksum(g_scrVm.checksum, *op);
    Scr_LoadOperand(op);
    at += Scr_InstructionSize(op, end - at);
  }
  // Cleared before the temporary memory goes, so that the cursor never points into released pages.
  s_scrLoadPass = {};
  if (!inBlock) Hunk_ClearTempMemoryHigh();
}
