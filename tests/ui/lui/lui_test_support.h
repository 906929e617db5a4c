#pragma once
// A UI started over luafiles registered in memory: the scripts give LUI a root class whose
// roots record every event they are handed ("root:event" in the global Seen) and run the
// handler of the global Handlers under the event's name.

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <iterator>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "anim/dobj.h"
#include "anim/xmodel_types.h"
#include "client/cl_controller.h"
#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "core/memory/vmem.h"
#include "database/db_test_support.h"
#include "support/expect_error.h"
#include "ui/lui/lui.h"
#include "ui/lui/lui_element.h"
#include "ui/lui/lui_event.h"
#include "ui/lui/lui_memory.h"
#include "ui/lui/lui_vm.h"
#include "render/backend/r_cmd_list.h"
#include "script/scr_stringlist.h"
#include "render/backend/r_ui3d.h"
#include "render/frontend/r_workers.h"
#include "support/test_fonts.h"

// A file of the project's content (a path under content/zones/src/), the empty text when absent.
inline std::string ContentScript(const char* path) {
  std::ifstream in(std::string(Q7_SOURCE_DIR) + "/content/zones/src/" + path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline constexpr char kLuiRootClass[] = R"(
LUI = { roots = {}, CachedEvents = { gamepad_button = { name = "gamepad_button" } }, UIRoot = {} }
Seen = {}
Handlers = {}
function LUI.UIRoot.new(name)
  local root = ConstructLUIElement()
  root.processEvent = function(self, event)
    Seen[#Seen + 1] = name .. ":" .. event.name
    local handler = Handlers[event.name]
    if handler then handler(self, event) end
  end
  LUI.roots[name] = root
end
)";

class LuiTest : public DatabaseTest {
 protected:
  void SetUp() override {
    static const bool s_mainThread = (Sys_InitMainThread(), true);
    (void)s_mainThread;
    Dvar_Shutdown();
    Dvar_Init();
    DatabaseTest::SetUp();
    q7test::RegisterTestFonts();  // the reset registry has none
    // The regions the engine's allocations under test come from.
    VMem_InitLayout({1024 * VMEM_COMMIT_STEP, 4 * VMEM_COMMIT_STEP, 4 * VMEM_COMMIT_STEP, VMEM_COMMIT_STEP});
    VMem_BeginScope("lui_test", 0);
    LUI_RegisterDvars();
    Dvar_RegisterString(COM_ERROR_MESSAGE_DVAR, "com_errorMessage", "", 0);
    BeginZone(1, "ui_mp", 0x2);
    LUI_SetMainBlockForTest(s_block, sizeof(s_block));
    CL_SetActiveController(0);
  }

  void TearDown() override {
    LUI_Shutdown();
    LUI_FrontendZoneUnloaded();
    LUI_SetMainBlockForTest(nullptr, 0);
    CL_SetActiveController(0);
    VMem_EndScope("lui_test", 0);
    DatabaseTest::TearDown();
    Dvar_Shutdown();
  }

  void AddLua(const std::string& name, const std::string& text) {
    const std::string& keptName = texts_.emplace_back(name);
    const std::string& keptText = texts_.emplace_back(text);
    LuaFile file = {keptName.c_str(), static_cast<int32_t>(keptText.size()), 0, keptText.c_str()};
    XAssetHeader slot = &file;
    DB_AddXAsset(ASSET_TYPE_LUAFILE, &slot);
  }

  // The project's own UI scripts, as the front-end zone carries them.
  void AddContentScripts() {
    for (const char* path : {"ui/LUI/LUI.lua", "ui/LUI/mp_menus/main.lua", "ui/LUI/mp_hud/hud.lua"}) {
      AddLua(path, ContentScript(path));
    }
  }

  // The two files a start needs; extra runs at the end of LUI.lua.
  void AddStartFiles(const std::string& extra = "") {
    AddLua("ui/LUI/LUI.lua", std::string(kLuiRootClass) + extra);
    AddLua("ui/LUI/mp_menus/main.lua", "MainLoaded = true");
  }

  void Start(bool frontEnd = false) {
    if (frontEnd) LUI_FrontendZoneLoaded();
    LUI_Init(frontEnd);
    L = LUI_GetLuaState();
    ASSERT_NE(L, nullptr);
  }

  // Runs a chunk in the UI's state: the error text, or "" on success.
  std::string Run(const std::string& code) {
    if (luaL_loadbuffer(L, code.data(), code.size(), "=test") != 0) {
      std::string error = lua_tostring(L, -1);
      lua_pop(L, 1);
      return "load: " + error;
    }
    if (LUI_PCall(L, 0, 0) == 0) return "";
    std::string error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "(non-string)";
    lua_pop(L, 1);
    return error.empty() ? "(empty)" : error;
  }

  // A global read by the script's own tostring.
  std::string Global(const char* expression) {
    const std::string code = std::string("return tostring(") + expression + ")";
    luaL_loadbuffer(L, code.data(), code.size(), "=test");
    if (LUI_PCall(L, 0, 1) != 0) {
      std::string error = lua_tostring(L, -1);
      lua_pop(L, 1);
      return "error: " + error;
    }
    std::string value = lua_tostring(L, -1);
    lua_pop(L, 1);
    return value;
  }

  std::string Seen() { return Global("table.concat(Seen, ' ')"); }

  void Send(const char* name) {
    if (LUI_BeginEvent(0, name, L)) LUI_EndEvent(L);
  }

  lua_State* L = nullptr;
  std::deque<std::string> texts_;
  alignas(16) static inline uint8_t s_block[LUI_MAIN_BLOCK_SIZE];
};

// A model instance of one model with one bone of that name, as the view models are kept.
struct LuiOneBoneModel {
  explicit LuiOneBoneModel(const char* boneName) : name(SL_GetString(boneName, 0)) {
    model.numBones = 1;
    model.boneNames = &name;
    models[0] = &model;
    dobj.numModels = 1;
    dobj.numBones = 1;
    dobj.models = models;
  }
  LuiOneBoneModel(const LuiOneBoneModel&) = delete;
  LuiOneBoneModel& operator=(const LuiOneBoneModel&) = delete;
  uint32_t name;
  XModel model = {};
  XModel* models[2] = {nullptr, nullptr};
  DObj dobj = {};
};

// The drawing tests' Child(parent, l, t, r, b): a new child of the parent placed by offsets from
// the parent's left and top edges.
inline constexpr char kLuiChildHelper[] = R"(
function Child(parent, l, t, r, b)
  local e = ConstructLUIElement()
  M.addElementToC(parent, e)
  M.setLeftRightInC(e, true, false, l or 0, r or 0)
  M.setTopBottomInC(e, true, false, t or 0, b or 0)
  return e
end
)";

// A front-end UI over the given scripts that draws into a fresh command list, outside any 3-D window.
class LuiDrawingTest : public LuiTest {
 protected:
  void StartDrawing(const char* scripts) {
    AddStartFiles(scripts);
    Start(true);
    R_InitCommandLists();
    R_SetCurrentUI3DWindowForTest(-1);
  }
  void TearDown() override {
    R_ShutdownCommandLists();
    LuiTest::TearDown();
  }

  // The element under a global name.
  LUIElement* NamedElement(const char* name) {
    lua_getfield(L, LUA_GLOBALSINDEX, name);
    LUIElement* e = LUI_ToElement(L, -1);
    lua_pop(L, 1);
    return e;
  }
};
