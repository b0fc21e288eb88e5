// The pause before each exchange.
#include "os.h"

#include <windows.h>

namespace quennet::os {

void pause(milliseconds duration) { ::Sleep(static_cast<DWORD>(duration.count())); }

}  // namespace quennet::os
