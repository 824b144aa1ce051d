#pragma once
// Forced into app/dev_reload.cpp by the Windows build, whose file stamps are
// read with POSIX stat (nanosecond times in st_mtim, the inode in st_ino),
// which mingw-w64 does not have (its st_mtime has whole seconds, st_ino is
// always 0). `stat` is renamed to a record and a function of the same shape
// that take the same from GetFileInformationByHandle: the last write time
// (100 ns steps), the size, and the file index in place of the inode, so a
// save that replaces the file is seen. Paths are the wide ones
// std::filesystem::path gives on Windows.
//
// A stop-gap until reading a file's stamp is a seam of platform/.
#include <sys/stat.h>

#include <cstdint>

struct moxa_stat {
  unsigned st_mode = 0;
  uint64_t st_size = 0;
  struct {
    int64_t tv_sec = 0;
    int64_t tv_nsec = 0;
  } st_mtim;
  uint64_t st_ino = 0;
};

// 0 when the path names something that can be opened; -1 otherwise.
int moxa_stat(const wchar_t* path, struct moxa_stat* info);

#define stat moxa_stat
