#pragma once
// The player-data tests' world: definitions of the two sections' full sizes registered, empty
// unlock tables for the gamer profile, live storage set up once and reset for each test.

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <string>
#include <vector>

#include "core/platform/sys_thread.h"
#include "core/text/com_helpers.h"
#include "core/text/ddl_test_support.h"
#include "online/platform/live_error.h"
#include "online/platform/live_main.h"
#include "playerdata/live_storage_init.h"
#include "playerdata/live_storage_stats.h"
#include "support/anim_test_assets.h"
#include "support/player_data_defs.h"

namespace q7test {

// An online record as the service keeps it: the CRC-32 word, then the bytes deflated at level 1.
inline std::string Record(uint32_t crc, const std::string& bytes) {
  std::string out(4 + compressBound(bytes.size()), '\0');
  for (int i = 0; i < 4; i++) out[i] = static_cast<char>(crc >> (8 * i));
  uLongf length = out.size() - 4;
  compress2(reinterpret_cast<Bytef*>(&out[4]), &length, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size(), 1);
  out.resize(4 + length);
  return out;
}

// What live storage asked of the menus, in order ("open 0 menu", "close 0 menu", "script 0
// event", "changed"); the menu named open answers as open.
struct StorageMenuSpy {
  std::vector<std::string> asked;
  std::string openMenu;
  static StorageMenuSpy*& Current() {
    static StorageMenuSpy* current = nullptr;
    return current;
  }
  StorageMenuSpy() {
    Current() = this;
    LiveStorageMenuHooks hooks = {};
    hooks.openExclusivePopup = [](int c, const char* m) { Note("open", c, m); };
    hooks.isMenuOpen = [](int, const char* m) { return Current() && Current()->openMenu == m; };
    hooks.closeMenu = [](int c, const char* m) { Note("close", c, m); };
    hooks.notifyScript = [](int c, const char* e) { Note("script", c, e); };
    hooks.playerDataChanged = [] {
      if (Current()) Current()->asked.push_back("changed");
    };
    LiveStorage_SetMenuHooks(hooks);
  }
  ~StorageMenuSpy() {
    LiveStorage_SetMenuHooks({});
    Current() = nullptr;
  }
  static void Note(const char* what, int controller, const char* name) {
    if (Current()) Current()->asked.push_back(std::string(what) + " " + std::to_string(controller) + " " + name);
  }
  int Count(const std::string& line) const {
    int n = 0;
    for (const std::string& a : asked) n += a == line;
    return n;
  }
};

struct PlayerDataWorld {
  // Over the given definitions, or this world's own; the first copy of a table's name stays, so
  // tables of the caller's own come before the empty ones.
  void Start(DDLDef* commonDef = nullptr, DDLDef* matchDef = nullptr, const std::function<void()>& tables = {}) {
    // The gamer profile follows every new image through the unlock tables: empty ones here.
    static const bool s_mainThread = (Sys_InitMainThread(), true);
    (void)s_mainThread;
    db.Start();
    if (tables) tables();
    TestRegisterStringTable("mp/defaultStringTable.csv", "default\n");
    TestRegisterStringTable("mp/unlocktable.csv", "name\n");
    TestRegisterStringTable("mp/emblemsOrBackings.csv", "a\n");
    TestRegisterStringTable("mp/callingcards.csv", "a\n");
    DDL_TestReset(false);
    DDL_TestRegister("mp/commondata.ddl", {commonDef ? commonDef : defs.commonDef});
    DDL_TestRegister("mp/playerdata.ddl", {matchDef ? matchDef : defs.matchDef});
    static bool registered = false;
    if (!registered) {
      LiveStorage_Init();
      registered = true;
    }
    LiveStorage_InitSections();
    LiveStorage_ResetForTest();
    Live_SetOnlineGame(false);
    Live_SetSystemLink(false);
  }
  void Stop() {
    LiveStorage_ResetForTest();
    db.Stop();
  }
  TestAssetDatabase db;
  PlayerDataDefs defs;
};

}  // namespace q7test
