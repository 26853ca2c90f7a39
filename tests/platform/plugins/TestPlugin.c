/* A plug-in for the tests, written in plain C against the SDK header. It records every call in
 * a log the tests read (orvane_test_plugin_log), changes its by-reference arguments and answers
 * with results the tests script (orvane_test_plugin_script).
 *
 * Classes: "OrvaneTest.Recorder" (all the program's methods, plus Mutate and Fail) and
 * "OrvaneTest.Failing" (every method fails).
 *
 * For tests that drive the whole program (and a person trying it), the same log also goes to
 * the file named by the environment variable ORVANE_TEST_PLUGIN_LOG, line by line, and
 * ORVANE_TEST_PLUGIN_SCRIPT scripts answers as "key=number,key=number" (the keys of
 * orvane_test_plugin_script). CFilter and AFilter answer True when the subject holds the word
 * "match", or the word in ORVANE_TEST_PLUGIN_CFILTER_WORD / ORVANE_TEST_PLUGIN_AFILTER_WORD. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "plugins/sdk/orvane_plugin.h"

ORVANE_PLUGIN_EXPORT const char* orvane_test_plugin_log(void);
ORVANE_PLUGIN_EXPORT void orvane_test_plugin_clear(void);
ORVANE_PLUGIN_EXPORT int orvane_test_plugin_live_objects(void);
ORVANE_PLUGIN_EXPORT void orvane_test_plugin_script(const char* key, int value);
/* A function CheckMail calls before it fills anything in, as a plug-in that fetches slowly lets
 * the program's events run meanwhile; NULL for none. */
ORVANE_PLUGIN_EXPORT void orvane_test_plugin_during_check(void (*call)(void*), void* context);

/* ---- the log ---- */

static char* log_text;
/* The length leaves out the terminating zero; the capacity is the allocated size, which has to
   include it. */
static size_t log_length, log_capacity;

/* The log file named by ORVANE_TEST_PLUGIN_LOG, opened again when the name changes. */
static FILE* log_file;
/* The name log_file was opened under, compared on each write to notice a change of the variable. */
static char log_file_name[4096];

/* Does nothing while the variable is unset or empty. The file is kept open between writes. */
static void log_to_file(const char* data, size_t length) {
  const char* name = getenv("ORVANE_TEST_PLUGIN_LOG");
  if (!name || !*name) return;
  if (!log_file || strcmp(name, log_file_name) != 0) {
    if (log_file) fclose(log_file);
    snprintf(log_file_name, sizeof log_file_name, "%s", name);
    /* Appending keeps what earlier runs wrote. If opening fails, log_file is null and the next
       write tries again. */
    log_file = fopen(name, "a");
    if (!log_file) return;
  }
  fwrite(data, 1, length, log_file);
  /* Flushing at the end of a line lets another process read whole lines while the program still
     runs. The length test guards the look at the last byte. */
  if (length && data[length - 1] == '\n') fflush(log_file);
}

/* The file is written first, so it gets the text even when the memory log cannot grow. */
static void log_bytes(const char* data, size_t length) {
  log_to_file(data, length);
  if (log_length + length + 1 > log_capacity) {
    /* Doubling keeps reallocations rare and adding the length makes even a long text fit: a first
       write of 5 bytes allocates 1029. */
    size_t capacity = (log_capacity ? log_capacity * 2 : 1024) + length;
    /* The result goes into a separate pointer so that the old log is still reachable if there is
       no memory. */
    char* grown = realloc(log_text, capacity);
    if (!grown) return;
    log_text = grown;
    log_capacity = capacity;
  }
  memcpy(log_text + log_length, data, length);
  log_length += length;
  /* The next write starts on this zero and overwrites it, so the log stays one C string. */
  log_text[log_length] = 0;
}

static void log_str(const char* s) { log_bytes(s, strlen(s)); }

static void log_int(long n) {
  char buffer[32];
  snprintf(buffer, sizeof buffer, "%ld", n);
  log_str(buffer);
}

/* The bytes are written unescaped, so a line break or a quote inside a text appears as such in the
   log. */
static void log_quoted(orvane_text t) {
  log_str("\"");
  log_bytes(t.data, t.length);
  log_str("\"");
}

/* The pointer is valid until the log next grows, so callers should copy the text. Before the first
   write they get an empty string, not null. */
