#pragma once
// A child process whose standard input and output are pipes to this process. The pipes close
// on exec: a child started later holds no copy of another child's input, so closing that input
// ends the child it belongs to.

#include <fcntl.h>
#include <unistd.h>

namespace q7test {

// Runs argv[0] with argv (null-terminated); false when no pipe or process could be made.
inline bool StartChild(const char* const argv[], pid_t* pid, int* toChild, int* fromChild) {
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0) return false;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return false;
  }
  *pid = fork();
  if (*pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    execv(argv[0], const_cast<char* const*>(argv));
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  if (*pid < 0) {
    close(in[1]);
    close(out[0]);
    return false;
  }
  *toChild = in[1];
  *fromChild = out[0];
  return true;
}

}  // namespace q7test
