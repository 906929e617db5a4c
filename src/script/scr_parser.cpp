/*
 * Loads script files with the files they call into, and patches the calls between them.
 * Scr_BeginLoadScripts creates the load tables; Scr_LoadScript then loads a file, recurses into
 * the files it queued and links it last. A call to a file that is not linked yet waits in the
 * pending table until that file's own link step. Scr_EndLoadScripts drops these tables, but the
 * maps of function bounds stay for lookups by code position until Scr_FreeScripts clears them.
 */
#include "script/scr_parser.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/memory/hunk.h"
#include "core/memory/scratch.h"
#include "core/memory/vmem.h"
#include "core/platform/com_error.h"
#include "game/script/gsc_builtins.h"
#include "script/scr_animtree.h"
#include "script/scr_canonical.h"
#include "script/scr_class.h"
#include "script/scr_compile.h"
#include "script/scr_memory.h"
#include "script/scr_memtree.h"
#include "script/scr_opcodes.h"
#include "script/scr_stringlist.h"
#include "script/scr_variable.h"
#include "script/scr_vm.h"

// Only the integer type of the entry is tested, not this value.
constexpr uint32_t SCR_LOADED_FILE_MARK = 1;
// In a pending entry key 0 holds the count, and the waiting operands use keys 1 to count.
constexpr uint32_t SCR_PENDING_COUNT_NAME = 0;
// The extra word makes room for an end bit at the offset just past the last byte: a region of 128
// bytes needs bit 128, which lies in word 2.
constexpr uint64_t SCR_CODE_MAP_WORDS = VMEM_SCRIPT_CODE_SIZE / 64 + 1;

struct ScriptLoadGlobals {
  uint32_t loadedScripts;       // file name -> undefined while loading, an integer once linked
  uint32_t scriptsFunctions;    // file name -> function object
  uint32_t pendingReferences;   // file name -> function name -> {count, operands}
  uint32_t currentFunctions;    // the function object of the file the load pass runs on
  // Used only to name the file in the link error.
  uint32_t linkingFile;
  // One buffer shared by all nested loads; each level owns the stretch that starts at the cursor
  // it was given.
  uint32_t* farFiles;
  int farCursor;
  const uint8_t* programBase;
  uint64_t programSize;
  // One bit per byte of the program region: where loaded functions begin, and where they end.
  uint64_t functionStarts[SCR_CODE_MAP_WORDS];
  uint64_t functionEnds[SCR_CODE_MAP_WORDS];
  // Positions whose runtime errors were reported.
  uint64_t reported[SCR_CODE_MAP_WORDS];
  // The loaded functions in load order, with their files.
  struct {
    uint32_t start;  // offset in the program region
    uint16_t name;
    uint16_t file;
  } functions[SCR_MAX_LOADED_FUNCTIONS];
  // Entries of functions at or beyond this count are stale, since clearing resets just the count.
  uint32_t functionCount;
  const ScriptFileAsset* files[SCR_MAX_LOADED_FILES];
  uint32_t fileCount;
};

static ScriptLoadGlobals s_scrLoad;

// The program region

const uint8_t* Scr_GetProgramBase() { return s_scrLoad.programBase; }
uint64_t Scr_GetProgramSize() { return s_scrLoad.programSize; }

// The range is half open: the address at base + size is outside. With no base set the answer is
// false for all addresses.
bool Scr_IsInScriptCode(const void* address) {
  const uint8_t* p = static_cast<const uint8_t*>(address);
  return s_scrLoad.programBase && p >= s_scrLoad.programBase &&
         static_cast<uint64_t>(p - s_scrLoad.programBase) < s_scrLoad.programSize;
}

// The table's id is nonzero from Scr_BeginLoadScripts until Scr_EndLoadScripts.
bool Scr_IsLoadingScripts() { return s_scrLoad.loadedScripts != 0; }

