#pragma once
// Script programs as the engine gets them: assembled text, written into a zone with the zone
// writer, read back by the zone reader (the byte code lands in the program region), loaded and
// linked, and run with the test builtins "print", "assert" and "gettime" over a clock the test
// moves. Everything made is gone again after Finish.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/memory/hunk.h"
#include "core/platform/com_error.h"
#include "database/db_rawfile.h"
#include "database/db_test_support.h"
#include "database/zone/db_zone.h"
#include "database/zone/db_zone_writer.h"
#include "script/scr_animtree.h"
#include "script/scr_canonical.h"
#include "script/scr_class.h"
#include "script/scr_compile.h"
#include "script/scr_exec.h"
#include "script/scr_opcodes.h"
#include "script/scr_field.h"
#include "script/scr_memory.h"
#include "script/scr_parser.h"
#include "script/scr_stringlist.h"
#include "script/scr_stringlist_local.h"
#include "script/scr_thread.h"
#include "script/scr_variable.h"
#include "script/scr_variable_local.h"
#include "script/scr_vm.h"
#include "scriptasm_lib.h"
#include "script/scr_test_support.h"

struct ScriptProgramLog {
  std::string printed;
  int assertsFailed = 0;
  uint32_t clock = 0;       // the time gettime and the loop guard read, in ms
  uint32_t clockStep = 0;   // added at each read
};

inline ScriptProgramLog& Scr_TestLog() {
  static ScriptProgramLog log;
  return log;
}

inline uint32_t Scr_TestClock() {
  ScriptProgramLog& log = Scr_TestLog();
  log.clock += log.clockStep;
  return log.clock;
}

inline uint32_t Scr_TestBuiltinId(const char* name) {
  for (const ScriptAsmBuiltin& b : ScriptAsm_DefaultBuiltins()) {
    if (b.name == name) return b.id;
  }
  return 0;
}

inline void Scr_TestPrint() {
  std::string line;
  for (uint32_t i = 0; i < Scr_GetNumParam(); i++) {
    if (i) line += " ";
    line += Scr_GetDebugString(i);
  }
  Scr_TestLog().printed += line + "\n";
}

inline void Scr_TestAssert() {
  if (!Scr_GetInt(0)) Scr_TestLog().assertsFailed++;
}

inline void Scr_TestGetTime() { Scr_AddInt(static_cast<int32_t>(Scr_TestLog().clock)); }

inline void Scr_TestEntNum(uint32_t entref, uint32_t) { Scr_AddInt(static_cast<int32_t>(entref & 0xFFFF)); }

inline void Scr_RegisterTestBuiltins() {
  Scr_RegisterBuiltin(Scr_TestPrint, 0, Scr_TestBuiltinId("print"));
  Scr_RegisterBuiltin(Scr_TestAssert, 0, Scr_TestBuiltinId("assert"));
  Scr_RegisterBuiltin(Scr_TestGetTime, 0, Scr_TestBuiltinId("gettime"));
  Scr_RegisterBuiltin(reinterpret_cast<BuiltinHandler>(Scr_TestEntNum), 0, Scr_TestBuiltinId("entnum"));
}

// A script function that takes n values and prints them, five to a print.
inline std::string Scr_TestPrintingFunction(const char* function, int n) {
  std::string s = std::string("function ") + function + "\n";
  for (int i = 0; i < n; i++) s += "  CreateLocalFromParam p" + std::to_string(i) + "\n";
  s += "  CheckParamsEnd\n";
  for (int first = 0; first < n; first += 5) {
    const int count = n - first < 5 ? n - first : 5;
    for (int i = first + count - 1; i >= first; i--) s += "  PushLocal p" + std::to_string(i) + "\n";
    s += "  CallBuiltin" + std::to_string(count) + " print\n  Pop\n";
  }
  s += "  End\n";
  return s;
}

class ScriptProgramTest : public DatabaseTest, public ScriptValueHelpers {
 protected:
  void SetUp() override {
    static const bool ready = (Sys_InitMainThread(), Hunk_Init(), true);
    (void)ready;
    DatabaseTest::SetUp();
    Com_EnterErrorJumpPoint();
    Hunk_Reset();
    VMem_BeginScope("script_program_test", 0);
    SL_ResetForTest();
    Scr_ResetVmForTest();
    Scr_SetGameFieldHandlers(nullptr, nullptr);
    Scr_TestLog() = {};
    Scr_SetLoopCheckClock(Scr_TestClock);
    baseline_ = ScriptBalance::Now();
    zone_ = 0;
  }

  void TearDown() override {
    Finish();
    Scr_SetLoopCheckClock(nullptr);
    g_scrVm.depth = 0;
    g_scrVm.errorLevel = -1;
    // A drop the test caught ends here, as the frame's recovery ends it in the engine.
    Com_ResetErrorState();
    Com_LeaveErrorJumpPoint();
    DatabaseTest::TearDown();
  }

