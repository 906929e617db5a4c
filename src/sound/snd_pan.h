#pragma once
// Panning a positioned source by its direction in the listener's frame (x ahead, y to the
// left, z up) onto the four corner speakers: mono sources into six gains, stereo sources into
// twelve (the left lane's six, then the right lane's). Centre and LFE get 0 here.

void SND_PanMono(const float direction[3], float gains[6], float volume);
// The lanes 45 degrees either side of the direction.
void SND_PanStereo(const float direction[3], float gains[12], float volume);
// The lanes spreadDegrees either side of the direction (45 gives SND_PanStereo's gains).
void SND_PanStereoSpread(const float direction[3], float gains[12], float spreadDegrees, float volume);

struct ReverbPreset;
// The reverb preset of that name (the doppler preset's twin is SND_FindDopplerPreset); null for
// a null or empty name, without a lookup, or when the zones hold none.
const ReverbPreset* SND_FindReverbPreset(const char* name);
