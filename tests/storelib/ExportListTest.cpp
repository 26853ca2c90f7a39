// The built libOrvaneAPI.so exports exactly the ten store functions and needs nothing beyond the
// C and C++ runtime. Read straight from its ELF dynamic symbol table.
#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>

#include "tests/storelib/StoreTestSupport.h"

namespace {

// Both members are sets, so table order and repeated names don't affect a comparison.
// definedSymbols takes names of whatever symbol type, functions just those typed STT_FUNC, and
// needed the libraries named by DT_NEEDED entries.
struct DynamicInfo {
  std::set<std::string> definedSymbols;
  std::set<std::string> functions;
  std::set<std::string> needed;
};

// Copies the bytes into a local T instead of casting a pointer, because an offset taken from the
// file need not be aligned for T.
template <typename T>
T At(const std::string& image, std::size_t offset) {
  T value;
  // The order of the two tests matters: once offset is known not to exceed the size, the unsigned
  // subtraction can't wrap. With a 100-byte image and offset 98, 2 bytes remain, so a 4-byte T
  // throws.
  if (offset > image.size() || image.size() - offset < sizeof(T)) throw std::runtime_error("ELF read past end");
  std::memcpy(&value, image.data() + offset, sizeof(T));
  return value;
}

// A string table holds NUL-terminated names back to back, so the result runs from the given offset
// to the next NUL.
std::string StringAt(const std::string& image, std::size_t table, std::size_t offset) {
  return std::string(image.c_str() + table + offset);
}

DynamicInfo ReadDynamicInfo(const std::string& image) {
  DynamicInfo info;
  auto header = At<Elf64_Ehdr>(image, 0);
  // The magic and class are tested before other header fields are used, since the Elf64 layouts
  // fit only a 64-bit file.
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
    throw std::runtime_error("not a 64-bit ELF file");
  for (unsigned i = 0; i < header.e_shnum; ++i) {
    auto section = At<Elf64_Shdr>(image, header.e_shoff + i * header.e_shentsize);
    if (section.sh_type != SHT_DYNSYM && section.sh_type != SHT_DYNAMIC) continue;
    // For both section types sh_link is the index of the string table that their name offsets
    // refer to.
    auto strings = At<Elf64_Shdr>(image, header.e_shoff + section.sh_link * header.e_shentsize);
    if (section.sh_type == SHT_DYNSYM) {
      // The bound asks for a whole entry. With 24-byte symbols and a section of 50 bytes, entries
      // at 0 and 24 are read and the last 2 bytes are left alone.
      for (std::size_t at = section.sh_offset; at + sizeof(Elf64_Sym) <= section.sh_offset + section.sh_size;
           at += sizeof(Elf64_Sym)) {
        auto sym = At<Elf64_Sym>(image, at);
        int bind = ELF64_ST_BIND(sym.st_info), type = ELF64_ST_TYPE(sym.st_info);
        // Undefined symbols are imports, not exports. The table's reserved first entry drops out
        // here as well.
        if (sym.st_shndx == SHN_UNDEF || sym.st_name == 0) continue;
        // Local symbols can't be bound from outside. Weak and unique ones can, and C++ templates
        // and inline code readily produce them, so they count as exports too.
        if (bind != STB_GLOBAL && bind != STB_WEAK && bind != STB_GNU_UNIQUE) continue;
        std::string name = StringAt(image, strings.sh_offset, sym.st_name);
        info.definedSymbols.insert(name);
        if (type == STT_FUNC) info.functions.insert(name);
      }
    } else {
      for (std::size_t at = section.sh_offset; at + sizeof(Elf64_Dyn) <= section.sh_offset + section.sh_size;
           at += sizeof(Elf64_Dyn)) {
        auto entry = At<Elf64_Dyn>(image, at);
        // DT_NULL ends the dynamic array, and the section may hold spare entries behind it.
        if (entry.d_tag == DT_NULL) break;
        // For DT_NEEDED the value is an offset into the string table, not an address.
        if (entry.d_tag == DT_NEEDED) info.needed.insert(StringAt(image, strings.sh_offset, entry.d_un.d_val));
      }
    }
  }
  return info;
}

TEST(ExportList, ExactlyTheTenStoreFunctions) {
  DynamicInfo info = ReadDynamicInfo(orvane::test::ReadFileBytes(ORVANE_STORELIB_PATH));
  const std::set<std::string> ten = {"GetEmailInfoCount", "GetEmailInfo",      "AddEmailInfo",
                                     "UpdateEmailInfo",   "DeleteEmailInfo",   "GetStoredEmail",
                                     "DeleteStoredEmail", "Base64Encode",      "Base64Decode",
                                     "BlowfishCryptCBC"};
  EXPECT_EQ(info.definedSymbols, ten);
  // With the check above, this shows that each exported name is a function and not a data object.
  EXPECT_EQ(info.functions, ten);
}

TEST(ExportList, BindsByNameAtRunTime) {
  // The program loads the library by path and looks each function up by its plain name.
  void* library = ::dlopen(ORVANE_STORELIB_PATH, RTLD_NOW | RTLD_LOCAL);
  // Stops here on failure, because glibc takes a null handle in dlsym as RTLD_DEFAULT and would
  // search the whole process instead.
  ASSERT_NE(library, nullptr) << ::dlerror();
  for (const char* name : {"GetEmailInfoCount", "GetEmailInfo", "AddEmailInfo", "UpdateEmailInfo",
                           "DeleteEmailInfo", "GetStoredEmail", "DeleteStoredEmail", "Base64Encode",
                           "Base64Decode", "BlowfishCryptCBC"})
    EXPECT_NE(::dlsym(library, name), nullptr) << name;
  using EncodeFunction = std::int32_t (*)(const unsigned char*, std::int32_t, char**);
  // dlsym returns an untyped pointer, so nothing checks this signature against the library; it
  // must be kept in step by hand.
  auto encode = reinterpret_cast<EncodeFunction>(::dlsym(library, "Base64Encode"));
  ASSERT_NE(encode, nullptr);
  // Three input bytes become four Base64 letters, and the fifth byte holds the terminating NUL.
  char text[5] = {};
  char* out = text;
  EXPECT_EQ(encode(reinterpret_cast<const unsigned char*>("foo"), 3, &out), 1);
  EXPECT_STREQ(text, "Zm9v");
  // A mangled C++ destructor name, which must stay hidden while the plain names resolve.
  EXPECT_EQ(::dlsym(library, "_ZN6orvane8storelib14BlowfishCipherD1Ev"), nullptr);
  ::dlclose(library);
}

TEST(ExportList, NeedsOnlyTheLanguageRuntime) {
  DynamicInfo info = ReadDynamicInfo(orvane::test::ReadFileBytes(ORVANE_STORELIB_PATH));
  // Without this an empty set would skip the loop and pass.
  EXPECT_FALSE(info.needed.empty());
  for (const std::string& library : info.needed) {
    bool allowed = false;
    for (const char* prefix : {"libstdc++.so", "libm.so", "libgcc_s.so", "libc.so", "ld-linux",
                               "libasan.so", "libubsan.so"})  // the last two in sanitizer builds
      allowed = allowed || library.rfind(prefix, 0) == 0;
    // The prefix has to match at position 0, so "libc.so.6" passes whatever its version suffix,
    // while a name that merely contains "libc.so" doesn't.
    EXPECT_TRUE(allowed) << library;
  }
}

}  // namespace
