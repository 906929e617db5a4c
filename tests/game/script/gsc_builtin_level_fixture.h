#pragma once
// A started level with players connected to the server, whose builtins the test calls as the
// execution loop does (through the tables, by id, with the arguments pushed last first), and
// the reliable commands each client's ring holds, tokenized as the client reads them.

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bgame/bg_entity_types.h"
#include "core/config/cmd_tokenizer.h"
#include "game/g_client.h"
#include "game/g_entity.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "game/g_script_level_fixture.h"
#include "script/scr_stringlist.h"
#include "script/scr_test_support.h"
#include "script/scr_vm.h"
#include "server/server.h"

namespace gsc_test {

// One argument of a call, pushed as the script would.
using Arg = std::function<void()>;
inline Arg S(const char* text) {
  return [text] { Scr_AddString(text); };
}
inline Arg IS(const char* text) {
  return [text] { Scr_AddIString(text); };
}
inline Arg I(int32_t value) {
  return [value] { Scr_AddInt(value); };
}
inline Arg F(float value) {
  return [value] { Scr_AddFloat(value); };
}
inline Arg V(float x, float y, float z) {
  return [x, y, z] {
    const float v[3] = {x, y, z};
    Scr_AddVector(v);
  };
}
inline Arg E(const GameEntity* ent) {
  return [ent] { Scr_AddEntityNum(ent->s.number, 0); };
}
inline Arg U() {
  return [] { Scr_AddUndefined(); };
}
// An array of the values, in order.
inline Arg A(std::vector<Arg> items) {
  return [items] {
    Scr_MakeArray();
    for (const Arg& item : items) {
      item();
      Scr_AppendToArray();
    }
  };
}

struct Result {
  bool raised = false;
  bool pushed = false;
  ScriptValue value{};
  int32_t Int() const { return value.type == VAR_INTEGER ? value.u.intValue : -999; }
  float Float() const { return value.type == VAR_FLOAT ? value.u.floatValue : -999.0f; }
  std::string Text() const {
    return value.type == VAR_STRING ? SL_ConvertToString(value.u.stringValue) : std::string("<not a string>");
  }
  std::vector<float> Vector() const {
    if (value.type != VAR_VECTOR) return {};
    return {value.u.vectorValue[0], value.u.vectorValue[1], value.u.vectorValue[2]};
  }
};

}  // namespace gsc_test

class BuiltinLevelTest : public ServerLevelTest {
 protected:
  // Starts the level on the empty world, with the functions of file "t" at hand.
  void Start(const std::string& source = "", std::initializer_list<const char*> functions = {}) {
    StartWith(source, functions);
  }

  // A builtin as the execution loop calls it; with running false no script runs, so that a
  // refusal returns and the builtin goes on with its fallback.
  static gsc_test::Result Call(uint32_t id, uint32_t self, const std::vector<gsc_test::Arg>& args = {},
                               bool running = true) {
    for (auto it = args.rbegin(); it != args.rend(); ++it) (*it)();
    ScriptVmState& vm = g_scrVm;
    vm.outCount = static_cast<uint32_t>(args.size());
    vm.inCount = 0;
    gsc_test::Result r;
    try {
      if (running) {
        RunningScript script;
        Invoke(id, self);
      } else {
        Invoke(id, self);
      }
    } catch (const ScriptErrorJump&) {
      r.raised = true;
    }
    if (vm.outCount) Scr_ClearOutParams();
    r.pushed = vm.inCount != 0;
    if (!vm.inCount) Scr_AddUndefined();
    vm.inCount = 0;
    r.value = *vm.top;
    // The value stays readable for the test; its reference is dropped with the next level.
    vm.top--;
    return r;
  }
  static gsc_test::Result CallFunction(uint32_t id, const std::vector<gsc_test::Arg>& args = {},
                                       bool running = true) {
    return Call(id, 0, args, running);
  }

  // The commands a client's ring took since the mark, each split into its tokens.
  static std::vector<std::vector<std::string>> Received(int n, int since) {
    std::vector<std::vector<std::string>> out;
    const ServerClient& c = g_svs.clients[n];
    for (int s = since + 1; s <= c.reliableSequence; s++) {
      Cmd_PushTokenizer(c.reliableCommands[s & (SV_MAX_RELIABLE_COMMANDS - 1)].text, CMD_MAX_ARGV);
      std::vector<std::string> tokens;
      for (int i = 0; i < Cmd_Argc(); i++) tokens.emplace_back(Cmd_GetArg(i));
      Cmd_PopTokenizer();
      out.push_back(tokens);
    }
    return out;
  }
  // The texts themselves.
  static std::vector<std::string> ReceivedTexts(int n, int since) {
    std::vector<std::string> out;
    const ServerClient& c = g_svs.clients[n];
    for (int s = since + 1; s <= c.reliableSequence; s++) {
      out.emplace_back(c.reliableCommands[s & (SV_MAX_RELIABLE_COMMANDS - 1)].text);
    }
    return out;
  }
  static int Mark(int n) { return g_svs.clients[n].reliableSequence; }

  // The temporary event entities of the event that are in use, oldest slot first.
  static std::vector<GameEntity*> Events(uint32_t event) {
    std::vector<GameEntity*> out;
    for (int n = FIRST_REUSED_ENTITY; n < MAX_GENTITIES; n++) {
      GameEntity* ent = &G_GetEntities()[n];
      if (ent->inUse && ent->s.eType == ET_EVENTS + event) out.push_back(ent);
    }
    return out;
  }

  // Entity n as an agent with the record (cleared), at full health; Unagent gives it back.
  static GameEntity* Agent(int n, AgentRecord* record) {
    GameEntity* ent = &G_GetEntities()[n];
    std::memset(record, 0, sizeof(*record));
    ent->inUse = 1;
    ent->s.number = static_cast<uint16_t>(n);
    ent->agent = record;
    ent->health = 100;
    record->ps.clientNum = n;
    return ent;
  }
  static void Unagent(GameEntity* ent) {
    ent->agent = nullptr;
    ent->inUse = 0;
  }

 private:
  static void Invoke(uint32_t id, uint32_t self) {
    if (id >= SCR_BUILTIN_METHOD_BASE) {
      BuiltinMethod method = Scr_GetBuiltinMethod(id);
      ASSERT_NE(method, nullptr) << std::hex << id;
      method(self, id - SCR_BUILTIN_METHOD_BASE);
    } else {
      BuiltinFunction function = Scr_GetBuiltinFunction(id);
      ASSERT_NE(function, nullptr) << std::hex << id;
      function();
    }
  }
};
