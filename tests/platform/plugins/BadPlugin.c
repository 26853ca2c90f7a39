/* Libraries that must be refused: one built for another interface version, one without the
 * entry point. */
#include "plugins/sdk/orvane_plugin.h"

#ifdef BAD_PLUGIN_OTHER_VERSION
static void* create(const char* prog_id) { return (void*)prog_id; }
static int invoke(void* o, const char* m, orvane_value* a, int32_t n, orvane_value* r, const orvane_host* h) {
  return ORVANE_OK;
}
static void release(void* o) {}
static const orvane_plugin_api api = {ORVANE_PLUGIN_ABI_VERSION + 1, sizeof(orvane_plugin_api), create, invoke,
                                      release};
const orvane_plugin_api* orvane_plugin_entry(uint32_t host_abi_version) { return &api; }
#else
ORVANE_PLUGIN_EXPORT int not_a_plugin(void);
int not_a_plugin(void) { return 0; }
#endif
