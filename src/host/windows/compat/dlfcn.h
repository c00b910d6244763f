// The Windows build loads no video module: videos are made by the Linux build, whose module
// links FFmpeg's libraries. Opening one fails with a reason that says so.
#pragma once

#define RTLD_NOW 0
#define RTLD_LOCAL 0

inline void* dlopen(const wchar_t*, int) {
  return nullptr;
}
inline void* dlopen(const char*, int) {
  return nullptr;
}
inline const char* dlerror() {
  return "zanfly.exe writes no videos: record a folder with --record, or use the Linux build";
}
inline void* dlsym(void*, const char*) {
  return nullptr;
}
inline int dlclose(void*) {
  return 0;
}