// The upper part of the offset selects the word and the low six bits the bit: offset 130 is bit 2
// of word 2.
static void Scr_SetCodeBit(uint64_t* map, uint64_t offset) { map[offset >> 6] |= uint64_t{1} << (offset & 63); }
static bool Scr_CodeBit(const uint64_t* map, uint64_t offset) { return (map[offset >> 6] >> (offset & 63)) & 1; }

// A function that does not fit in the program region is ignored without an error. One that ends
// exactly at the region's end is accepted.
void Scr_MarkLoadedFunction(const ScriptFileAsset* file, uint32_t name, const uint8_t* start, uint32_t length) {
  if (!Scr_IsInScriptCode(start)) return;
  const uint64_t at = static_cast<uint64_t>(start - s_scrLoad.programBase);
  if (at + length > s_scrLoad.programSize) return;
  ScriptLoadGlobals& g = s_scrLoad;
  // Only the last file is compared, so functions of one file should be marked in a row; a file
  // that comes back after another one takes a second entry.
  if (!g.fileCount || g.files[g.fileCount - 1] != file) {
    if (g.fileCount == SCR_MAX_LOADED_FILES) {
      Com_Error(ERR_DROP, "\x1fmore than %d script files in one level", SCR_MAX_LOADED_FILES);
    }
    g.files[g.fileCount++] = file;
  }
  if (g.functionCount == SCR_MAX_LOADED_FUNCTIONS) {
    Com_Error(ERR_DROP, "\x1fmore than %d script functions in one level", SCR_MAX_LOADED_FUNCTIONS);
  }
  g.functions[g.functionCount++] = {static_cast<uint32_t>(at), static_cast<uint16_t>(name),
                                    static_cast<uint16_t>(g.fileCount - 1)};
  Scr_SetCodeBit(g.functionStarts, at);
  // The end bit lies one past the last byte: start 100 and length 20 set bits 100 and 120. Bit 120
  // may also be the start of the next function, so starts and ends need separate maps.
  Scr_SetCodeBit(g.functionEnds, at + length);
}

// The bit maps give the start of the function around pos, and a linear search then finds its list
// entry. site is written only when the result is true.
bool Scr_FindCodeSite(const uint8_t* pos, ScriptCodeSite* site) {
  const uint8_t* start;
  const uint8_t* end;
  if (!Scr_FindLoadedFunction(pos, &start, &end)) return false;
  const uint32_t at = static_cast<uint32_t>(start - s_scrLoad.programBase);
  for (uint32_t i = 0; i < s_scrLoad.functionCount; i++) {
    if (s_scrLoad.functions[i].start != at) continue;
    const ScriptFileAsset* file = s_scrLoad.files[s_scrLoad.functions[i].file];
    *site = {file->name, s_scrLoad.functions[i].name, start, file->bytecode};
    return true;
  }
  return false;
}

// True just for the first call with a given position, which lets a caller report an error there
// once. Positions outside the program region give false.
bool Scr_MarkReportedPosition(const uint8_t* pos) {
  if (!Scr_IsInScriptCode(pos)) return false;
  const uint64_t at = static_cast<uint64_t>(pos - s_scrLoad.programBase);
  if (Scr_CodeBit(s_scrLoad.reported, at)) return false;
  Scr_SetCodeBit(s_scrLoad.reported, at);
  return true;
}

bool Scr_IsLoadedFunctionStart(const uint8_t* pos) {
  return Scr_IsInScriptCode(pos) &&
         Scr_CodeBit(s_scrLoad.functionStarts, static_cast<uint64_t>(pos - s_scrLoad.programBase));
}

