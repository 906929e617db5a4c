#pragma once
// Loading and linking of script files. A loading phase loads files by name with every file
// their far calls name (depth first, each once), links each far call operand to its function
// and hands out function handles: offsets of functions in the program region, the memory that
// holds loaded byte code. Server thread only.

#include <cstdint>

constexpr int SCR_MAX_FAR_FILES = 4096;  // entries of the far-file list of one Scr_LoadScript
constexpr uint32_t SCR_FIXED_VECTOR_FIELD = 738;

void Scr_BeginLoadScripts();
// The file's function object (0 when it has none).
uint32_t Scr_LoadScript(const char* name);
uint32_t Scr_LoadScriptInternal(const char* name, uint32_t* farFiles, int used);
void ScriptCompile(uint32_t functions, uint32_t pending, uint32_t loadedChild, uint32_t* farFiles, int used,
                   uint32_t fileName);
void Scr_AddFunctionReference(uint32_t fileName, uint32_t functionName, uint8_t* operand);
void Scr_LinkScriptFile(uint32_t functions, uint32_t pending);
void Scr_AddFunctionToFile(uint32_t functionName, const uint8_t* codePos);
[[noreturn]] void Scr_LinkFatalError(const void* pos, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// The handle of a function of a file loaded in this loading phase, or 0.
uint32_t Scr_GetFunctionHandle(const char* fileName, uint32_t functionName);
void Scr_EndLoadScripts();
void Scr_FreeScripts();

// The program region.
const uint8_t* Scr_GetProgramBase();
uint64_t Scr_GetProgramSize();
bool Scr_IsInScriptCode(const void* address);
bool Scr_IsLoadingScripts();

// Functions of the files loaded since scripts were last freed, for checks of code positions
// that come from outside (restored state) and for texts shown to a content author. A level
// loads at most SCR_MAX_LOADED_FUNCTIONS functions of SCR_MAX_LOADED_FILES files.
constexpr int SCR_MAX_LOADED_FUNCTIONS = 32768;
constexpr int SCR_MAX_LOADED_FILES = 4096;
struct ScriptFileAsset;
void Scr_MarkLoadedFunction(const ScriptFileAsset* file, uint32_t name, const uint8_t* start, uint32_t length);
bool Scr_IsLoadedFunctionStart(const uint8_t* pos);
// The loaded function that holds pos (pos after its first byte), with its end.
bool Scr_FindLoadedFunction(const uint8_t* pos, const uint8_t** start, const uint8_t** end);
// The file and the function of a position in loaded code.
struct ScriptCodeSite {
  const char* file;         // the script file's name
  uint32_t function;        // the function's name id
  const uint8_t* start;     // its first byte
  const uint8_t* fileCode;  // byte 0 of its file's byte code
};
bool Scr_FindCodeSite(const uint8_t* pos, ScriptCodeSite* site);
// A function's name for texts: its canonical name, or "#<id>".
const char* Scr_GetFunctionNameText(uint32_t name);
// True the first time a position is reported since scripts were loaded (it is then marked).
bool Scr_MarkReportedPosition(const uint8_t* pos);
