/*
 * Keeps one last-error value per thread, starting at 0, so threads don't overwrite each other's.
 */
#include "platform/wintypes.h"

namespace {
thread_local DWORD t_lastError = 0;
}

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD err) { t_lastError = err; }
