// scriptasm: assembles the text form of a compiled script file into the file zonetool packs
// ("scriptfile" lines of a zone manifest), and disassembles one back.
//
//   scriptasm asm <source> -o <compiled file> [--builtins <table>] [--fuzz-seed]
//   scriptasm dis <compiled file> [--name <script file name>] [--builtins <table>]
//
// Beside a compiled file, asm writes its line map ("<compiled file>.lines"), which zonetool
// packs with the script so that script errors can name source lines.
// A source holds one "file" directive. The builtin table has lines "function <id> <name>" and
// "method <id> <name>"; without one the engine's test builtins are used.

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "script/scr_report.h"
#include "scriptasm_lib.h"

namespace {

int Usage() {
  fprintf(stderr,
          "usage: scriptasm asm <source> -o <compiled file> [--builtins <table>] [--fuzz-seed]\n"
          "       scriptasm dis <compiled file> [--name <script file name>] [--builtins <table>]\n");
  return 2;
}

bool ReadFile(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  *out = text.str();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string command = argv[1];
  const std::string input = argv[2];
  std::string output, tablePath, name;
  bool fuzzSeed = false;
  for (int i = 3; i < argc; i++) {
    const std::string arg = argv[i];
    if (arg == "--fuzz-seed" && command == "asm") {
      fuzzSeed = true;
      continue;
    }
    if (i + 1 >= argc) return Usage();
    if (arg == "-o" && command == "asm") {
      output = argv[++i];
    } else if (arg == "--builtins") {
      tablePath = argv[++i];
    } else if (arg == "--name" && command == "dis") {
      name = argv[++i];
    } else {
      return Usage();
    }
  }
  std::vector<ScriptAsmBuiltin> builtins = ScriptAsm_DefaultBuiltins();
  std::string error;
  if (!tablePath.empty()) {
    std::string table;
    builtins.clear();
    if (!ReadFile(tablePath, &table)) {
      fprintf(stderr, "scriptasm: cannot read '%s'\n", tablePath.c_str());
      return 1;
    }
    if (!ScriptAsm_ParseBuiltins(table, &builtins, &error)) {
      fprintf(stderr, "scriptasm: %s: %s\n", tablePath.c_str(), error.c_str());
      return 1;
    }
  }
  std::string data;
  if (!ReadFile(input, &data)) {
    fprintf(stderr, "scriptasm: cannot read '%s'\n", input.c_str());
    return 1;
  }
  if (command == "asm") {
    if (output.empty()) return Usage();
    std::vector<ScriptAsmFile> files;
    if (!ScriptAsm_Assemble(data, builtins, &files, &error)) {
      fprintf(stderr, "scriptasm: %s: %s\n", input.c_str(), error.c_str());
      return 1;
    }
    if (files.size() != 1) {
      fprintf(stderr, "scriptasm: %s: a source holds one file directive, this one %zu\n", input.c_str(), files.size());
      return 1;
    }
    const std::vector<uint8_t> bytes = fuzzSeed ? ScriptAsm_WriteFuzzSeed(files[0]) : ScriptAsm_WriteBinary(files[0]);
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      fprintf(stderr, "scriptasm: cannot write '%s'\n", output.c_str());
      return 1;
    }
    if (fuzzSeed) return 0;
    const std::string mapPath = output + SCR_LINE_MAP_SUFFIX;
    std::ofstream map(mapPath, std::ios::binary | std::ios::trunc);
    map << ScriptAsm_WriteLineMap(files[0], input);
    if (!map) {
      fprintf(stderr, "scriptasm: cannot write '%s'\n", mapPath.c_str());
      return 1;
    }
    return 0;
  }
  if (command == "dis") {
    ScriptAsmFile file;
    std::vector<uint8_t> compressed;
    if (!ScriptAsm_ReadBinary(std::vector<uint8_t>(data.begin(), data.end()), &file, &compressed, &error)) {
      fprintf(stderr, "scriptasm: %s: %s\n", input.c_str(), error.c_str());
      return 1;
    }
    file.name = name;
    std::string text;
    if (!ScriptAsm_Disassemble(file, builtins, &text, &error)) {
      fprintf(stderr, "scriptasm: %s: %s\n", input.c_str(), error.c_str());
      return 1;
    }
    fputs(text.c_str(), stdout);
    return 0;
  }
  return Usage();
}