bool Scr_FindLoadedFunction(const uint8_t* pos, const uint8_t** start, const uint8_t** end) {
  if (!Scr_IsInScriptCode(pos)) return false;
  const uint64_t at = static_cast<uint64_t>(pos - s_scrLoad.programBase);
  // The nearest function start at or before pos with no function end between.
  uint64_t s = at;
  // The start is tested before the end, so touching functions resolve correctly: with functions at
  // 100-120 and 120-150, position 130 walks back to 120 and stops there as a start.
  for (;;) {
    if (Scr_CodeBit(s_scrLoad.functionStarts, s)) break;
    // An end bit at pos itself does not stop the walk; the final check on at settles that case.
    if (s == 0 || (s != at && Scr_CodeBit(s_scrLoad.functionEnds, s))) return false;
    s--;
  }
  uint64_t e = s + 1;
  while (e <= s_scrLoad.programSize && !Scr_CodeBit(s_scrLoad.functionEnds, e)) e++;
  // Catches a position just past a function: for a lone function at 100-120, position 120 walks
  // back to 100, finds end 120 and fails because at is not below it.
  if (e > s_scrLoad.programSize || at >= e) return false;
  *start = s_scrLoad.programBase + s;
  *end = s_scrLoad.programBase + e;
  return true;
}

// The lists need no wiping, as their counts bound all reads.
static void Scr_ClearLoadedFunctions() {
  memset(s_scrLoad.functionStarts, 0, sizeof(s_scrLoad.functionStarts));
  memset(s_scrLoad.functionEnds, 0, sizeof(s_scrLoad.functionEnds));
  memset(s_scrLoad.reported, 0, sizeof(s_scrLoad.reported));
  s_scrLoad.functionCount = 0;
  s_scrLoad.fileCount = 0;
}

// Errors

void Scr_LinkFatalError(const void*, const char* fmt, ...) {
  char text[1024];
  va_list args;
  va_start(args, fmt);
  vsnprintf(text, sizeof(text), fmt, args);
  va_end(args);
  // The finished text goes through "%s", so a percent sign in it is not taken as a format again.
  // Text beyond 1023 characters is cut.
  Sys_Error("%s", text);
}

// Falls back to the number, such as "#123", when no text is known. That fallback lives in one
// static buffer, so the next fallback overwrites it; use or copy the result before calling again.
const char* Scr_GetFunctionNameText(uint32_t name) {
  if (const char* text = Scr_GetCanonicalText(name)) return text;
  static char number[16];
  snprintf(number, sizeof(number), "#%u", name);
  return number;
}

// The loading phase

void Scr_BeginLoadScripts() {
  Hunk_ReleaseTemp();
  MT_ResetRotors();
  g_scrVm.loading = 1;
  // The three tables exist only during the loading phase; storing this id is also what makes
  // Scr_IsLoadingScripts true.
  s_scrLoad.loadedScripts = Scr_AllocArray();
  s_scrLoad.scriptsFunctions = Scr_AllocArray();
  s_scrLoad.pendingReferences = Scr_AllocArray();
  Scr_AllocUserHunks();
  Scr_ForgetKeyTypeList();
  s_scrLoad.programBase = VMem_GetScriptCodeBase(&s_scrLoad.programSize);
  Scr_AllocCanonicalNames();
  Scr_BeginAnimTrees(SCR_GAME_ANIMTREE_SET);
  Scr_ClearBuiltins();
  int error = 0;
  GScr_RegisterAllFunctions(0, &error);
  GScr_RegisterAllMethods(0, &error);
}

// Adds to the file that ScriptCompile made current, so it must be called while that file is being
// loaded. The VAR_CODEPOS type is what linking and lookups accept as a known function.
void Scr_AddFunctionToFile(uint32_t functionName, const uint8_t* codePos) {
  const uint32_t functions = s_scrLoad.currentFunctions;
  const uint32_t child = Scr_GetNewVariable(functions, functionName);
  ScriptChildVariable* c = Scr_GetChild(Scr_PoolOf(functions), child);
  c->type = VAR_CODEPOS;
  c->value.codePosValue = reinterpret_cast<const char*>(codePos);
}

// A file still being loaded has a key of undefined type and counts as not loaded.
static bool Scr_IsFileLoaded(uint32_t fileName) {
  const uint32_t child = Scr_FindVariable(s_scrLoad.loadedScripts, fileName);
  return child && Scr_GetChildType(s_scrLoad.loadedScripts, child) == VAR_INTEGER;
}

