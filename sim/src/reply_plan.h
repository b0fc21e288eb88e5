// Where the fuzz target's include path finds the reply plan; the plan lives in core/.
#pragma once

#include "core/reply_plan.h"
