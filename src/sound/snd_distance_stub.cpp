#include "sound/snd_distance.h"

// Not built yet: a fixed table until the sound settings carry it.
float SND_GetDistanceTableEntry(int index) {
  static const float kTable[] = {0.0f, 0.0f, 256.0f};
  return index >= 0 && index < 3 ? kTable[index] : 0.0f;
}
