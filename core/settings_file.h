// A device's settings on file: JSON with a format version, the time saved,
// the device's revision and every setting as its index and shown text.
#pragma once

#include <cstdint>
#include <string>

#include "core/device_settings.h"
#include "core/local_time.h"

constexpr int SETTINGS_FORMAT_VERSION = 1;
// Larger files are refused unread; a real one is under 2 kB.
constexpr int64_t SETTINGS_FILE_MAX_BYTES = 64 * 1024;

struct Settings_File {
    Device_Settings settings{};
    std::string device_revision;
    Wall_Time saved;
};

// Every index must lie within its list.
std::string Settings_File_Json(const Settings_File &file);

// Writes a temporary file beside path and renames it over path, so a failed
// write leaves an existing file as it was. On false, error says why.
bool Write_Settings_File(const std::string &path, const Settings_File &file, std::string &error);

// Checks the whole text before taking anything from it: the version, every
// field present with the right type, every index within its list and
// matching its text, no field it does not know and none given twice. On
// false, out is unchanged and error names the field and its value.
bool Parse_Settings_File(const std::string &json, Settings_File &out, std::string &error);
// As Parse_Settings_File, with the file's path in every error.
bool Read_Settings_File(const std::string &path, Settings_File &out, std::string &error);