static void Scr_WriteFunctionOffset(uint8_t* operand, const uint8_t* target) {
  if (!Scr_WriteCodeOffset(operand, target)) {
    Com_Error(ERR_DROP, "\x1f" "a far call lies more than 2 MiB from its function");
  }
}

// Takes over the caller's reference to fileName and releases it on each path. The call is patched
// at once if the target file is linked; otherwise the operand's address is queued for
// Scr_LinkScriptFile.
void Scr_AddFunctionReference(uint32_t fileName, uint32_t functionName, uint8_t* operand) {
  const uint32_t all = s_scrLoad.scriptsFunctions;
  // A file is queued for loading only at its first mention. A file being loaded already has its
  // key here, so calls back into it do not queue it again.
  if (!Scr_FindVariable(all, fileName)) {
    if (s_scrLoad.farCursor >= SCR_MAX_FAR_FILES) {
      SL_RemoveRefToString(fileName);
      Com_Error(ERR_DROP, "\x1fScriptCompile: MAX_PRECACHE_ENTRIES exceeded when adding far_function_count");
      return;
    }
    // The queued id carries no reference of its own; the key created below keeps the name alive.
    s_scrLoad.farFiles[s_scrLoad.farCursor++] = fileName;
  }
  // The scripts-functions key holds the name from here on, so that an error that ends the
  // load leaves no reference behind.
  const uint32_t functions = Scr_GetObjectOfVariable(all, Scr_GetVariable(all, fileName));
  SL_RemoveRefToString(fileName);
  const uint32_t pendingAll = s_scrLoad.pendingReferences;
  const uint32_t pending = Scr_GetObjectOfVariable(pendingAll, Scr_GetVariable(pendingAll, fileName));
  if (Scr_IsFileLoaded(fileName)) {
    const uint32_t child = Scr_FindVariable(functions, functionName);
    if (!child || Scr_GetChildType(functions, child) != VAR_CODEPOS) {
      Com_Error(ERR_DROP, "\x1funknown function '%s' in '%s'", Scr_GetFunctionNameText(functionName),
                SL_ConvertToString(fileName));
      return;
    }
    Scr_WriteFunctionOffset(operand, reinterpret_cast<const uint8_t*>(Scr_GetChildValue(functions, child).codePosValue));
    return;
  }
  const uint32_t entry = Scr_GetObjectOfVariable(pending, Scr_GetVariable(pending, functionName));
  const uint32_t countChild = Scr_GetVariable(entry, SCR_PENDING_COUNT_NAME);
  ScriptChildVariable* count = Scr_GetChild(Scr_PoolOf(entry), countChild);
  // A new entry has no integer count yet and starts at 0. The third call to one function finds 2,
  // stores its operand under key 3 and sets the count to 3.
  const int32_t n = count->type == VAR_INTEGER ? count->value.intValue : 0;
  ScriptChildVariable* slot = Scr_GetChild(Scr_PoolOf(entry), Scr_GetNewVariable(entry, static_cast<uint32_t>(n + 1)));
  slot->type = VAR_CODEPOS;
  slot->value.codePosValue = reinterpret_cast<const char*>(operand);
  count->type = VAR_INTEGER;
  count->value.intValue = n + 1;
}

