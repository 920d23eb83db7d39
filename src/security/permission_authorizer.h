#pragma once

// The interface lives in core so that core's services can ask for a right without
// depending on the security subsystem that answers.
#include "core/permission_authorizer.h"
