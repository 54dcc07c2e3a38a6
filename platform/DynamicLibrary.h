// Libraries opened on first use: linked in, each would add its loading (and that of everything
// under it) to every start of the program.
#pragma once

#include <dlfcn.h>

inline void* OpenLibrary(const char* soname) { return dlopen(soname, RTLD_NOW | RTLD_LOCAL); }

// A handle from OpenLibrary finds the symbols of the library's own dependencies too.
template <typename F>
bool BindSymbol(void* library, const char* name, F& fn) {
  fn = reinterpret_cast<F>(dlsym(library, name));
  return fn != nullptr;
}
