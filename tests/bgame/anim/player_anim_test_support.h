#pragma once
// Player animation scripts loaded the way a level start loads them: the five raw files in the
// asset database, the collecting pass, a player tree built from the names it collected (root,
// the fixed nodes, then one leaf per name), and the filling pass.

#include <zlib.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "anim/anim_test_support.h"
#include "bgame/anim/bg_animscript_parse.h"
#include "bgame/anim/bg_player_anim.h"
#include "bgame/bg_callbacks.h"
#include "core/memory/scratch.h"
#include "core/text/parse.h"
#include "database/db_rawfile.h"
#include "database/db_registry.h"
#include "support/expect_error.h"
#include "support/player_anim_tree.h"

inline const char* const kPlayerAnimFiles[] = {"playeranim_mp_defines_ng", "playeranim_mp_states_0_ng",
                                                "playeranim_mp_states_1_ng", "playeranim_mp_states_2_ng",
                                                "playeranim_mp_events_ng"};

class PlayerAnimTest : public AnimTest {
 protected:
  void SetUp() override {
    AnimTest::SetUp();
    static const bool ready = (Scratch_Init(), true);
    (void)ready;
    Com_InitParse();
    BG_SetPlayerAnimRegisterFunc(&TestRegisterPlayerAnim);
    UseModule(GAME_MODULE_GAME);
  }
  void TearDown() override {
    BG_SetPlayerAnimRegisterFunc(nullptr);
    BG_SetThreadGameContext(nullptr);
    for (auto& m : {GAME_MODULE_CGAME, GAME_MODULE_GAME}) {
      PlayerAnimModule* module = BG_GetPlayerAnimModule(m);
      module->scriptData.numAnimations = 0;
      for (ClientInfo& ci : module->clientInfo) ci = ClientInfo{};
    }
    AnimTest::TearDown();
  }

  void UseModule(uint8_t module) {
    context_.module = module;
    BG_SetThreadGameContext(&context_);
  }

  // A file of the scripts as "mp/<file>.script", or with the map "mp/<file>_<map>.script".
  void SetFile(int file, const std::string& text, const std::string& map = "") {
    std::string name = std::string("mp/") + kPlayerAnimFiles[file] + (map.empty() ? "" : "_" + map) + ".script";
    texts_[name] = text;
  }

  void RegisterFiles() {
    // What the database falls back to for a raw file no zone holds.
    if (!texts_.count("codescripts/$default")) texts_["codescripts/$default"] = "// default";
    for (const char* f : kPlayerAnimFiles) {
      const std::string general = std::string("mp/") + f + ".script";
      if (!texts_.count(general) && !omitted_.count(general)) texts_[general] = "";
    }
    for (auto& [name, text] : texts_) {
      if (registered_.count(name)) continue;
      registered_[name] = true;
      uLongf len = compressBound(static_cast<uLong>(text.size()));
      std::vector<uint8_t>& out = packed_.emplace_back(len);
      compress2(out.data(), &len, reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size()), 9);
      out.resize(len);
      RawFile& raw = files_.emplace_back(RawFile{KeepName(name), static_cast<uint32_t>(len),
                                                 static_cast<uint32_t>(text.size()),
                                                 reinterpret_cast<const char*>(out.data())});
      XAssetHeader slot = &raw;
      DB_AddXAsset(ASSET_TYPE_RAWFILE, &slot);
    }
  }

  // The animation's length and looping by name (1 s, not looping by default).
  void Spec(const std::string& name, float seconds, bool looped = false) { specs_[name] = {seconds, looped}; }

  void Collect(const std::string& map = "") {
    RegisterFiles();
    TestPlayerAnimRegistered() = 0;
    names_.assign(ANIM_MAX_PLAYER_ANIMS, PlayerAnimNameRecord{});
    nameCount_ = 0;
    BG_CollectPlayerAnimNames(map.c_str(), names_.data(), &nameCount_);
  }

  // Root 0 with the fixed nodes, then the collected leaves at their lengths, each moving its
  // root (16, 0, -18) over its length.
  void BuildTree() {
    XAnimSet* set = TestBuildPlayerTree(names_.data(), nameCount_, Alloc, [this](const char* name) {
      const auto it = specs_.find(name);
      const float seconds = it == specs_.end() ? 1.0f : it->second.first;
      const bool looped = it != specs_.end() && it->second.second;
      return TestBuildAnim({KeepName(name), seconds, looped, {}, {}, {}, {16.0f, 0.0f, -18.0f}});
    });
    sets_.push_back(set);
    tree_ = set;
    BG_SetPlayerAnimTree(set);
  }

  void Load(const std::string& map = "") {
    Collect(map);
    BuildTree();
    BG_FinalizePlayerAnims(map.c_str(), names_.data(), nameCount_);
  }

  PlayerAnimScriptData* Data() { return BG_GetScriptData(); }

  // The table index of a name (-1 when absent).
  int Index(const char* name) {
    const PlayerAnimScriptData* d = Data();
    for (uint32_t i = 1; i < d->numAnimations; i++) {
      if (!(d->animations[i].flags & PANIM_NOT_NAMED) && strcmp(d->animations[i].name, name) == 0) {
        return static_cast<int>(i);
      }
    }
    return -1;
  }
  const PlayerAnim& A(const char* name) { return Data()->animations[Index(name)]; }

  static constexpr int kFirstLeaf = kTestPlayerTreeFirstLeaf;
  GameModuleContext context_{};
  std::map<std::string, std::string> texts_;
  std::map<std::string, bool> registered_;
  std::map<std::string, bool> omitted_;
  std::deque<std::vector<uint8_t>> packed_;
  std::deque<RawFile> files_;
  std::map<std::string, std::pair<float, bool>> specs_;
  std::vector<PlayerAnimNameRecord> names_;
  int nameCount_ = 0;
  XAnimSet* tree_ = nullptr;
};