  // The assembled files, and raw files beside them (anim trees), into one new zone.
  void WriteZone(const std::vector<ScriptAsmFile>& files, const std::vector<std::pair<std::string, std::string>>& raws = {}) {
    zone_++;
    std::vector<ZoneWriteAsset> assets;
    std::vector<ScriptFileAsset> records(files.size());
    std::vector<std::vector<uint8_t>> packed(files.size() + raws.size());
    std::vector<RawFile> rawRecords(raws.size());
    for (size_t i = 0; i < files.size(); i++) {
      ASSERT_TRUE(ScriptAsm_Compress(files[i].header, &packed[i]));
      records[i] = {KeepName(files[i].name), static_cast<int32_t>(packed[i].size()),
                    static_cast<int32_t>(files[i].header.size()), static_cast<int32_t>(files[i].bytecode.size()),
                    packed[i].data(), const_cast<uint8_t*>(files[i].bytecode.data())};
      assets.push_back({ASSET_TYPE_SCRIPTFILE, &records[i]});
    }
    for (size_t i = 0; i < raws.size(); i++) {
      std::vector<uint8_t> text(raws[i].second.begin(), raws[i].second.end());
      ASSERT_TRUE(ScriptAsm_Compress(text, &packed[files.size() + i]));
      const std::vector<uint8_t>& z = packed[files.size() + i];
      rawRecords[i] = {KeepName(raws[i].first), static_cast<uint32_t>(z.size()), static_cast<uint32_t>(text.size()),
                       reinterpret_cast<const char*>(z.data())};
      assets.push_back({ASSET_TYPE_RAWFILE, &rawRecords[i]});
    }
    ZoneWriteOptions options = {ZONE_WRITE_ZLIB_STREAM, "script_test", nullptr, 0};
    std::vector<uint8_t>& file = zoneFiles_.emplace_back();
    std::string error;
    ASSERT_TRUE(DB_WriteZoneFile(assets.data(), static_cast<int>(assets.size()), &options, &file, &error)) << error;
    ZoneRecord* zone = &g_dbLoad.zones[BeginZone(static_cast<uint16_t>(zone_), KeepName("script_test" + std::to_string(zone_)), 0)];
    zone->data = file.data();
    zone->dataSize = file.size();
    DB_ReadZoneFile(&zone->memory, zone, zone->signature, false);
    g_dbLoad.currentZone = 0;
  }

  static std::vector<ScriptAsmFile> Assemble(const std::string& source) {
    std::vector<ScriptAsmFile> files;
    std::string error;
    EXPECT_TRUE(ScriptAsm_Assemble(source, ScriptAsm_DefaultBuiltins(), &files, &error)) << error;
    return files;
  }

  // Begins a loading phase with the test builtins and loads every file of the source.
  void Load(const std::string& source, const std::vector<std::pair<std::string, std::string>>& raws = {}) {
    const std::vector<ScriptAsmFile> files = Assemble(source);
    WriteZone(files, raws);
    BeginLoading();
    try {
      for (const ScriptAsmFile& f : files) Scr_LoadScript(f.name.c_str());
    } catch (const ComErrorJump&) {
      ADD_FAILURE() << "the load failed: " << Com_GetErrorText();
      Com_ResetErrorState();
    }
  }

  // The text of the level error that loading the source raises, or "" when it loads.
  std::string LoadError(const std::string& source, const std::vector<std::pair<std::string, std::string>>& raws = {}) {
    const std::vector<ScriptAsmFile> files = Assemble(source);
    WriteZone(files, raws);
    return LoadFilesError(files);
  }

  std::string LoadFilesError(const std::vector<ScriptAsmFile>& files) {
    BeginLoading();
    try {
      for (const ScriptAsmFile& f : files) Scr_LoadScript(f.name.c_str());
    } catch (const ComErrorJump&) {
      const std::string text = Com_GetErrorText();
      Com_ResetErrorState();
      return text;
    }
    return "";
  }

  void BeginLoading() {
    Scr_BeginLoadScripts();
    Scr_RegisterTestBuiltins();
    for (const auto& b : extraBuiltins_) Scr_RegisterBuiltin(b.second, 0, b.first);
    loading_ = true;
  }

  uint32_t Handle(const char* file, const char* function) {
    return Scr_GetFunctionHandle(file, Scr_GetCanonicalId(function));
  }

  void StartVm() {
    if (loading_) Scr_EndLoadScripts();
    loading_ = false;
    Scr_StartVm();
    started_ = true;
  }

  // Loads, starts the VM and runs file::function as a thread on the level.
  void Run(const std::string& source, const char* file, const char* function) {
    Load(source);
    const uint32_t handle = Handle(file, function);
    ASSERT_NE(handle, 0u) << file << "::" << function;
    StartVm();
    Scr_ExecThread(handle, 0);
    Scr_ClearOutParams();
  }

  void Steps(int n) {
    for (int i = 0; i < n; i++) Scr_RunTimeStep();
  }

  void ExpectStackEmpty() {
    EXPECT_EQ(g_scrVm.top, &g_scrVm.stack[0]);
    EXPECT_EQ(g_scrVm.outCount, 0u);
    EXPECT_EQ(g_scrVm.depth, 0);
    EXPECT_EQ(g_scrVm.localVarsTop, g_scrVm.localVars);
  }

  // Shuts the VM down and frees the scripts: every object, child and string is gone again.
  void Finish() {
    if (started_) Scr_ShutdownVm();
    started_ = false;
    Scr_FreeScripts();
    loading_ = false;
  }

  void ExpectBalanced(const char* where = "") {
    Finish();
    EXPECT_EQ(ScriptBalance::Now(), baseline_) << where;
  }

  const std::string& Printed() { return Scr_TestLog().printed; }

  ScriptBalance baseline_{};
  int zone_ = 0;
  bool loading_ = false;
  bool started_ = false;
  std::vector<std::vector<uint8_t>> zoneFiles_;
  // Builtins of one test, by id, registered with the test builtins.
  std::vector<std::pair<uint32_t, BuiltinHandler>> extraBuiltins_;
};