const char* orvane_test_plugin_log(void) { return log_text ? log_text : ""; }
static void forget_script(void);
static void restart_numbering(void);

/* Starts afresh: an empty log, no scripted answers, objects numbered from 1 again (the library
 * stays loaded from test to test). */
void orvane_test_plugin_clear(void) {
  /* The buffer is kept for reuse. The log file, the count of live objects and the function set for
     CheckMail are left as they are. */
  log_length = 0;
  if (log_text) log_text[0] = 0;
  forget_script();
  restart_numbering();
}

/* ---- scripted answers ---- */

#define MAX_SCRIPT 16
/* Entries from script_count on are leftovers and are not read. A key has room for 31 characters. */
static struct {
  char key[32];
  int value;
} script[MAX_SCRIPT];
static int script_count;

/* Scripting a key again replaces its value, so each key has one entry. Once the table holds 16
   keys, new ones are ignored. */
void orvane_test_plugin_script(const char* key, int value) {
  int i;
  for (i = 0; i < script_count; ++i) {
    if (strcmp(script[i].key, key) == 0) {
      script[i].value = value;
      return;
    }
  }
  if (script_count < MAX_SCRIPT) {
    snprintf(script[script_count].key, sizeof script[script_count].key, "%s", key);
    script[script_count].value = value;
    ++script_count;
  }
}

static void forget_script(void) { script_count = 0; }

/* "key=number" pairs of ORVANE_TEST_PLUGIN_SCRIPT, for a key the tests did not script. */
static int scripted_by_environment(const char* key, int* value) {
  const char* text = getenv("ORVANE_TEST_PLUGIN_SCRIPT");
  size_t key_length = strlen(key);
  while (text && *text) {
    const char* end = strchr(text, ',');
    size_t length = end ? (size_t)(end - text) : strlen(text);
    /* Requiring the equals sign right after the key stops a key from matching a longer one that
       begins with it. The length test keeps the comparison inside the current pair. */
    if (length > key_length && strncmp(text, key, key_length) == 0 && text[key_length] == '=') {
      *value = atoi(text + key_length + 1);
      return 1;
    }
    text = end ? end + 1 : NULL;
  }
  return 0;
}

/* A value scripted by a test wins over the environment, and the environment over the built-in
   answer. */
static int scripted(const char* key, int fallback) {
  int i, value;
  for (i = 0; i < script_count; ++i) {
    if (strcmp(script[i].key, key) == 0) return script[i].value;
  }
  if (scripted_by_environment(key, &value)) return value;
  return fallback;
}

/* ---- objects ---- */

typedef struct object {
  /* Identifies the object in the log, from 1 since the last clear. */
  int number;
  int failing;
  /* The name as the caller spelled it, which may differ in letter case from the class name. */
  char prog_id[128];
} object;

/* The first goes up and down with creation and release; the second just rises until the numbering
   restarts, so a number is not reused within a test. */
static int live_objects, objects_made;
int orvane_test_plugin_live_objects(void) { return live_objects; }
static void restart_numbering(void) { objects_made = 0; }

/* An unknown class gives NULL before anything is allocated, counted or logged, which is how the
   host learns that this library does not make it. */
static void* plugin_create(const char* prog_id) {
  object* o;
  int failing;
  if (orvane_names_equal(prog_id, "OrvaneTest.Recorder")) failing = 0;
  else if (orvane_names_equal(prog_id, "OrvaneTest.Failing")) failing = 1;
  else return NULL;
  o = calloc(1, sizeof *o);
  if (!o) return NULL;
  o->number = ++objects_made;
  o->failing = failing;
  snprintf(o->prog_id, sizeof o->prog_id, "%s", prog_id);
  ++live_objects;
  log_str("create ");
  log_str(prog_id);
  log_str("#");
  log_int(o->number);
  log_str("\n");
  return o;
}

/* The number is logged before the memory that holds it is freed. */
static void plugin_release(void* p) {
  object* o = p;
  log_str("release #");
  log_int(o->number);
  log_str("\n");
  --live_objects;
  free(o);
}

/* Writes a value in the form the tests compare: &"abc" for a text by reference, i16:7 for a 16-bit
   number, [5] for an array. Array elements are fetched from the host and counted from 1, so an
   upper bound of 0 gives []. */
