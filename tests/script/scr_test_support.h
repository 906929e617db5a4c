#pragma once
// A fresh script world for each test: empty strings, objects and stack, the six classes set up,
// and a balance of everything that holds references (objects, children per pool, vector
// blocks, strings) and of the memory tree's free units, to compare with after each step.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "core/memory/memory_test_thread.h"
#include "script/scr_class.h"
#include "script/scr_field.h"
#include "script/scr_memory.h"
#include "script/scr_stringlist.h"
#include "script/scr_stringlist_local.h"
#include "script/scr_variable.h"
#include "script/scr_variable_local.h"
#include "script/scr_vm.h"

// What holds script memory, counted (a balance taken before and after a step), and the records
// whose free bit says other than their type (always 0).
struct ScriptBalance : ScriptUsage {
  uint32_t freeBitsAstray;

  static ScriptBalance Now() { return {Scr_GetUsage(), FreeBitsAstray()}; }

  static uint32_t FreeBitsAstray() {
    uint32_t astray = 0;
    for (uint32_t id = 0; id < SCR_OBJECT_COUNT; id++) {
      const bool bit = g_scrVar.objectFree[id >> 4] >> (id & 15) & 1;
      astray += bit != (id >= SCR_OBJECT_FREE_LISTS && Scr_ObjectType(id) == VAR_FREE);
    }
    for (int p = 0; p < SCR_CHILD_POOLS; p++) {
      for (uint32_t i = 0; i < sizeof g_scrVar.childFree[p]; i++) {
        const uint8_t flag = g_scrVar.childFree[p][i];
        astray += flag > 1;
        const bool bit = flag != 0;
        astray += bit != (i < SCR_CHILD_POOL_SIZE && g_scrVar.children[p][i].type == VAR_FREE);
      }
    }
    return astray;
  }
  bool operator==(const ScriptBalance&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const ScriptBalance& b) {
  return os << "objects " << b.objects << ", children " << b.children[0] << "/" << b.children[1] << "/"
            << b.children[2] << "/" << b.children[3] << ", vectors " << b.vectors << ", strings " << b.strings
            << ", free memory-tree units " << b.freeUnits << ", free bits astray " << b.freeBitsAstray;
}


// As inside a builtin that script code called: a script error unwinds.
struct RunningScript {
  RunningScript() {
    g_scrVm.depth = 1;
    g_scrVm.errorLevel = 0;
  }
  ~RunningScript() {
    g_scrVm.depth = 0;
    g_scrVm.errorLevel = -1;
  }
  RunningScript(const RunningScript&) = delete;
  RunningScript& operator=(const RunningScript&) = delete;
};

// Whether the step raises a script error when run as inside a script.
inline bool ScriptRaisesError(const std::function<void()>& step) {
  RunningScript running;
  try {
    step();
  } catch (const ScriptErrorJump&) {
    return true;
  }
  return false;
}

// Values and children made by hand.
struct ScriptValueHelpers {
  static ScriptValue Int(int32_t i) {
    ScriptValue v{};
    v.type = VAR_INTEGER;
    v.u.intValue = i;
    return v;
  }
  static ScriptValue Float(float f) {
    ScriptValue v{};
    v.type = VAR_FLOAT;
    v.u.floatValue = f;
    return v;
  }
  static ScriptValue String(const std::string& text) {
    ScriptValue v{};
    v.type = VAR_STRING;
    v.u.stringValue = SL_GetStringOfSize(text.c_str(), 0, static_cast<int>(text.size()) + 1, 15);
    return v;
  }
  static ScriptValue Vector(float x, float y, float z) {
    const float v3[3] = {x, y, z};
    ScriptValue v{};
    v.type = VAR_VECTOR;
    v.u.vectorValue = Scr_AllocVector(v3);
    return v;
  }
  static ScriptValue Object(uint32_t id) {
    ScriptValue v{};
    v.type = VAR_POINTER;
    v.u.pointerValue = id;
    return v;
  }
  static void Release(ScriptValue* v) {
    Scr_RemoveRefToValue(v->type, v->u);
    v->type = VAR_UNDEFINED;
  }
  static std::string Text(const ScriptValue& v) { return SL_ConvertToString(v.u.stringValue); }

  // Stores a value in a new child of parent (named by name) and returns the child.
  static uint32_t Store(uint32_t parent, uint32_t name, ScriptValue value) {
    const uint32_t child = Scr_GetNewVariable(parent, name);
    Scr_SetNewVariableValue(parent, child, &value);
    return child;
  }
  static uint32_t StoreAt(uint32_t array, int32_t index, ScriptValue value) {
    const uint32_t child = Scr_GetNewArrayVariable(array, index);
    Scr_SetNewVariableValue(array, child, &value);
    return child;
  }

};

class ScriptTest : public MainThreadTest, public ScriptValueHelpers {
 protected:
  void SetUp() override {
    MainThreadTest::SetUp();
    SL_ResetForTest();
    Scr_ResetVmForTest();
    Scr_SetGameFieldHandlers(nullptr, nullptr);
    baseline_ = ScriptBalance::Now();
  }
  void TearDown() override {
    g_scrVm.depth = 0;
    g_scrVm.errorLevel = -1;
    MainThreadTest::TearDown();
  }

  // Everything made since the set-up is gone again.
  void ExpectBalanced(const char* where = "") { EXPECT_EQ(ScriptBalance::Now(), baseline_) << where; }

  // The stack empty again (slot 0 is the start-up marker).
  void ExpectStackEmpty() {
    EXPECT_EQ(g_scrVm.top, &g_scrVm.stack[0]);
    EXPECT_EQ(g_scrVm.outCount, 0u);
  }

  static bool RaisesScriptError(const std::function<void()>& step) { return ScriptRaisesError(step); }

  ScriptBalance baseline_{};
};