// Writes the target into each operand that waits for a function of this file, then empties the
// pending object. Run it after the file's functions are recorded, or its own names would be
// unknown.
void Scr_LinkScriptFile(uint32_t functions, uint32_t pending) {
  for (uint32_t e = Scr_GetFirstChild(pending); e; e = Scr_GetNextSibling(pending, e)) {
    const uint32_t functionName = Scr_GetChildName(pending, e);
    const uint32_t entry = Scr_GetChildValue(pending, e).pointerValue;
    const uint32_t countChild = Scr_FindVariable(entry, SCR_PENDING_COUNT_NAME);
    const int32_t count = countChild && Scr_GetChildType(entry, countChild) == VAR_INTEGER
                              ? Scr_GetChildValue(entry, countChild).intValue
                              : 0;
    const uint32_t function = Scr_FindVariable(functions, functionName);
    const bool known = function && Scr_GetChildType(functions, function) == VAR_CODEPOS;
    // A call into a function a file lacks comes from outside input: the load is refused.
    if (!known && (function || count >= 1)) {
      Com_Error(ERR_DROP, "\x1funknown function '%s' in '%s'", Scr_GetFunctionNameText(functionName),
                SL_ConvertToString(s_scrLoad.linkingFile));
      return;
    }
    if (function) {
      const uint8_t* target = reinterpret_cast<const uint8_t*>(Scr_GetChildValue(functions, function).codePosValue);
      for (int32_t i = 1; i <= count; i++) {
        const uint32_t child = Scr_FindVariable(entry, static_cast<uint32_t>(i));
        if (!child) continue;
        uint8_t* operand = reinterpret_cast<uint8_t*>(const_cast<char*>(Scr_GetChildValue(entry, child).codePosValue));
        Scr_WriteFunctionOffset(operand, target);
        // Removes from entry, not from pending, so the outer walk over siblings is not disturbed.
        Scr_RemoveVariable(entry, child);
      }
    }
    if (countChild) Scr_RemoveVariable(entry, countChild);
  }
  Scr_ClearObject(pending);
}

// Loads the file, then the files it queued, and links last, so calls that those files make back
// into this one are patched too. If A and B call each other, B finds A unlinked and queues its
// calls, and A's link step resolves them.
void ScriptCompile(uint32_t functions, uint32_t pending, uint32_t loadedChild, uint32_t* farFiles, int used,
                   uint32_t fileName) {
  s_scrLoad.currentFunctions = functions;
  Scr_SetUsingAnimTree(0, 0);
  s_scrLoad.farFiles = farFiles;
  s_scrLoad.farCursor = used;
  Scr_LoadScriptFile(fileName);
  // Must be read before the loop, because each nested load replaces the shared cursor.
  const int added = s_scrLoad.farCursor - used;
  for (int i = 0; i < added; i++) {
    // Nested loads start behind this level's entries: with used 0 and two files added they write
    // from index 2, so the entries still to be visited survive.
    Scr_LoadScriptInternal(SL_ConvertToString(farFiles[used + i]), farFiles, used + added);
  }
  s_scrLoad.linkingFile = fileName;
  Scr_LinkScriptFile(functions, pending);
  // Marked only after linking. From here on Scr_AddFunctionReference patches calls to this file
  // directly.
  ScriptChildVariable* loaded = Scr_GetChild(Scr_PoolOf(s_scrLoad.loadedScripts), loadedChild);
  loaded->type = VAR_INTEGER;
  loaded->value.intValue = SCR_LOADED_FILE_MARK;
}

// Returns the file's function object, or 0 if a known file has none. A file already loaded or
// still loading is not compiled again, which ends the recursion when files call each other in a
// circle.
uint32_t Scr_LoadScriptInternal(const char* name, uint32_t* farFiles, int used) {
  const uint32_t fileName = Scr_CreateCanonicalFilename(name);
  const uint32_t all = s_scrLoad.scriptsFunctions;
  if (Scr_FindVariable(s_scrLoad.loadedScripts, fileName)) {
    const uint32_t child = Scr_FindVariable(all, fileName);
    SL_RemoveRefToString(fileName);
    return child ? Scr_GetChildValue(all, child).pointerValue : 0;
  }
  // The key is created before compiling, so that nested loads already see this file as in
  // progress.
  const uint32_t loadedChild = Scr_GetNewVariable(s_scrLoad.loadedScripts, fileName);
  // The loaded-scripts key holds the name from here on.
  SL_RemoveRefToString(fileName);
  // The caller may be in the middle of loading another file, so its animation tree is put aside
  // and restored at the end.
  uint8_t savedIndex = 0;
  const uint32_t savedTree = Scr_GetUsingAnimTree(&savedIndex);
  Scr_SetUsingAnimTree(0, 0);
  const uint32_t functions = Scr_GetObjectOfVariable(all, Scr_GetVariable(all, fileName));
  const uint32_t pendingAll = s_scrLoad.pendingReferences;
  const uint32_t pending = Scr_GetObjectOfVariable(pendingAll, Scr_GetVariable(pendingAll, fileName));
  ScriptCompile(functions, pending, loadedChild, farFiles, used, fileName);
  Scr_SafeRemoveVariable(pendingAll, fileName);
  Scr_SetUsingAnimTree(savedTree, savedIndex);
  return functions;
}

