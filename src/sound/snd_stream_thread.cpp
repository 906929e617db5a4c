/*
 * Serves stream read jobs one at a time on a worker thread, each under the stream-file lock. An
 * error raised while serving unwinds to the outer loop, which sets a new jump point and waits for
 * work again.
 */
#include "sound/snd_stream_thread.h"

#include <cstdlib>

#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"
#include "core/platform/sys_time.h"
#include "sound/snd.h"
#include "sound/snd_stream_job.h"

void SND_StreamThread(unsigned int) {
  srand(static_cast<unsigned int>(Sys_GetTimeMsRaw()));
  for (;;) {
    try {
      ComErrorJumpPoint jumpPoint;
      for (;;) {
        Sys_WaitStreamWork();
        Sys_EnterCriticalSection(CRITSECT_STREAM_FILES);
        try {
          SND_ServeStreamJob();
        } catch (const ComErrorJump&) {
          // Released before the rethrow, because the outer handler goes back to waiting and would
          // otherwise keep the lock while idle.
          Sys_LeaveCriticalSection(CRITSECT_STREAM_FILES);
          throw;
        }
        Sys_LeaveCriticalSection(CRITSECT_STREAM_FILES);
      }
    } catch (const ComErrorJump&) {
      // An error while serving a job: the loop starts again with the next one.
    }
  }
}

void SND_StartStreamThread() {
  if (Sys_StreamThreadExists()) return;
  if (!Sys_CreateStreamThread(SND_StreamThread)) Sys_Error("Failed to create sound thread");
}

void SND_FlushStreamThread() { Sys_FlushStreamWork(true); }
