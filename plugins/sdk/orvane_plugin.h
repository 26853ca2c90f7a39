/*
 * Orvane Mail plug-in interface.
 *
 * A plug-in is a shared object that exports one function, orvane_plugin_entry. The program
 * finds it through a registration file "<ProgID>.plugin" in one of its plug-in folders:
 *
 *     # comment
 *     Library=libmyplugin.so      (relative to the registration file's folder, or absolute)
 *
 * A ProgID is made of letters, digits, "_", "-" and "."; the program matches the file name
 * without regard to letter case and passes the ProgID to create() spelled as the file names it.
 *
 * For every call the program creates a fresh object, invokes one method by name and releases
 * the object, so a plug-in keeps nothing in its objects between calls.
 *
 * Arguments arrive as an array of tagged values owned by the program. A plug-in reads them
 * directly but changes them only through the host's callbacks, and only when by_ref is set;
 * a change becomes visible to the caller at once. Texts are byte strings (UTF-8 on this
 * platform, though bytes from mail are passed as they came); data is NUL-terminated as well
 * as counted, and stays valid until that value is changed or the call returns. Arrays have
 * the lower bound 1: elements 1 to the upper bound exist, and an empty array has the upper
 * bound 0.
 *
 * The methods the program calls (names compared without regard to letter case; use
 * orvane_names_equal):
 *   GetPlugInfo(&name, &version, &unused, &flags)        texts and a 32-bit integer; True accepts
 *       flags: 1 Init at start-up, 2 start menu item, 4 SendProc, 8 CFilter, 16 AFilter,
 *              32 display (stored only), 64 CheckMail mail source
 *   About()
 *   Config()                                               True when done
 *   Init(2, 0, "Orvane Mail", major, minor, revision, False, shown, 1)   by value
 *   start()
 *   SendProc(&to, &cc, &subject, &plain, &rtf, &attachments, &account, 0, &signature)
 *       texts, then 16-bit integers (account, 0 by value, signature position); True when done
 *   CFilter(&to, &headers, &subject, &body, 0, &from)     True: the condition is met
 *   AFilter(&to, &headers, &subject, &body, 0, &from)     True: drop the message
 *   CheckMail(&messages, &uids, &numbers, &count, server, password, user)
 *       a text array, a text array, a 16-bit integer array, a 16-bit count, then three
 *       controls whose Text holds the server, the password and the user name; fill elements
 *       1 to count of the arrays and set count.
 *
 * A plug-in that writes a mailbox through the store library (libOrvaneAPI.so) may do so during
 * any call, a mail check's among them. If it appends a message's text to the mailbox file itself,
 * it holds the mailbox's lock meanwhile: an exclusive flock on "ovlck" n ".dat" beside
 * "ovtoc" n ".dat" and "ovmbx" n ".dat" (open it with O_CREAT; never remove it), taken before the
 * append and released once its AddEmailInfo for the text has returned. Keep that hold short: the
 * program waits about a second for the lock, then tells the user that another program is
 * writing to the mailbox and leaves its files as they were.
 *
 * Do not let a C++ exception or a longjmp cross this interface.
 */
#ifndef ORVANE_PLUGIN_H
#define ORVANE_PLUGIN_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ORVANE_PLUGIN_ABI_VERSION 1u

/* Kinds of values. */
enum {
  ORVANE_EMPTY = 0,        /* no value (a result nothing was assigned to) */
  ORVANE_TEXT = 1,         /* v.text */
  ORVANE_INT16 = 2,        /* v.int16 */
  ORVANE_INT32 = 3,        /* v.int32 */
  ORVANE_BOOL = 4,         /* v.boolean: 0 False, anything else True */
  ORVANE_TEXT_ARRAY = 5,   /* elements through the host's array callbacks */
  ORVANE_INT16_ARRAY = 6,  /* elements through the host's array callbacks */
  ORVANE_CONTROL = 7       /* a control of the program; its Text through the host */
};

/* Status codes, returned by the plug-in's invoke and by the host's callbacks. */
enum {
  ORVANE_OK = 0,
  ORVANE_E_NO_METHOD = 1,   /* invoke: the object has no method of that name */
  ORVANE_E_FAILED = 2,      /* invoke: the method failed (say why with set_error) */
  ORVANE_E_NOT_BYREF = 3,   /* host: the value was passed by value and cannot change */
  ORVANE_E_KIND = 4,        /* host: the value is of another kind */
  ORVANE_E_RANGE = 5,       /* host: an array index outside 1 to the upper bound */
  ORVANE_E_ARGUMENT = 6     /* host: a NULL pointer or a negative size */
};

