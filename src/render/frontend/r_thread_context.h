#pragma once
// The calling thread's renderer context number: 0 main, 1 server, 2 render, 3 database,
// 4 + n worker n; -1 for any other thread.

constexpr int R_THREAD_CONTEXT_COUNT = 12;

// Worked out on the first call and kept for the thread.
int R_GetThreadContextIndex();
