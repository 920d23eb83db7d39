#pragma once

// Declared in core so that core's services queue events without depending on sync.
#include "core/sync_operation.h"