typedef struct orvane_text {
  const char* data; /* never NULL; NUL-terminated */
  size_t length;    /* in bytes, without the NUL */
} orvane_text;

typedef struct orvane_value {
  int32_t kind;   /* ORVANE_... kind */
  int32_t by_ref; /* non-zero: the plug-in may change the value through the host */
  union {
    orvane_text text;
    int16_t int16;
    int32_t int32;
    int32_t boolean;
  } v;
  void* host_slot; /* the program's; do not touch */
} orvane_value;

/* The program's side, valid during one invoke. The result value starts ORVANE_EMPTY and
 * takes any kind; an argument keeps its kind. */
typedef struct orvane_host {
  uint32_t abi_version; /* ORVANE_PLUGIN_ABI_VERSION of the program */
  uint32_t size;        /* sizeof(orvane_host) of the program */

  int (*set_text)(orvane_value* value, const char* data, size_t length);
  int (*set_int16)(orvane_value* value, int16_t number);
  int (*set_int32)(orvane_value* value, int32_t number);
  int (*set_bool)(orvane_value* value, int32_t flag);

  /* Arrays (lower bound 1). resize keeps the elements that remain; new ones are "" or 0. */
  int32_t (*array_upper_bound)(const orvane_value* array); /* -1 when not an array */
  int (*array_resize)(orvane_value* array, int32_t upper_bound);
  int (*array_get_text)(const orvane_value* array, int32_t index, orvane_text* out);
  int (*array_set_text)(orvane_value* array, int32_t index, const char* data, size_t length);
  int (*array_get_int16)(const orvane_value* array, int32_t index, int16_t* out);
  int (*array_set_int16)(orvane_value* array, int32_t index, int16_t number);

  /* Controls: their Text property. The text read stays valid until the next control call. */
  int (*control_get_text)(const orvane_value* control, orvane_text* out);
  int (*control_set_text)(orvane_value* control, const char* data, size_t length);

  /* Describes why invoke returns ORVANE_E_FAILED; the program shows or logs it. */
  void (*set_error)(orvane_value* result, const char* message);
} orvane_host;

typedef struct orvane_plugin_api {
  uint32_t abi_version; /* must be ORVANE_PLUGIN_ABI_VERSION */
  uint32_t size;        /* sizeof(orvane_plugin_api) */
  /* A new object of the class, or NULL when this library has no such class. */
  void* (*create)(const char* prog_id);
  /* Calls a method. result is written through host. Returns an ORVANE_ status. */
  int (*invoke)(void* object, const char* method, orvane_value* args, int32_t arg_count,
                orvane_value* result, const orvane_host* host);
  void (*release)(void* object);
} orvane_plugin_api;

/* The exported entry point: the plug-in's interface for a program speaking host_abi_version,
 * or NULL when it cannot serve that version. */
#if defined(__GNUC__)
#define ORVANE_PLUGIN_EXPORT __attribute__((visibility("default")))
#else
#define ORVANE_PLUGIN_EXPORT
#endif
#define ORVANE_PLUGIN_ENTRY_NAME "orvane_plugin_entry"
typedef const orvane_plugin_api* (*orvane_plugin_entry_fn)(uint32_t host_abi_version);
ORVANE_PLUGIN_EXPORT const orvane_plugin_api* orvane_plugin_entry(uint32_t host_abi_version);

/* Method and class names compare without regard to ASCII letter case. */
static inline int orvane_names_equal(const char* a, const char* b) {
  for (;; ++a, ++b) {
    unsigned char ca = (unsigned char)*a, cb = (unsigned char)*b;
    if (ca >= 'A' && ca <= 'Z') ca = (unsigned char)(ca - 'A' + 'a');
    if (cb >= 'A' && cb <= 'Z') cb = (unsigned char)(cb - 'A' + 'a');
    if (ca != cb) return 0;
    if (ca == 0) return 1;
  }
}

#ifdef __cplusplus
}
#endif

#endif /* ORVANE_PLUGIN_H */
