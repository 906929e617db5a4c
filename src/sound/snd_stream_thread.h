#pragma once
// The sound stream thread (slot 14): serves stream read jobs one after another.

// Once per process: the slot's thread stays for every later output-engine start.
void SND_StartStreamThread();
void SND_StreamThread(unsigned int slot);