// One scratch buffer serves the whole recursive load, so SCR_MAX_FAR_FILES limits the entries of
// all nested levels together.
uint32_t Scr_LoadScript(const char* name) {
  ScratchBuffer scratch{};
  Scratch_Begin(&scratch, SCR_MAX_FAR_FILES * sizeof(uint32_t));
  // The buffer goes back also when a level error ends the load.
  struct ScratchRelease {
    ScratchBuffer* buffer;
    ~ScratchRelease() { Scratch_End(buffer); }
  } release{&scratch};
  return Scr_LoadScriptInternal(name, static_cast<uint32_t*>(Scratch_GetBuffer(&scratch)), 0);
}

// The handle is the function's offset from the program base; 0 reports failure. It works only
// while the load tables exist, so handles have to be fetched before Scr_EndLoadScripts.
uint32_t Scr_GetFunctionHandle(const char* fileName, uint32_t functionName) {
  if (!s_scrLoad.scriptsFunctions) return 0;
  const uint32_t file = Scr_CreateCanonicalFilename(fileName);
  const uint32_t child = Scr_FindVariable(s_scrLoad.scriptsFunctions, file);
  const bool loaded = Scr_IsFileLoaded(file);
  SL_RemoveRefToString(file);
  // A file that is still loading is refused too, since its calls may not be patched yet.
  if (!child || !loaded) return 0;
  const uint32_t functions = Scr_GetChildValue(s_scrLoad.scriptsFunctions, child).pointerValue;
  const uint32_t function = Scr_FindVariable(functions, functionName);
  if (!function || Scr_GetChildType(functions, function) != VAR_CODEPOS) return 0;
  const uint8_t* pos = reinterpret_cast<const uint8_t*>(Scr_GetChildValue(functions, function).codePosValue);
  if (!Scr_IsInScriptCode(pos)) return 0;
  return static_cast<uint32_t>(pos - s_scrLoad.programBase);
}

// Zeroes the id after the release, so a repeated call does nothing.
static void Scr_ReleaseLoadingObject(uint32_t* id) {
  if (!*id) return;
  Scr_ClearObject(*id);
  Scr_RemoveRefToEmptyObject(*id);
  *id = 0;
}

// The program base, the function maps and the file list are kept, because lookups by code position
// need them after loading.
void Scr_EndLoadScripts() {
  g_scrVm.fixedVectorFieldName = SCR_FIXED_VECTOR_FIELD;
  SL_ReleaseUser(SL_USER_SCRIPT);
  g_scrVm.loading = 0;
  Scr_ReleaseLoadingObject(&s_scrLoad.loadedScripts);
  Scr_ReleaseLoadingObject(&s_scrLoad.scriptsFunctions);
  Scr_ReleaseLoadingObject(&s_scrLoad.pendingReferences);
  s_scrLoad.currentFunctions = 0;
  MT_ResetRotors();
}

void Scr_FreeScripts() {
  // Closes a loading phase that is still open, for example after an error ended the load early.
  if (s_scrLoad.loadedScripts) Scr_EndLoadScripts();
  if (Scr_AnimTreesActive()) Scr_EndAnimTrees();
  SL_ReleaseUser(SL_USER_GAME);
  Scr_ForgetKeyTypeList();
  if (Scr_GetProgramHunk()) Hunk_UserReset(Scr_GetProgramHunk());
  Scr_FreeCanonicalNames();
  Scr_ClearLoadedFunctions();
  // With the base cleared, Scr_IsInScriptCode and the lookups built on it refuse old code
  // addresses.
  s_scrLoad.programBase = nullptr;
  s_scrLoad.programSize = 0;
  g_scrVm.checksum = 0;
}
