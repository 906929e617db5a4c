#include "script/scr_thread.h"

#include "script/scr_vm.h"

// Not built yet: no thread can wait before the execution loop exists, so an object has no
// waits to end.
void Scr_CancelNotifyList(uint32_t) {}

// Not built yet: no thread can wait for the event, so its parameters are only taken off the
// stack.
void Scr_NotifyEntityNum(uint32_t, uint32_t, uint32_t, uint32_t numParams) {
  ScriptVmState& vm = g_scrVm;
  numParams = numParams < vm.inCount ? numParams : vm.inCount;
  vm.inCount -= numParams;
  vm.outCount += numParams;
  Scr_ClearOutParams();
}
