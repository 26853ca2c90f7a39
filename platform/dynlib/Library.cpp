/*
 * Loads a shared library on first need and looks up symbols in it. One mutex guards the handle,
 * path and error text; a failed load leaves the handle null, so the next call tries again.
 */
#include "platform/dynlib/Library.h"

#include <dlfcn.h>

#include "platform/files/Files.h"

namespace platform::dynlib {

Library::Library(std::string fileName) : fileName_(std::move(fileName)) {}

Library::~Library() {
  if (handle_) ::dlclose(handle_);
}

bool Library::Load() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (handle_) return true;
  std::string path = fileName_;
  if (fileName_.find('/') == std::string::npos) {
    std::string beside = files::ExecutableFolder() + "/" + fileName_;
    if (files::FileExists(beside)) path = beside;
  }
  // RTLD_NOW makes unresolved functions fail here, not in the middle of a later call.
  handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* error = ::dlerror();
    lastError_ = error ? error : "cannot load " + path;
    return false;
  }
  loadedPath_ = path;
  lastError_.clear();
  return true;
}

bool Library::IsLoaded() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return handle_ != nullptr;
}

std::string Library::LoadedPath() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return loadedPath_;
}

std::string Library::LastError() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lastError_;
}

void* Library::Resolve(const std::string& symbol) {
  // Load locks the same non-recursive mutex, so it must finish before the lock below is taken.
  if (!Load()) return nullptr;
  std::lock_guard<std::mutex> lock(mutex_);
  ::dlerror();
  return ::dlsym(handle_, symbol.c_str());
}

}  // namespace platform::dynlib
