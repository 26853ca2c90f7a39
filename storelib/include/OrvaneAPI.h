#pragma once
// The store library libOrvaneAPI.so: a mailbox's index file and message file, a Base64 codec and
// the 20-round Blowfish cipher in CBC mode. Every function returns 1 on success and 0 on failure
// and keeps nothing between calls.
//
// Writers share one lock per mailbox: an exclusive flock on the file "ovlck" n ".dat" beside
// "ovtoc" n ".dat" and "ovmbx" n ".dat" (for files of other names, the file's path + ".lock"),
// created when missing and never replaced or removed. Each function here that changes a file
// holds it for the whole change, waits up to 10 seconds for another holder and then fails. A
// program that appends a message's text to the mailbox file itself holds that lock from before
// its append until its AddEmailInfo for the text has returned; calls it makes meanwhile see that
// its process holds the lock and go ahead (threads of one process take turns themselves).
//
// Text is NUL-terminated bytes. An output string is passed as the address of the caller's buffer
// pointer; the caller owns and sizes the buffer (256 bytes for each index field). Integers in the
// files are 32-bit little-endian.
#include <stdint.h>

#if defined(__GNUC__)
#define ORVANE_API __attribute__((visibility("default")))
#else
#define ORVANE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Index file: a 32-bit record count, then one EmailInfo record per message.
ORVANE_API int32_t GetEmailInfoCount(const char* path, int32_t* count);
// A NULL output pointer, or a NULL buffer behind a string output, skips that field.
ORVANE_API int32_t GetEmailInfo(const char* path, uint32_t index, char** subject, int32_t* priority,
                                char** from, char** date, char** received, char** status,
                                char** uidl, char** storeId, int32_t* length);
// A NULL string stands for the empty string. Creates the file when it does not exist.
ORVANE_API int32_t AddEmailInfo(const char* path, const char* subject, int32_t priority,
                                const char* from, const char* date, const char* received,
                                const char* status, const char* uidl, const char* storeId,
                                int32_t length);
ORVANE_API int32_t UpdateEmailInfo(const char* path, uint32_t index, const char* subject,
                                   int32_t priority, const char* from, const char* date,
                                   const char* received, const char* status, const char* uidl,
                                   const char* storeId, int32_t length);
ORVANE_API int32_t DeleteEmailInfo(const char* path, uint32_t index);

// Mailbox file: records 0x05, 16-byte store id, 0x06, text. The text buffer holds length + 1.
ORVANE_API int32_t GetStoredEmail(const char* path, const char* storeId, uint32_t length,
                                  char** text);
ORVANE_API int32_t DeleteStoredEmail(const char* path, const char* storeId, uint32_t length);

// Base64 in lines of 80 characters, each full line ended by CR LF; no NUL is written after it.
ORVANE_API int32_t Base64Encode(const unsigned char* data, int32_t count, char** text);
// Skips every character outside the alphabet and "="; writes the byte count to *count.
ORVANE_API int32_t Base64Decode(const char* text, unsigned char** data, int32_t* count);

// Blowfish with 20 rounds in CBC mode, zero-padded to whole blocks when encrypting. The 8 bytes
// behind *iv are the chaining start block; with makeIv set (encrypting only) they are first
// filled from the system's random source. Encrypting writes dataLength rounded up to a multiple
// of 8 bytes, decrypting writes dataLength bytes.
ORVANE_API int32_t BlowfishCryptCBC(const unsigned char* key, int32_t keyLength,
                                    unsigned char** iv, int32_t makeIv, const unsigned char* data,
                                    int32_t dataLength, unsigned char** out, int32_t encrypt);

#ifdef __cplusplus
}
#endif
