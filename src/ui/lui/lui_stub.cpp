#include "core/text/q_string.h"
#include "ui/lui/lui.h"

namespace {

constexpr int LUI_STUB_NAME_SIZE = 64;

// Written only under the lock.
struct LuiStubGlobals {
  int loadRequests;
  char lastRequest[LUI_STUB_NAME_SIZE];
};
LuiStubGlobals s_luiStub;

}  // namespace

// Not built yet: no text field takes the keyboard, and game scripts' UI files are counted only.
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
