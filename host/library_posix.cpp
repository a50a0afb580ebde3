// POSIX side of host/library.h.
#include <dlfcn.h>

#include <utility>

#include "host/library.h"

namespace tq::host {

Library::Library(Library&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

Library& Library::operator=(Library&& other) noexcept {
  if (this != &other) {
    if (handle_ != nullptr) {
      ::dlclose(handle_);
    }
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

Library::~Library() {
  if (handle_ != nullptr) {
    ::dlclose(handle_);
  }
}

Library Library::load(const std::string& name, std::string& failure) {
  Library library;
  library.handle_ = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library.handle_ == nullptr) {
    const char* said = ::dlerror();
    failure = said != nullptr ? said : name + " cannot be loaded";
  }
  return library;
}

Library::Entry Library::entry(const char* name) const { return reinterpret_cast<Entry>(::dlsym(handle_, name)); }

}  // namespace tq::host
