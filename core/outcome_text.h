// What the operator is told about an outcome, and what to do about it.
#pragma once

#include <string>

#include "core/settings_apply.h"
#include "platform/port_error.h"

// How far a settings load came: applied, which did not take, or where the
// link, the device or the port stopped it, with what went out and what not.
std::string Apply_Result_Text(const Apply_Result &result);
// What to do about a failed open.
std::string Remedy(const Port_Error &error);
// An outcome as one line for standard error or a log: its breaks become spaces.
std::string Log_Line(std::string text);
