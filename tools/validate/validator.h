// The groups of checks and what they share.
#pragma once

#include "report.h"
#include "runner.h"
#include "session.h"
#include "signals.h"

namespace validate {

bool checkLoading();
void checkLifecycle();
void checkAudio();
void checkParameters();
void checkParameterRange();
void checkDispatcher();
void checkRealtime();
void checkCpu();

}  // namespace validate
