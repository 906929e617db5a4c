#pragma once
// The frame's compute command list as the scene jobs hand it on.

// After the scene jobs: closes the frame's compute list and, in deferred mode, queues it as a
// "compute cmds" worker command.
void R_QueueComputeCmds();
// The "compute cmds" worker command: its record is the frame's GfxBackEndData pointer.
void R_ComputeCmdsJob(const void* record);
