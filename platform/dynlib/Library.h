#pragma once
// Binding a shared library by name at run time, the way the program binds libOrvaneAPI.so:
//
//   platform::dynlib::Library storeLibrary("libOrvaneAPI.so");
//   auto getCount = storeLibrary.Function<int32_t(const char*, int32_t*)>("GetEmailInfoCount");
//   int32_t n = 0;
//   if (getCount(path.c_str(), &n) == 0) ...   // also 0 when the library or function is missing
//
// Nothing is loaded until the first call. The library is looked for first beside the running
// executable, then on the system's search path (a name holding "/" is used as the path). Each
// function is looked up by name on its own first call. When the library or the function cannot
// be found, that call does nothing and returns the zero of its result type (0, nullptr, false);
// a later call tries again, so a library installed meanwhile is found.
#include <mutex>
#include <string>
#include <type_traits>

namespace platform::dynlib {

class Library;

template <class Signature>
class BoundFunction;

// A function of a Library, found on its first call. Cheap to copy; the Library must outlive it.
template <class R, class... Args>
class BoundFunction<R(Args...)> {
 public:
  using Pointer = R (*)(Args...);

  BoundFunction(Library* library, std::string name) : library_(library), name_(std::move(name)) {}

  R operator()(Args... args) {
    Pointer f = Get();
    if (!f) {
      if constexpr (std::is_void_v<R>) return;
      else return R{};
    }
    return f(args...);
  }

  // Loads and looks up now; false when the library or function is missing.
  bool Available() { return Get() != nullptr; }
  const std::string& name() const { return name_; }

 private:
  Pointer Get();
  Library* library_;
  std::string name_;
  Pointer pointer_ = nullptr;
};

class Library {
 public:
  explicit Library(std::string fileName);
  ~Library();  // unloads the library
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  template <class Signature>
  BoundFunction<Signature> Function(std::string name) {
    return BoundFunction<Signature>(this, std::move(name));
  }

  // Loads the library unless it is loaded already; false when it cannot be found or loaded.
  bool Load();
  bool IsLoaded() const;
  // The path the library was loaded from ("" before it is loaded): the full path when found
  // beside the executable, else the name as given to the system's loader.
  std::string LoadedPath() const;
  // The loader's message for the last failure to load ("" when none).
  std::string LastError() const;
  // The address of an exported symbol, loading the library first; nullptr when missing.
  void* Resolve(const std::string& symbol);

 private:
  mutable std::mutex mutex_;
  std::string fileName_;
  std::string loadedPath_;
  std::string lastError_;
  void* handle_ = nullptr;
};

template <class R, class... Args>
typename BoundFunction<R(Args...)>::Pointer BoundFunction<R(Args...)>::Get() {
  if (!pointer_ && library_) pointer_ = reinterpret_cast<Pointer>(library_->Resolve(name_));
  return pointer_;
}

}  // namespace platform::dynlib
