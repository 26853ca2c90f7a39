#include "viewer/frmSearch.h"

bool SearchHitPending = false;
long SearchHitStart = 0;
long SearchHitLength = 0;
