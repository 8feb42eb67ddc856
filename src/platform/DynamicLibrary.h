#pragma once
// A shared library opened at run time, such as the encoder's vendor library,
// which is a plug-in that a site may replace.
#include <filesystem>
#include <stdexcept>

namespace platform {

// Raised when a library or one of its entry points cannot be loaded; the text
// names the file and gives the loader's reason.
class DynamicLibraryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class DynamicLibrary {
 public:
  // Opens exactly this file (no search path) and binds all its symbols at
  // once. Raises DynamicLibraryError "Unable to load <file>: <reason>".
  explicit DynamicLibrary(std::filesystem::path file);
  ~DynamicLibrary();
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;

  // Raises DynamicLibraryError "Unable to find <name> in <file>: <reason>".
  void* Symbol(const char* name) const;

  template <typename Function>
  Function Entry(const char* name) const {
    return reinterpret_cast<Function>(Symbol(name));
  }

  const std::filesystem::path& File() const { return file_; }

 private:
  std::filesystem::path file_;
  void* handle_ = nullptr;
};

}  // namespace platform
