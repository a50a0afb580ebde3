// A shared library loaded while the program runs, for what only one command
// needs: the others start without it and without the libraries it pulls in.
#pragma once

#include <string>

namespace tq::host {

class Library {
 public:
  // Any function's address; the caller casts it to the function's own type.
  using Entry = void (*)();

  Library() = default;
  Library(Library&& other) noexcept;
  Library& operator=(Library&& other) noexcept;
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  ~Library();

  // The library of this file name, found where the host finds libraries;
  // failure says why not where it is not loaded.
  static Library load(const std::string& name, std::string& failure);

  bool isLoaded() const { return handle_ != nullptr; }
  // The function of this name, or nullptr.
  Entry entry(const char* name) const;

 private:
  void* handle_ = nullptr;
};

}  // namespace tq::host