static void log_value(const orvane_value* v, const orvane_host* host) {
  int32_t i, upper;
  orvane_text t;
  int16_t n;
  /* Controls get no ampersand even if they are flagged as by reference; the ctl: prefix tells them
     apart. */
  if (v->by_ref && v->kind != ORVANE_CONTROL) log_str("&");
  switch (v->kind) {
    case ORVANE_TEXT:
      log_quoted(v->v.text);
      break;
    case ORVANE_INT16:
      log_str("i16:");
      log_int(v->v.int16);
      break;
    case ORVANE_INT32:
      log_str("i32:");
      log_int(v->v.int32);
      break;
    case ORVANE_BOOL:
      log_str(v->v.boolean ? "true" : "false");
      break;
    case ORVANE_TEXT_ARRAY:
      upper = host->array_upper_bound(v);
      log_str("[");
      for (i = 1; i <= upper; ++i) {
        if (i > 1) log_str(",");
        if (host->array_get_text(v, i, &t) == ORVANE_OK) log_quoted(t);
      }
      log_str("]");
      break;
    case ORVANE_INT16_ARRAY:
      upper = host->array_upper_bound(v);
      log_str("[");
      for (i = 1; i <= upper; ++i) {
        if (i > 1) log_str(",");
        if (host->array_get_int16(v, i, &n) == ORVANE_OK) log_int(n);
      }
      log_str("]");
      break;
    case ORVANE_CONTROL:
      log_str("ctl:");
      if (host->control_get_text(v, &t) == ORVANE_OK) log_quoted(t);
      break;
    default:
      log_str("?");
  }
}

/* Writes one line per call, such as OrvaneTest.Recorder#1 start(), with the method name in the
   caller's spelling. */
static void log_call(const object* o, const char* method, const orvane_value* args, int32_t count,
                     const orvane_host* host) {
  int32_t i;
  log_str(o->prog_id);
  log_str("#");
  log_int(o->number);
  log_str(" ");
  log_str(method);
  log_str("(");
  for (i = 0; i < count; ++i) {
    if (i) log_str(", ");
    log_value(&args[i], host);
  }
  log_str(")\n");
}

/* The index is checked first, so arguments beyond the count are not read. */
static int is_text(const orvane_value* args, int32_t count, int32_t i) {
  return i < count && args[i].kind == ORVANE_TEXT;
}

/* Measures the text up to its zero byte, so it suits literals; texts that may contain zeros need
   the host's function with an explicit length. */
static int set_text(const orvane_host* host, orvane_value* v, const char* s) {
  return host->set_text(v, s, strlen(s));
}

/* Appends a suffix to a text argument. */
static int append_text(const orvane_host* host, orvane_value* v, const char* suffix) {
  /* The stored length is used instead of strlen, so zero bytes in the text survive. "Hello" with "
     [processed]" is 5 + 12 = 17 bytes; the terminating zero is copied too but not counted. */
  size_t a = v->v.text.length, b = strlen(suffix);
  char* joined = malloc(a + b + 1);
  int rc;
  if (!joined) return ORVANE_E_FAILED;
  memcpy(joined, v->v.text.data, a);
  memcpy(joined + a, suffix, b + 1);
  rc = host->set_text(v, joined, a + b);
  /* Freed straight after the call, so this counts on the host not holding on to the buffer. */
  free(joined);
  return rc;
}

/* Hands the message to the host through the result and returns the failure status, so that callers
   can end with a single return. */
static int fail(const orvane_host* host, orvane_value* result, const char* message) {
  host->set_error(result, message);
  return ORVANE_E_FAILED;
}

/* Mutate: every by-reference argument changes; a change of a by-value one must be refused, and
 * the status the host gave is logged. Returns the text "done". */
