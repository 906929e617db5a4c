#pragma once
// The level-script function the bot engine tests share: "enter" (bot) waits until the bot's slot
// may enter the world (#33813 CanEnterWorld, 200 tries 50 ms apart) and makes it enter (#33814
// ForceEnterWorld), printing "bot entered", or "bot never ready" (#702 PrintToConsole).

#include <string>

inline std::string WithBotEnterFunction(const char* script) {
  return std::string(script) + R"(function enter
  CreateLocalFromParam bot
  CreateLocal tries
  CheckParamsEnd
  PushZero
  SetLocal tries
again:
  PushLocal bot
  CallBuiltinMethod0 #33813
  JumpIfTrue ready
  EvalLocalRef tries
  IncField
  PushLocal tries
  PushInt 200
  Less
  JumpIfFalse never
  PushFloat 0.05
  Wait
  LoopBack again
ready:
  PushLocal bot
  CallBuiltinMethod0 #33814
  Pop
  PushString "bot entered"
  CallBuiltin1 #702
  Pop
  End
never:
  PushString "bot never ready"
  CallBuiltin1 #702
  Pop
  End
)";
}
