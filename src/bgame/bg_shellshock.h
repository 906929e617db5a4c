#pragma once
// The shellshock records that the game logic and the client game fill from shellshock files.

#include <cstdint>

constexpr int BG_SHELLSHOCK_RECORDS = 16;

// Fields in stored order; the shellshock code gives the unnamed ones their meaning.
struct ShellshockParms {
  int32_t parm1Ms;
  int32_t parm2Ms;
  int32_t parm3Ms;
  int32_t parm4Ms;
  uint32_t screenBlendKind;  // "blurred", "flashed", "none"
  int32_t parm6Ms;
  float parm7;
  float parm8;
  uint8_t parm9;
  char loopSound[64];
  char loopSilentSound[64];
  char endSound[64];
  char endAbortSound[64];
  int32_t parm14Ms;
  int32_t parm15Ms;
  float parm16;
  float parm17;
  char name[16];
  int32_t parm19Ms;
  int32_t parm20Ms;
  int32_t parm21Ms;
  char parm22[64];
  uint8_t parm23;
  int32_t parm24Ms;
  float parm25;
  float parm26;
  float parm27;
  uint8_t slowMovement;
};

// Not built yet: every record is empty (nothing slows movement); an index beyond the records
// reads record 0.
const ShellshockParms* BG_GetShellshockParms(int index);
