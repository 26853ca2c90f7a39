#pragma once
// The store library libOrvaneAPI.so, bound by name: each function is looked up on its first
// call. When the library or a function is missing, the call fails as the function's own failure
// does (0).
#include <cstdint>

namespace StoreLib {

std::int32_t GetEmailInfoCount(const char* path, std::int32_t* count);
std::int32_t GetEmailInfo(const char* path, std::uint32_t index, char** subject, std::int32_t* priority, char** from,
                          char** date, char** received, char** status, char** uidl, char** storeId,
                          std::int32_t* length);
std::int32_t AddEmailInfo(const char* path, const char* subject, std::int32_t priority, const char* from,
                          const char* date, const char* received, const char* status, const char* uidl,
                          const char* storeId, std::int32_t length);
std::int32_t UpdateEmailInfo(const char* path, std::uint32_t index, const char* subject, std::int32_t priority,
                             const char* from, const char* date, const char* received, const char* status,
                             const char* uidl, const char* storeId, std::int32_t length);
std::int32_t DeleteEmailInfo(const char* path, std::uint32_t index);
std::int32_t GetStoredEmail(const char* path, const char* storeId, std::uint32_t length, char** text);
std::int32_t DeleteStoredEmail(const char* path, const char* storeId, std::uint32_t length);
std::int32_t Base64Encode(const unsigned char* data, std::int32_t count, char** text);
std::int32_t Base64Decode(const char* text, unsigned char** data, std::int32_t* count);
std::int32_t BlowfishCryptCBC(const unsigned char* key, std::int32_t keyLength, unsigned char** iv,
                              std::int32_t makeIv, const unsigned char* data, std::int32_t dataLength,
                              unsigned char** out, std::int32_t encrypt);

}  // namespace StoreLib
