#include "ui/lui/lui.h"

#include "core/platform/sys_thread.h"
#include "core/text/q_string.h"

namespace {

constexpr int LUI_STUB_NAME_SIZE = 64;

// Written only under the lock.
struct LuiStubGlobals {
  const char* holder;
  int loadRequests;
  char lastRequest[LUI_STUB_NAME_SIZE];
};
LuiStubGlobals s_luiStub;

// How deep the calling thread holds the lock: only the holder may release it.
thread_local int t_luiDepth;

}  // namespace

// Not built yet: no Lua UI runs, so there is no menu stack, text field or file to run; the
// lock itself is the engine's critical section of the UI.
void LUI_Lock(const char* name) {
  Sys_EnterCriticalSection(CRITSECT_LUI);
  if (t_luiDepth++ == 0) s_luiStub.holder = name;
}

void LUI_Unlock() {
  if (t_luiDepth <= 0) return;
  if (--t_luiDepth == 0) s_luiStub.holder = nullptr;
  Sys_LeaveCriticalSection(CRITSECT_LUI);
}

void LUI_ReleaseLockIfHeld() {
  while (t_luiDepth > 0) LUI_Unlock();
}

void LUI_ClearMenuStack() {}
bool LUI_IsFrontend() { return false; }
bool LUI_HasTextFieldFocus() { return false; }
bool LUI_IsAlternateInput() { return false; }

LuiState* LUI_GetState() { return nullptr; }

bool LUI_LoadFile(const char* name, LuiState*) {
  s_luiStub.loadRequests++;
  I_strncpy(s_luiStub.lastRequest, name ? name : "", LUI_STUB_NAME_SIZE);
  return false;
}

int LUI_GetLoadRequestCountForTest() { return s_luiStub.loadRequests; }
const char* LUI_GetLastLoadRequestForTest() { return s_luiStub.lastRequest; }
