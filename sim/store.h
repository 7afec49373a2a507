// Stored settings: a small key=value text file, replaced atomically.
#pragma once

#include "sim/device.h"

#include <string>

std::string Settings_Text(const Sim_Settings &s);
// Keys not given keep the values of out; unknown keys are skipped. On false,
// out is unchanged and error says why.
bool Parse_Settings(const std::string &text, Sim_Settings &out, std::string &error);

bool Load_Settings(const std::string &path, Sim_Settings &out, std::string &error);
// Writes path.tmp, then renames it over path.
bool Save_Settings(const std::string &path, const Sim_Settings &s, std::string &error);