static int mutate(orvane_value* args, int32_t count, orvane_value* result, const orvane_host* host) {
  int32_t i, upper;
  orvane_text t;
  int16_t n;
  int rc = ORVANE_OK;
  for (i = 0; i < count; ++i) {
    orvane_value* v = &args[i];
    switch (v->kind) {
      case ORVANE_TEXT:
        rc = append_text(host, v, "!");
        break;
      case ORVANE_INT16:
        rc = host->set_int16(v, (int16_t)(v->v.int16 + 1));
        break;
      case ORVANE_INT32:
        rc = host->set_int32(v, v->v.int32 + 1);
        break;
      case ORVANE_BOOL:
        rc = host->set_bool(v, !v->v.boolean);
        break;
      case ORVANE_TEXT_ARRAY:
        upper = host->array_upper_bound(v);
        /* upper is the bound before growth: for two texts it is 2, so the array is resized to 3
           and slot 3 gets "added". A refused resize skips the remaining steps and its status is
           kept. */
        rc = host->array_resize(v, upper + 1);
        if (rc == ORVANE_OK) rc = host->array_set_text(v, upper + 1, "added", 5);
        /* The first element changes just if there was one before growth; otherwise the new "added"
           would be altered. It is read after the resize, so the pointer belongs to the array as it
           now stands. */
        if (rc == ORVANE_OK && upper >= 1 && host->array_get_text(v, 1, &t) == ORVANE_OK) {
          char buffer[256];
          snprintf(buffer, sizeof buffer, "%.*s!", (int)t.length, t.data);
          rc = host->array_set_text(v, 1, buffer, strlen(buffer));
        }
        break;
      case ORVANE_INT16_ARRAY:
        /* The same steps as for texts: {5} has bound 1, grows to 2, gets 99 in slot 2, and its
           first element becomes 6. */
        upper = host->array_upper_bound(v);
        rc = host->array_resize(v, upper + 1);
        if (rc == ORVANE_OK) rc = host->array_set_int16(v, upper + 1, 99);
        if (rc == ORVANE_OK && upper >= 1 && host->array_get_int16(v, 1, &n) == ORVANE_OK) {
          rc = host->array_set_int16(v, 1, (int16_t)(n + 1));
        }
        break;
      case ORVANE_CONTROL:
        if (host->control_get_text(v, &t) == ORVANE_OK) {
          char buffer[256];
          snprintf(buffer, sizeof buffer, "%.*s!", (int)t.length, t.data);
          rc = host->control_set_text(v, buffer, strlen(buffer));
        }
        break;
    }
    /* A by-value argument does not end the call whatever its status; the loop goes on, so each one
       gets its own log line. A refused by-reference change ends the call at once. */
    if (!v->by_ref) {
      log_str("  arg ");
      log_int(i + 1);
      log_str(" by value: status ");
      log_int(rc);
      log_str("\n");
    } else if (rc != ORVANE_OK) {
      return fail(host, result, "a by-reference change was refused");
    }
  }
  return set_text(host, result, "done");
}

/* Stays set until it is replaced, also across orvane_test_plugin_clear, so whoever sets it has to
   set NULL again before the context goes away. */
static void (*during_check)(void*);
static void* during_check_context;

void orvane_test_plugin_during_check(void (*call)(void*), void* context) {
  during_check = call;
  during_check_context = context;
}

/* CheckMail: fills the three arrays at 1 to count and sets count. */
static int check_mail(orvane_value* args, int32_t count, orvane_value* result, const orvane_host* host) {
  /* Read before during_check runs, so a script changed by that function does not alter the number
     of messages in this call. */
  int32_t i, messages = scripted("CheckMail.count", 2);
  /* The count is tested first, which makes the reads of args that follow valid. The kinds of the
     three controls are not tested. */
  if (count != 7 || args[0].kind != ORVANE_TEXT_ARRAY || args[1].kind != ORVANE_TEXT_ARRAY ||
      args[2].kind != ORVANE_INT16_ARRAY || args[3].kind != ORVANE_INT16) {
    return fail(host, result, "CheckMail takes three arrays, a count and three controls");
  }
  /* Runs before the arrays are touched and the server box is read, so changes the function makes
     to the box show up in the log line below. */
  if (during_check) during_check(during_check_context);
  /* What the server box held once the wait was over: the account whose mail is fetched. */
  {
    orvane_text server;
    if (host->control_get_text(&args[4], &server) == ORVANE_OK) {
      log_str("CheckMail server ");
      log_quoted(server);
      log_str("\n");
    }
  }
  /* A nonzero status means the host refused, and the first refusal stops the others from being
     tried. */
  if (host->array_resize(&args[0], messages) || host->array_resize(&args[1], messages) ||
      host->array_resize(&args[2], messages)) {
    return fail(host, result, "the arrays cannot be resized");
  }
  /* Slots are counted from 1, and the three arrays describe the same message at the same index:
     slot 2 gets message 2, "uid-2" and 12. */
  for (i = 1; i <= messages; ++i) {
    char text[128];
    snprintf(text, sizeof text, "Subject: message %d\r\n\r\nBody %d\r\n", (int)i, (int)i);
    host->array_set_text(&args[0], i, text, strlen(text));
    snprintf(text, sizeof text, "uid-%d", (int)i);
    host->array_set_text(&args[1], i, text, strlen(text));
    host->array_set_int16(&args[2], i, (int16_t)(i + 10));
  }
  /* The reported count can be scripted apart from the number filled in, so a test can have the
     plug-in claim more or fewer messages than the arrays hold. Its status becomes that of the
     whole call. */
  return host->set_int16(&args[3], (int16_t)scripted("CheckMail.reported", messages));
}

