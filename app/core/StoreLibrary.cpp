/*
 * Forwards each StoreLib call to the function of the same name in a library loaded at run time, so
 * this code links without it. The wrappers share one library object and one macro, which keeps a
 * found pointer in a static of the wrapper and passes the arguments on unchanged. A wrapper's own
 * declaration doubles as the type of the imported function, so the two must change together.
 */
#include "core/StoreLibrary.h"

#include "platform/dynlib/Library.h"

namespace StoreLib {

namespace {

platform::dynlib::Library& Store() {
  // Never deleted, so the library object outlives static destruction and a call made late in
  // program exit still finds it.
  static platform::dynlib::Library* library = new platform::dynlib::Library("libOrvaneAPI.so");
  return *library;

}

// Resolves the function on its first call; a missing library or function stays missing.
template <class Fn>
Fn* Bind(const char* name) {
  // The cast is unchecked: a signature that differs from the library's still compiles and binds,
  // and goes wrong only at the call.
  return reinterpret_cast<Fn*>(Store().Resolve(name));
}

}  // namespace

// Each expansion has its own fn. A null fn is looked up again at every call, so a first call that
// finds nothing asks twice. The macro ends in a return, so it must be the wrapper's last
// statement.
#define ORVANE_STORE_CALL(name, ...)                                   \
  using name##Fn = decltype(name);                                     \
  static name##Fn* fn = Bind<name##Fn>(#name);                         \
  if (!fn) fn = Bind<name##Fn>(#name);                                 \
  return fn ? fn(__VA_ARGS__) : 0

// With no function bound, 0 comes back and count is left unwritten, so a caller must test the
// result first; the out parameters of the wrappers below behave alike.
std::int32_t GetEmailInfoCount(const char* path, std::int32_t* count) {
  ORVANE_STORE_CALL(GetEmailInfoCount, path, count);
}
std::int32_t GetEmailInfo(const char* path, std::uint32_t index, char** subject, std::int32_t* priority, char** from,
                          char** date, char** received, char** status, char** uidl, char** storeId,
                          std::int32_t* length) {
  ORVANE_STORE_CALL(GetEmailInfo, path, index, subject, priority, from, date, received, status, uidl, storeId, length);
}
std::int32_t AddEmailInfo(const char* path, const char* subject, std::int32_t priority, const char* from,
                          const char* date, const char* received, const char* status, const char* uidl,
                          const char* storeId, std::int32_t length) {
  ORVANE_STORE_CALL(AddEmailInfo, path, subject, priority, from, date, received, status, uidl, storeId, length);
}
std::int32_t UpdateEmailInfo(const char* path, std::uint32_t index, const char* subject, std::int32_t priority,
                             const char* from, const char* date, const char* received, const char* status,
                             const char* uidl, const char* storeId, std::int32_t length) {
  ORVANE_STORE_CALL(UpdateEmailInfo, path, index, subject, priority, from, date, received, status, uidl, storeId,
                    length);
}
std::int32_t DeleteEmailInfo(const char* path, std::uint32_t index) { ORVANE_STORE_CALL(DeleteEmailInfo, path, index); }
std::int32_t GetStoredEmail(const char* path, const char* storeId, std::uint32_t length, char** text) {
  ORVANE_STORE_CALL(GetStoredEmail, path, storeId, length, text);
}
std::int32_t DeleteStoredEmail(const char* path, const char* storeId, std::uint32_t length) {
  ORVANE_STORE_CALL(DeleteStoredEmail, path, storeId, length);
}
std::int32_t Base64Encode(const unsigned char* data, std::int32_t count, char** text) {
  ORVANE_STORE_CALL(Base64Encode, data, count, text);
}
std::int32_t Base64Decode(const char* text, unsigned char** data, std::int32_t* count) {
  ORVANE_STORE_CALL(Base64Decode, text, data, count);
}
std::int32_t BlowfishCryptCBC(const unsigned char* key, std::int32_t keyLength, unsigned char** iv,
                              std::int32_t makeIv, const unsigned char* data, std::int32_t dataLength,
                              unsigned char** out, std::int32_t encrypt) {
  ORVANE_STORE_CALL(BlowfishCryptCBC, key, keyLength, iv, makeIv, data, dataLength, out, encrypt);
}

}  // namespace StoreLib
