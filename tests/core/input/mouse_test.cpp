#include <gtest/gtest.h>

#include <vector>

#include "core/config/dvar.h"
#include "core/input/gamepad_local.h"
#include "core/input/input_sink.h"
#include "core/input/mouse.h"
#include "core/platform/sys_event.h"
#include "core/platform/sys_window.h"

namespace {

void NoUpdate() {}
bool NoPad(int, GamepadPad*) { return false; }
bool NoMotors(int, uint16_t, uint16_t) { return false; }
const GamepadXInputOps kNoXInput = {NoUpdate, NoPad, NoMotors, nullptr};
uint32_t Ok() { return LIBPAD_OK; }
void Nothing() {}
uint32_t NoOpen(uint32_t, uint32_t, uint32_t) { return LIBPAD_ERROR_FATAL; }
uint32_t NoClose(uint32_t) { return LIBPAD_OK; }
uint32_t NoState(uint32_t, PadState*) { return LIBPAD_ERROR_INVALID_HANDLE; }
uint32_t NoInfo(uint32_t, PadInformation*) { return LIBPAD_ERROR_INVALID_HANDLE; }
uint32_t NoVibration(uint32_t, uint8_t, uint8_t) { return LIBPAD_ERROR_INVALID_HANDLE; }
const GamepadHidOps kNoHid = {Ok, Nothing, NoOpen, NoClose, NoState, NoInfo, NoVibration};

// What the frame hands to the client.
struct HandedDelta {
  int localClient, dx, dy;
};
std::vector<HandedDelta> g_handed;
bool RecordDelta(int localClient, int dx, int dy) {
  g_handed.push_back({localClient, dx, dy});
  return false;
}
void NoButton(int, int, int, uint32_t) {}
void NoPadChange(int) {}
bool NoRumble(int) { return false; }
const SysInputSink kRecordingSink = {RecordDelta, NoButton, NoButton, NoPadChange, NoPadChange, NoRumble};

class MouseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Dvar_Shutdown();
    Dvar_Init();
    Gamepad_SetDeviceOps(&kNoXInput, &kNoHid);
    Sys_ClearEvents();
    int dx, dy;
    Sys_GetMouseCounters(&dx, &dy);
    Sys_ConsumeMouseCounters(dx, dy);
    Sys_SetLastCursorPos(SYS_MOUSE_NO_POSITION, 0);
    g_handed.clear();
    Sys_SetInputSink(&kRecordingSink);
  }
  void TearDown() override {
    Sys_SetInputSink(nullptr);
    Sys_ShutdownInput();
    Sys_MouseButtons(0, 0);
    Sys_ClearEvents();
    // Back to the state before any start-up: input on.
    Dvar_Shutdown();
    Dvar_Init();
    Sys_InitInput();
    Sys_ShutdownInput();
    Gamepad_SetDeviceOps(nullptr, nullptr);
    Dvar_Shutdown();
  }
  void StartInput(bool enabled) {
    if (!enabled) Dvar_SetBoolByHash(SYS_DVAR_INPUT_ENABLED, "", false);
    Sys_InitInput();
    ASSERT_EQ(Sys_IsInputEnabled(), enabled);
  }
  void Move(const int (*points)[2], int count) {
    for (int i = 0; i < count; i++) Sys_MouseMove(points[i][0], points[i][1]);
  }
  void ExpectCounters(int dx, int dy) {
    int x, y;
    Sys_GetMouseCounters(&x, &y);
    EXPECT_EQ(x, dx);
    EXPECT_EQ(y, dy);
  }
};

TEST_F(MouseTest, MovementSinceTheLastKnownPosition) {
  const int path[][2] = {{100, 100}, {110, 95}, {90, 120}};
  Move(path, 3);
  ExpectCounters(-10, 20);
  Sys_ConsumeMouseCounters(-4, 5);  // movement that arrived meanwhile stays
  ExpectCounters(-6, 15);
  Sys_SetCursorPos(50, 50);
  Sys_MouseMove(53, 46);
  ExpectCounters(-3, 11);
  Sys_RecenterCursor();  // no window: the client rectangle is empty, its centre (0, 0)
  Sys_MouseMove(2, 2);
  ExpectCounters(-1, 13);
}

TEST_F(MouseTest, TheInputFrameHandsMovementOnOnlyWhenInputIsEnabled) {
  for (bool enabled : {true, false}) {
    StartInput(enabled);
    Sys_SetLastCursorPos(0, 0);
    Sys_MouseMove(7, -3);
    g_handed.clear();
    Sys_ActivateWindow(1);
    Sys_InputFrame();
    Sys_ActivateWindow(0);
    if (enabled) ExpectCounters(0, 0);
    else ExpectCounters(7, -3);
    // The movement goes to local client 0 through the handlers the client handed in.
    ASSERT_EQ(g_handed.size(), enabled ? 1u : 0u);
    if (enabled) {
      EXPECT_EQ(g_handed[0].localClient, 0);
      EXPECT_EQ(g_handed[0].dx, 7);
      EXPECT_EQ(g_handed[0].dy, -3);
    }
    Sys_ShutdownInput();
    int dx, dy;
    Sys_GetMouseCounters(&dx, &dy);
    Sys_ConsumeMouseCounters(dx, dy);
    Dvar_Shutdown();
    Dvar_Init();
  }
}

TEST_F(MouseTest, ButtonsBecomeKeyEventsWhileInputIsEnabled) {
  StartInput(true);
  const struct {
    uint32_t time;
    int mask;
  } messages[] = {{10, 0x02}, {11, 0x02}, {12, 0x0A}, {13, 0x18}, {14, 0}};
  for (const auto& m : messages) Sys_MouseButtons(m.time, m.mask);
  const uint32_t expected[][3] = {{10, 201, 1}, {12, 203, 1}, {13, 201, 0}, {13, 204, 1}, {14, 203, 0}, {14, 204, 0}};
  for (const auto& e : expected) {
    SysEvent event = Sys_PopEvent();
    EXPECT_EQ(event.type, uint32_t(SE_KEY));
    EXPECT_EQ(event.time, e[0]);
    EXPECT_EQ(event.value, e[1]);
    EXPECT_EQ(event.value2, e[2]);
  }
  EXPECT_EQ(Sys_EventCount(), 0);
  Sys_ShutdownInput();

  Dvar_Shutdown();
  Dvar_Init();
  StartInput(false);
  Sys_MouseButtons(20, 0x01);
  EXPECT_EQ(Sys_EventCount(), 0);
}

TEST_F(MouseTest, ActivationForgetsThePositionAndReleaseShowsTheCursor) {
  StartInput(true);
  Sys_ActivateMouse(1);
  EXPECT_TRUE(Sys_IsMouseActive());
  Sys_SetCursorVisible(0);
  EXPECT_EQ(Sys_GetCursorVisible(), 0);
  Sys_MouseMove(300, 200);  // the first movement after activation only sets the position
  ExpectCounters(0, 0);
  Sys_MouseMove(301, 202);
  ExpectCounters(1, 2);
  Sys_ActivateMouse(0);
  EXPECT_FALSE(Sys_IsMouseActive());
  EXPECT_EQ(Sys_GetCursorVisible(), 1);

  // The variable read at activation decides whether the mouse becomes active.
  Dvar_SetBoolByHash(SYS_DVAR_INPUT_ENABLED, "", false);
  Sys_ActivateMouse(1);
  EXPECT_FALSE(Sys_IsMouseActive());
}

}  // namespace
