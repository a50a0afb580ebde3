// Windows side of host/library.h.
#include <windows.h>

#include <utility>

#include "host/library.h"
#include <string>

namespace tq::host {

Library::Library(Library&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

Library& Library::operator=(Library&& other) noexcept {
  if (this != &other) {
    if (handle_ != nullptr) {
      ::FreeLibrary(static_cast<HMODULE>(handle_));
    }
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

Library::~Library() {
  if (handle_ != nullptr) {
    ::FreeLibrary(static_cast<HMODULE>(handle_));
  }
}

Library Library::load(const std::string& name, std::string& failure) {
  Library library;
  library.handle_ = ::LoadLibraryA(name.c_str());
  if (library.handle_ == nullptr) {
    failure = name + " cannot be loaded (Windows error " + std::to_string(::GetLastError()) + ")";
  }
  return library;
}

// Windows keeps who may write a file in its access lists, which tq does not
// read: a path is loaded as it is. (tq loads no library by path there.)
Library Library::loadOwned(const std::string& path, std::string& failure) { return load(path, failure); }

Library::Entry Library::entry(const char* name) const {
  return reinterpret_cast<Entry>(::GetProcAddress(static_cast<HMODULE>(handle_), name));
}

}  // namespace tq::host
