#include "host/setup.h"

#include <fcntl.h>
#include <malloc.h>
#include <stdlib.h>
#include <windows.h>

void setUpProcess() {
  // Every file is bytes: the C runtime's text mode would turn each line end into CR LF.
  _fmode = _O_BINARY;
}

void returnFreeMemory() { _heapmin(); }

// Ending itself, TerminateProcess does not return.
void endProcess() {
  TerminateProcess(GetCurrentProcess(), 0);
  __builtin_unreachable();
}
