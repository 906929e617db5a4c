#pragma once
// Formatting into the calling thread's rotating buffers.

constexpr int VA_BUFFER_COUNT = 4;
constexpr int VA_BUFFER_SIZE = 2048;

// The result stays valid until the thread's fourth following call. A text of
// VA_BUFFER_SIZE or more characters is a level-1 error.
char* va(const char* format, ...) __attribute__((format(printf, 1, 2)));
