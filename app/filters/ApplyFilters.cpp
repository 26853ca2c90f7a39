#include "filters/ApplyFilters.h"

// The filters are not built yet: every message is kept.
std::int16_t ApplyFilters(MessageRecord& msg, std::int32_t& mailbox) { return 0; }
