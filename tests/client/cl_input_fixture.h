#pragma once
// A client in a match for the key, mouse and gamepad tests: connected and active, its client
// game running on a snapshot, the bind commands registered, a pad in controller 0's slot that
// a test plugs in and moves, and the reliable commands ("n <binding>") the client queued.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/cl_cgame.h"
#include "client/cl_gamer_profile.h"
#include "client/cl_input.h"
#include "client/cl_keys.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "client/cl_usercmd.h"
#include "core/config/cmd_buffer.h"
#include "core/config/cmd_commands.h"
#include "core/config/dvar.h"
#include "core/input/gamepad.h"
#include "core/input/gamepad_local.h"
#include "core/input/input_sink.h"
#include "core/platform/com_error.h"
#include "core/platform/com_init.h"
#include "core/platform/sys_thread.h"
#include "core/platform/sys_time.h"

namespace cltest {

struct FakePad {
  bool connected;
  GamepadPad pad;
};
inline FakePad g_pad;
inline uint64_t g_clockMs;

inline void PadUpdate() {}
inline bool PadGetState(int user, GamepadPad* pad) {
  if (user != 0 || !g_pad.connected) return false;
  *pad = g_pad.pad;
  return true;
}
inline bool PadMotors(int, uint16_t, uint16_t) { return true; }
inline const GamepadXInputOps kPadOps = {PadUpdate, PadGetState, PadMotors, nullptr};
inline uint32_t HidOk() { return LIBPAD_OK; }
inline void HidNothing() {}
inline uint32_t HidNoOpen(uint32_t, uint32_t, uint32_t) { return LIBPAD_ERROR_FATAL; }
inline uint32_t HidClose(uint32_t) { return LIBPAD_OK; }
inline uint32_t HidNoState(uint32_t, PadState*) { return LIBPAD_ERROR_INVALID_HANDLE; }
inline uint32_t HidNoInfo(uint32_t, PadInformation*) { return LIBPAD_ERROR_INVALID_HANDLE; }
inline uint32_t HidNoVibration(uint32_t, uint8_t, uint8_t) { return LIBPAD_ERROR_INVALID_HANDLE; }
inline const GamepadHidOps kNoHid = {HidOk, HidNothing, HidNoOpen, HidClose, HidNoState, HidNoInfo, HidNoVibration};
inline uint64_t FakeClock() { return g_clockMs; }

class ClientInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static const bool s_mainThread = (Sys_InitMainThread(), true);
    (void)s_mainThread;
    Dvar_Init();
    Com_InitDvars();
    CL_InitClient();
    CL_RegisterBindCommands();
    Dvar_SetBoolByHash(CL_DVAR_MENU_KEEPS_INPUT, "", false);
    Dvar_SetIntByHash(CL_DVAR_PAUSE, "", 0);
    g_clockMs = 100000;
    Sys_SetTimeSourceForTest(FakeClock, 0.001);
    CL_ForgetDpadPressForTest();
    g_pad = {};
    Gamepad_SetDeviceOps(&kPadOps, &kNoHid);
    Gamepad_Init();  // registers the repeat settings at their defaults
    Gamepad_SetConnectCallback(CL_OnGamepadConnected);
    Gamepad_SetDisconnectCallback(CL_OnGamepadDisconnected);
    Sys_SetInputSink(CL_GetInputSink());  // as the engine's start hands it in
    CmdBuf_Init();
    memset(g_clKeys, 0, sizeof(g_clKeys[0]));
    memset(&g_clLocal[0], 0, sizeof(g_clLocal[0]));
    memset(&g_clConn[0], 0, sizeof(g_clConn[0]));
    memset(&g_clCGameTime[0], 0, sizeof(g_clCGameTime[0]));
    CL_ClearState(0);
    CL_InitLocalClient(0);
    CL_ResetGamepadAxes();
    CL_ClearAllBindings();
    g_clLocal[0].connectionState = CA_ACTIVE;
    g_clCGameTime[0].cgameRunning = 1;
    g_clSnap[0].snap.valid = 1;
    g_clRuntime.frameMsec = 16;
    g_clRuntime.frameSeconds = 0.016f;
    g_clInput[0].frameTime = 5000;
  }
  void TearDown() override {
    Gamepad_Shutdown();
    Gamepad_SetConnectCallback(nullptr);
    Gamepad_SetDisconnectCallback(nullptr);
    Sys_SetInputSink(nullptr);
    Gamepad_SetDeviceOps(nullptr, nullptr);
    Sys_SetTimeSourceForTest(nullptr, 0.0);
    CmdBuf_Init();
  }

  static void Exec(const std::string& line) { Cmd_ExecuteString(0, 0, line.c_str()); }
  static void Key(int key, int down, uint32_t time = 1000) { CL_KeyEvent(0, key, down, time); }
  static InputButton& Button(int index) { return g_clInput[0].buttons[index]; }

  // The reliable commands queued since the last call.
  static std::vector<std::string> Sent() {
    ClientConnection* c = &g_clConn[0];
    std::vector<std::string> out;
    for (int32_t i = c->reliableAcknowledge + 1; i <= c->reliableSequence; i++) {
      out.push_back(c->reliableCommands[i & CL_RELIABLE_MASK]);
    }
    c->reliableAcknowledge = c->reliableSequence;
    return out;
  }

  // The pad plugged into controller 0's slot, at rest, as the frame's poll finds it, with the
  // profile's gamepad setting on so that it plays.
  static void PlugPad() {
    GamerProfile_Get(0)->gpadEnabled = 1;
    g_pad.connected = true;
    g_pad.pad = {};
    Gamepad_SendEvents();
  }
  // One frame's poll of the pad with its sticks and buttons set.
  static void MovePad(const GamepadPad& pad) {
    g_pad.pad = pad;
    Gamepad_SendEvents();
  }

  static UserCmd Build() {
    UserCmd cmd;
    CL_BuildUserCmd(&cmd, 0);
    return cmd;
  }
};

}  // namespace cltest