/* Logs first, then picks the branch by method name without regard to letter case. Each branch
   checks the count before it touches an argument it needs. */
static int plugin_invoke(void* p, const char* method, orvane_value* args, int32_t count, orvane_value* result,
                         const orvane_host* host) {
  object* o = p;
  /* Logged before anything changes, so the line shows the arguments as they came in, also for
     calls that fail or name an unknown method. */
  log_call(o, method, args, count, host);
  if (o->failing) return fail(host, result, "scripted failure");

  if (orvane_names_equal(method, "GetPlugInfo")) {
    /* The third text is neither checked nor changed. */
    if (count != 4 || !is_text(args, count, 0) || !is_text(args, count, 1) || args[3].kind != ORVANE_INT32) {
      return fail(host, result, "GetPlugInfo takes three texts and a 32-bit integer");
    }
    set_text(host, &args[0], "Recorder Plug-in");
    set_text(host, &args[1], "1.2");
    host->set_int32(&args[3], scripted("flags", 72));
    return host->set_bool(result, scripted("GetPlugInfo", 1));
  }
  /* These succeed without setting a result, so the caller gets an empty value. */
  if (orvane_names_equal(method, "About") || orvane_names_equal(method, "start") ||
      orvane_names_equal(method, "Init")) {
    return ORVANE_OK;
  }
  if (orvane_names_equal(method, "Config")) return host->set_bool(result, scripted("Config", 1));
  if (orvane_names_equal(method, "SendProc")) {
    /* Just the subject and the attachments, at indexes 2 and 5, are checked for their kind, as
       they are the ones changed below. */
    if (count != 9 || !is_text(args, count, 2) || !is_text(args, count, 5)) {
      return fail(host, result, "SendProc takes nine arguments");
    }
    /* The changes come before the verdict and do not depend on it, so a scripted False still
       leaves them with the caller. */
    append_text(host, &args[2], " [processed]");
    set_text(host, &args[5], "");
    return host->set_bool(result, scripted("SendProc", 1));
  }
  if (orvane_names_equal(method, "CFilter") || orvane_names_equal(method, "AFilter")) {
    int hit;
    if (count != 6 || !is_text(args, count, 2)) return fail(host, result, "filters take six arguments");
    {
      /* Each filter has its own variable, so the two can be made to hit different messages. An
         unset or empty one falls back to "match", and the search respects letter case. */
      const char* word = getenv(orvane_names_equal(method, "CFilter") ? "ORVANE_TEST_PLUGIN_CFILTER_WORD"
                                                                        : "ORVANE_TEST_PLUGIN_AFILTER_WORD");
      hit = strstr(args[2].v.text.data, word && *word ? word : "match") != NULL;
    }
    return host->set_bool(result, hit);
  }
  if (orvane_names_equal(method, "CheckMail")) return check_mail(args, count, result, host);
  if (orvane_names_equal(method, "Mutate")) return mutate(args, count, result, host);
  if (orvane_names_equal(method, "Fail")) {
    /* A change made before a failure stays with the caller. */
    if (is_text(args, count, 0) && args[0].by_ref) append_text(host, &args[0], "!");
    return fail(host, result, "asked to fail");
  }
  /* Tells the host that the method does not exist, as opposed to one that ran and failed. */
  return ORVANE_E_NO_METHOD;
}

/* Static, so the table the host receives stays valid for as long as the library is loaded. */
static const orvane_plugin_api api = {ORVANE_PLUGIN_ABI_VERSION, sizeof(orvane_plugin_api), plugin_create,
                                      plugin_invoke, plugin_release};

/* A host built for another interface version gets NULL instead of a table whose layout it might
   misread. */
const orvane_plugin_api* orvane_plugin_entry(uint32_t host_abi_version) {
  return host_abi_version == ORVANE_PLUGIN_ABI_VERSION ? &api : NULL;
}
