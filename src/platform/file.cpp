/*
 * Wraps a C stdio stream in a heap record that Plat_FileOpen makes and Plat_FileClose frees along
 * with the stream.
 */
#include "platform/file.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

struct PlatFile {
  FILE* fp;
};

PlatFile* Plat_FileOpen(const char* path, const char* mode) {
  FILE* fp = fopen(path, mode);
  if (!fp) {
    return nullptr;
  }
  return new PlatFile{fp};
}

size_t Plat_FileRead(PlatFile* file, void* buffer, size_t size) {
  return fread(buffer, 1, size, file->fp);
}

size_t Plat_FileWrite(PlatFile* file, const void* buffer, size_t size) {
  return fwrite(buffer, 1, size, file->fp);
}

int64_t Plat_FileLength(PlatFile* file) {
  // The length is found by seeking to the end, so the position is taken first and put back after;
  // a stream that cannot seek, such as a pipe, gives -1.
  const long pos = ftell(file->fp);
  if (pos < 0 || fseek(file->fp, 0, SEEK_END) != 0) {
    return -1;
  }
  const long end = ftell(file->fp);
  fseek(file->fp, pos, SEEK_SET);
  return end;
}

bool Plat_FileClose(PlatFile* file, bool sync) {
  // fsync covers just what has left the stdio buffer, so the flush comes first. The stream and the
  // record are released even when a step fails.
  bool ok = fflush(file->fp) == 0 && !ferror(file->fp);
  if (sync && ok) {
    ok = fsync(fileno(file->fp)) == 0;
  }
  ok = (fclose(file->fp) == 0) && ok;
  delete file;
  return ok;
}

bool Plat_FileRename(const char* from, const char* to) { return rename(from, to) == 0; }

bool Plat_FileRemove(const char* path) { return remove(path) == 0; }

bool Plat_CreateDirectory(const char* path) {
  if (mkdir(path, 0755) == 0 || errno == EEXIST) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
  }
  return false;
}
