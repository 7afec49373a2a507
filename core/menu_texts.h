// The words of the menus and their boxes, for every front end: each says
// exactly the same, whatever draws it. Menu texts carry '&' before the
// letter that chooses them.
#pragma once

#include <cstdint>
#include <string>

inline constexpr char MENU_FILE_TEXT[] = "&File";
inline constexpr char MENU_VIEW_TEXT[] = "&View";
inline constexpr char MENU_HELP_TEXT[] = "&Help";
inline constexpr char MENU_SAVE_SETTINGS_TEXT[] = "&Save Settings As\u2026";
inline constexpr char MENU_LOAD_SETTINGS_TEXT[] = "&Load Settings\u2026";
inline constexpr char MENU_RECORD_TEXT[] = "&Record Readings\u2026";
inline constexpr char MENU_STOP_RECORDING_TEXT[] = "Stop &Recording";
inline constexpr char MENU_RECONNECT_TEXT[] = "Reconnect &Automatically";
inline constexpr char MENU_QUIT_TEXT[] = "&Quit";
inline constexpr char MENU_TREND_TEXT[] = "&Trend";
inline constexpr char MENU_SERIAL_PORTS_TEXT[] = "&Serial Ports";
inline constexpr char MENU_ABOUT_TEXT[] = "&About";
// At the menu bar's right end while a recording runs: the title is fixed.
inline constexpr char RECORDING_MARK_TEXT[] = "\u25CF Recording";

inline constexpr char SAVE_SETTINGS_TITLE[] = "Save Settings As";
inline constexpr char LOAD_SETTINGS_TITLE[] = "Load Settings";
inline constexpr char RECORD_TITLE[] = "Record Readings";
inline constexpr char ABOUT_TITLE[] = "About Doririvi Manager";
inline constexpr char SERIAL_PORTS_TITLE[] = "Serial Ports";
inline constexpr char SUGGESTED_SETTINGS_FILE[] = "booster-settings.json";

// The link went while a file dialog was open.
inline constexpr char NOT_CONNECTED_NOTHING_WRITTEN[] = "The device is no longer connected; nothing was written.";
inline constexpr char NOT_CONNECTED_NOTHING_SENT[] = "The device is no longer connected; nothing was sent.";
// After why a settings file could not be read.
inline constexpr char NOTHING_SENT[] = "\nNothing was sent.";

// Above the preview of a load: file_name is the file's name alone.
std::string Load_Preview_Intro(const std::string &file_name, bool changes);

// Help → About. revision: the device's, or empty when it is not connected;
// device: the file behind the chosen port, or empty; malformed: status
// frames shown but kept out of the readings.
std::string About_Text(const std::string &version, const std::string &revision, const std::string &port_name,
                       const std::string &device, uint32_t malformed);
