#pragma once
// The script assembler: a small text form of compiled script files, and the compiled asset
// form (header stream and byte code) the engine loads. One operation per line, by its name;
// operands are symbols: labels, locals by name, field names, "file::function" far references,
// builtins by name from a table.
//
//   file maps/mp/demo            ; a file; the functions below belong to it
//   function main
//     CheckParamsEnd
//     PushString "hello"
//     CallBuiltin1 print
//     Pop
//     End
//
// See docs/content.md for every operand form.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct ScriptAsmBuiltin {
  std::string name;
  uint32_t id;
  bool method;
};

struct ScriptAsmFile {
  std::string name;
  std::vector<uint8_t> header;    // inflated
  std::vector<uint8_t> bytecode;  // its first byte unused
  // The source line of each instruction, by byte-code offset (assembled files only).
  std::vector<std::pair<uint32_t, uint32_t>> lines;
};

// "assert", "print", "gettime" and the other builtins of the engine's tests.
const std::vector<ScriptAsmBuiltin>& ScriptAsm_DefaultBuiltins();
// Lines "function <id> <name>" or "method <id> <name>"; '#' starts a comment.
bool ScriptAsm_ParseBuiltins(const std::string& text, std::vector<ScriptAsmBuiltin>* out, std::string* error);

bool ScriptAsm_Assemble(const std::string& source, const std::vector<ScriptAsmBuiltin>& builtins,
                        std::vector<ScriptAsmFile>* files, std::string* error);
bool ScriptAsm_Disassemble(const ScriptAsmFile& file, const std::vector<ScriptAsmBuiltin>& builtins, std::string* text,
                           std::string* error);

// The file form of one compiled script: "q7sc", u32 version 1, i32 compressed length, i32
// length, i32 byte-code length, the zlib header stream, the byte code.
constexpr uint32_t SCRIPTASM_FILE_VERSION = 1;
bool ScriptAsm_Compress(const std::vector<uint8_t>& header, std::vector<uint8_t>* compressed);
std::vector<uint8_t> ScriptAsm_WriteBinary(const ScriptAsmFile& file);
// The form the script fuzz target reads: "q7sr", u32 header length, the header stream as it is
// (so that mutations reach it), the byte code.
std::vector<uint8_t> ScriptAsm_WriteFuzzSeed(const ScriptAsmFile& file);
// The line map of an assembled file, the raw file the engine names source lines from
// ("<source>" as the text shows it): "lines <source>", then "<offset> <line>" per instruction.
std::string ScriptAsm_WriteLineMap(const ScriptAsmFile& file, const std::string& source);
bool ScriptAsm_ReadBinary(const std::vector<uint8_t>& data, ScriptAsmFile* file, std::vector<uint8_t>* compressed,
                          std::string* error);
