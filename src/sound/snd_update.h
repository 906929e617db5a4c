#pragma once
// The sound system's frame: its clock, the fades and every voice's update, entered by the
// client once per frame under the sound lock and a guard.

// The client's frame calls; each returns at once while another is in progress.
// Looping voices nobody renewed stop, then the frame update runs.
void SND_RunFrame(bool paused);
// The voices that received their play ids this frame get their first update.
void SND_RunStartedVoices();

void SND_Update();
void SND_UpdateStartedVoices();
