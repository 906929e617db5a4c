#pragma once
#include "sound/snd_mix_master.h"

// The four global mix-parameter records and one 10 ms pass.

constexpr int SND_MIXER_PARAM_RECORDS = 4;

SndMixerParams* SND_AcquireMixerParams();
void SND_PublishMixerParams(SndMixerParams* record);
void SND_InitMixPass();
// Returns whether a block was made (a pass without any publication so far makes none).
bool SND_MixPass(float* output);
// The pass the mixer runs while no device is open: parameters adopted and voices moved on in
// time as a mix would, with no mixing, reverb or master stage.
void SND_SkipMixPass();
SndMixBuses* SND_MixPassBuses();
// The last SND_MixPass wrote silence, with nothing ringing on into the next.
bool SND_WasMixPassSilent();
const SndMixerParams* SND_CurrentMixerParams();
// The send bus of the pass through the reverb, with the current record's parameters.
void SND_RunReverb();
struct SndReverbState;
const SndReverbState* SND_MixPassReverb();
