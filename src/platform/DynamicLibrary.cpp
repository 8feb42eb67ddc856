#include "platform/DynamicLibrary.h"

#include <dlfcn.h>

#include <string>

namespace platform {
namespace {

// The loader's message, without the file name it often starts with, since
// our own text names the file already.
std::string Reason(const char* loaderText, const std::filesystem::path& file) {
  std::string reason = loaderText ? loaderText : "unknown reason";
  const std::string prefix = file.string() + ": ";
  if (reason.starts_with(prefix)) reason.erase(0, prefix.size());
  return reason;
}

}  // namespace

DynamicLibrary::DynamicLibrary(std::filesystem::path file) : file_(std::move(file)) {
  // A bare name would make dlopen search the library path; a path with a
  // folder opens exactly that file.
  std::filesystem::path target = file_.has_parent_path() ? file_ : "./" / file_;
  dlerror();
  handle_ = dlopen(target.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    throw DynamicLibraryError("Unable to load " + file_.string() + ": " +
                              Reason(dlerror(), target));
  }
}

DynamicLibrary::~DynamicLibrary() {
  if (handle_) dlclose(handle_);
}

void* DynamicLibrary::Symbol(const char* name) const {
  dlerror();
  void* symbol = dlsym(handle_, name);
  if (!symbol) {
    const char* e = dlerror();
    throw DynamicLibraryError("Unable to find " + std::string(name) + " in " + file_.string() +
                              ": " + (e ? Reason(e, file_) : "the symbol is null"));
  }
  return symbol;
}

}  // namespace platform
