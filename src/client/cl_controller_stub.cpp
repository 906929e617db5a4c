/*
 * Gives each controller the local client of the same number.
 */
#include "client/cl_controller.h"

int CL_GetLocalClientForController(int controller) {
  return controller;
}
