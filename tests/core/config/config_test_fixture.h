#pragma once
// Set-up shared by the tests of the command and variable modules.

#include <gtest/gtest.h>

#include <string>

#include "core/config/cmd_buffer.h"
#include "core/config/cmd_commands.h"
#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"

// The command and variable code checks that it runs on the main thread.
inline void ConfigTest_InitMainThread() {
  static bool threadReady = false;
  if (!threadReady) {
    Sys_InitMainThread();
    threadReady = true;
  }
}

// No variables, an empty command buffer and only the built-in commands, start-up over.
inline void ConfigTest_ResetCommandsAndDvars() {
  Dvar_Shutdown();
  CmdBuf_Init();
  Cmd_ClearCommandLists();
  Cmd_InitBuiltins();
  Dvar_Init();
  Dvar_SetStartupRestriction(false);
}

// Runs lines as the console would and reads variables back by name.
class ConfigCommandTest : public ::testing::Test {
 protected:
  static void Exec(const char* line) { Cmd_ExecuteString(0, 0, line); }
  static std::string Text(const char* name) {
    const Dvar* dvar = Dvar_FindByName(name);
    return dvar ? Dvar_GetCurrentText(dvar) : "<absent>";
  }
};
