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
  // The library at this path, only where no user but root and this one can
  // have put it there or changed it: the file and each folder above it
  // belong to one of them and no one else may write to them (a folder that
  // only lets each user remove their own entries, as /tmp, aside), so a
  // program run from a folder others can write loads nothing planted there.
  static Library loadOwned(const std::string& path, std::string& failure);

  bool isLoaded() const { return handle_ != nullptr; }
  // The function of this name, or nullptr.
  Entry entry(const char* name) const;

 private:
  void* handle_ = nullptr;
};

}  // namespace tq::host
