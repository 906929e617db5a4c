#pragma once
// The level-script function the bot engine tests share: "enter" (bot) waits until the bot's slot
// may enter the world (#33813 CanEnterWorld, 200 tries 50 ms apart) and makes it enter (#33814
// ForceEnterWorld), printing "bot entered", or "bot never ready" (#702 PrintToConsole); and the
// places such a script prints after a label.

#include <cstdio>
#include <string>
#include <vector>

struct Place {
  float x, y, z;
};

// The places printed as "(x, y, z)" after each of the label's lines, in order.
inline std::vector<Place> Places(const std::string& out, const std::string& label) {
  std::vector<Place> places;
  for (size_t at = out.find(label); at != std::string::npos; at = out.find(label, at + label.size())) {
    Place p{};
    if (std::sscanf(out.c_str() + at + label.size(), "(%f, %f, %f)", &p.x, &p.y, &p.z) == 3) places.push_back(p);
  }
  return places;
}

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
