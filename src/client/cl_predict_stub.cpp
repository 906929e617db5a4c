/*
 * Reports no prediction at any command time and leaves out unwritten.
 */
#include "client/cl_predict.h"

bool CL_GetPredictedPlayerStateAtTime(int, int, PlayerState*) {
  return false;
}
