#pragma once
// Server commands that travel in the reliable stream.

#include <cstdint>

struct NetMsg;

// Not built yet: wraps the message as byte 90, byte 0, its length and its bytes and queues it
// for the client (-1: every client).
void SV_SendBinaryServerCommand(int client, bool reliable, const NetMsg* msg);

// What the stand-in was given, for those who check it: the wrapped commands, newest last.
struct SVBinaryCommandLog {
  static constexpr int CAPACITY = 32;
  static constexpr int SIZE = 1100;
  int count;
  int client[CAPACITY];
  int length[CAPACITY];
  uint8_t bytes[CAPACITY][SIZE];
};
SVBinaryCommandLog* SV_GetBinaryCommandLog();
