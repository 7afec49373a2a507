// The main window's layout as data: every control with its name, kind,
// container, place, texts, list entries, initial value and place in the
// keyboard order. Each front end builds its own controls from this one
// table, so it names no toolkit: pixels at 96 dots per inch, within the
// container.
#pragma once

#include <cstdint>
#include <iterator>
#include <string_view>
#include <vector>

#include "core/device_settings.h"
#include "core/port_names.h"
#include "core/readings_table.h"

enum class Control_Kind : uint8_t {
    PANEL,          // raised container
    BEVEL,          // sunken outline behind a group; takes no input
    LABEL,          // fits its width to its caption; rect gives the left top only
    EDIT_READONLY,  // one line of text the operator cannot change
    COMBO_DROPDOWN, // editable drop-down list with completion
    BUTTON_PICTURE, // push button with a picture left of its caption
    CHECKBOX,
    RADIO_GROUP,    // titled box of choices side by side
    LAMP,           // small raised panel that only changes colour
};

enum class Control_Picture : uint8_t { NONE, KEY, PAINT_POT, BRUSH, ARROW_UP, ARROW_DOWN };

// The labels and the port's list that the core's view names; the readings,
// lamps and settings are named by their rows instead (Control_Layout::row).
constexpr int COMBO_PORT = 1;
constexpr int LABEL_SERIAL_STATUS = 21;
constexpr int LABEL_RXD = 22;
constexpr int LABEL_TXD = 23;
constexpr int LABEL_REVISION = 33;

struct Control_Rect {
    int x, y, width, height;
};

// The whole window: its outer size without the menu bar, its first place on
// the screen, and its title.
constexpr int FORM_WIDTH = 706;
constexpr int FORM_HEIGHT = 648;
constexpr int FORM_LEFT = 1176;
constexpr int FORM_TOP = 189;
constexpr int TITLE_BUFFER_SIZE = 80;
// The caption the window is made with, until FormCreate sets the title.
inline constexpr char FORM_CAPTION[] = "DIZ 7730 Doririvi Manager";
// 64 characters: the name padded with 34 blanks to 59, then "Rev: ".
inline constexpr char Title_Template[TITLE_BUFFER_SIZE] =
    "RER-7730 Doririvi Manager"
    "                                  "
    "Rev: ";
inline constexpr char Program_Revision[] = "11.01.2019";
// Title_Template with Program_Revision appended, into an 80-byte buffer.
void Build_Title(char (&title)[TITLE_BUFFER_SIZE]);

// The booster as the program names it (the title and BitBtn1 say the same).
inline constexpr char BOOSTER_MODEL[] = "RER-7730";
inline constexpr char BOOSTER_MAKER[] = "Revir Ezivave";

// BitBtn1's tooltip, and what it does now for assistive technology.
inline constexpr char CONNECT_DESCRIPTION[] = "Connect to Revir Ezivave";
inline constexpr char DISCONNECT_DESCRIPTION[] = "Disconnect from Revir Ezivave";

// The client area below the menu bar: the container of the outermost panel.
inline constexpr const char *CLIENT_AREA = "Client";
inline constexpr int FORM_FONT_SIZE = 13; // pixels, bold
inline constexpr int LAMP_FONT_SIZE = 11;
inline constexpr int NO_TAB_STOP = -1;

struct Control_Layout {
    const char *name;
    Control_Kind kind;
    const char *parent;
    Control_Rect rect;
    // Shown text: a label's, a button's, a box's, a lamp's or a radio
    // group's title; empty for none.
    const char *caption = "";
    int font_size = FORM_FONT_SIZE;
    const char *tooltip = ""; // empty: none
    // Place in the keyboard order from 0; a radio group's choices take it
    // one after another.
    int tab_order = NO_TAB_STOP;
    // A list's entries or a radio group's choices.
    const char *const *entries = nullptr;
    int entry_count = 0;
    // A list's or radio group's entry, -1 for none; a check box's 1 or 0.
    int initial = -1;
    // A list's text while it shows no entry.
    const char *placeholder = "";
    // What assistive technology says beyond the caption: the name of a
    // control shown by a picture alone, a label's control it names, a
    // description (units, the caption's tooltip).
    const char *accessible_name = "";
    const char *names = "";
    const char *description = "";
    bool hidden = false;
    Control_Picture picture = Control_Picture::NONE;
    // The number by which the core's view names a label or the port's
    // list; 0 for none.
    int number = 0;
    // The row it shows: of Readings_Table for a read-only box, of
    // Lamps_Table for a lamp, of Settings_Table for a list, a check box or
    // the radio group; -1 for none.
    int row = -1;
};

// Label21 starts as a wide blank line.
inline constexpr const char Blank_Status_Line[] =
    "                                                                                                      "
    "                ";
static_assert(std::size(Blank_Status_Line) - 1 == 118);

namespace layout_detail {
using K = Control_Kind;
constexpr const char *P1 = "Panel1";
constexpr const char *P5 = "Panel5";
constexpr const char *P6 = "Panel6";

constexpr Control_Layout Label(const char *name, const char *parent, int x, int y, const char *caption,
                               const char *names = "", const char *tooltip = "", int number = 0)
{
    Control_Layout c{name, K::LABEL, parent, {x, y, 0, 0}, caption};
    c.names = names;
    c.tooltip = tooltip;
    c.number = number;
    return c;
}
constexpr Control_Layout Frame(const char *name, Control_Kind kind, const char *parent, Control_Rect rect,
                               bool hidden = false)
{
    Control_Layout c{name, kind, parent, rect};
    c.hidden = hidden;
    return c;
}
constexpr Control_Layout Edit(const char *name, Control_Rect rect, int tab, int reading)
{
    Control_Layout c{name, K::EDIT_READONLY, P1, rect, "0.0"};
    c.tab_order = tab;
    c.description = Readings_Table[reading].unit_words;
    c.row = reading;
    return c;
}
constexpr Control_Layout Lamp(const char *name, Control_Rect rect, int lamp)
{
    Control_Layout c{name, K::LAMP, P1, rect, Lamps_Table[lamp].caption, LAMP_FONT_SIZE};
    c.row = lamp;
    return c;
}
constexpr Control_Layout List(const char *name, Control_Rect rect, int tab, int setting, int initial,
                              const char *placeholder, const char *description)
{
    Control_Layout c{name, K::COMBO_DROPDOWN, P1, rect};
    c.tab_order = tab;
    c.entries = Settings_Table[setting].entries.data();
    c.entry_count = static_cast<int>(Settings_Table[setting].entries.size());
    c.initial = initial;
    c.placeholder = placeholder;
    c.description = description;
    c.row = setting;
    return c;
}
constexpr Control_Layout Button(const char *name, const char *parent, Control_Rect rect, int tab,
                                Control_Picture picture_id, const char *caption, const char *accessible_name = "")
{
    Control_Layout c{name, K::BUTTON_PICTURE, parent, rect, caption};
    c.tab_order = tab;
    c.picture = picture_id;
    c.accessible_name = accessible_name;
    return c;
}
constexpr Control_Layout Check(const char *name, Control_Rect rect, int tab, int setting, bool checked)
{
    Control_Layout c{name, K::CHECKBOX, P1, rect, Settings_Table[setting].title};
    c.tab_order = tab;
    c.initial = checked ? 1 : 0;
    c.row = setting;
    return c;
}

// In the order of creation, each container before what it holds: that
// order is also the one in which the controls lie over each other and in
// which assistive technology lists them.
inline constexpr Control_Layout Form_Layout[] = {
    // clang-format off
    Frame("Panel1", Control_Kind::PANEL, CLIENT_AREA, {8, 8, 673, 593}),
    // The port and the counters.
    Frame("Bevel1", Control_Kind::BEVEL, P1, {8, 0, 657, 74}),
    Label("Label1", P1, 16, 16, "Comm Port:", "ComboBox1"),
    [] {
        Control_Layout c{"ComboBox1", Control_Kind::COMBO_DROPDOWN, P1, {16, 40, 145, 24}};
        c.tab_order = 0;
        c.entries = Port_Names;
        c.entry_count = PORT_NAME_COUNT;
        c.initial = INITIAL_PORT_INDEX;
        c.number = COMBO_PORT;
        return c;
    }(),
    [] {
        Control_Layout c = Button("BitBtn1", P1, {184, 40, 129, 25}, 1, Control_Picture::KEY, "Connect");
        c.tooltip = CONNECT_DESCRIPTION;
        c.description = c.tooltip;
        return c;
    }(),
    Button("BitBtn2", P1, {336, 40, 129, 25}, 2, Control_Picture::PAINT_POT, "Write Data"),
    Label("Label30", P1, 520, 24, "RXd:", "Label22"),
    Label("Label22", P1, 576, 24, "0", "", "", LABEL_RXD),
    Label("Label31", P1, 520, 48, "TXd:", "Label23"),
    Label("Label23", P1, 576, 48, "0", "", "", LABEL_TXD),
    // The live readings and the lamps.
    Frame("Bevel2", Control_Kind::BEVEL, P1, {8, 96, 657, 57}),
    Label("Label2", P1, 24, 104, "Input Voltage:", "Edit1"),
    Label("Label3", P1, 144, 104, "Output Voltage:", "Edit2"),
    Label("Label4", P1, 264, 104, "Output Current:", "Edit3"),
    Edit("Edit1", {24, 120, 105, 24}, 3, 0),
    Edit("Edit2", {144, 120, 105, 24}, 4, 1),
    Edit("Edit3", {264, 120, 105, 24}, 5, 2),
    Lamp("Panel2", {384, 120, 89, 25}, 0),
    Lamp("Panel3", {472, 120, 89, 25}, 1),
    Lamp("Panel4", {560, 120, 89, 25}, 2),
    // The settings: each list with its caption (4 px lower) and unit (7 px right).
    Label("Label13", P1, 24, 188, "Current Limit:", "ComboBox2", "Electronic fuse setting"),
    List("ComboBox2", {168, 184, 73, 24}, 6, 0, -1, "30", "In amps. Electronic fuse setting"),
    Label("Label5", P1, 248, 188, "Amps"),
    Label("Label6", P1, 24, 220, "Input Low Limit:", "ComboBox3", "Shutdown on low voltage limit"),
    List("ComboBox3", {168, 216, 73, 24}, 7, 1, -1, "10", "In volts. Shutdown on low voltage limit"),
    Label("Label7", P1, 248, 220, "Volts"),
    Label("Label9", P1, 24, 252, "Enable Low Limit:", "ComboBox4", "Enable if at or below this voltage"),
    List("ComboBox4", {168, 248, 73, 24}, 8, 2, -1, "11.5", "In volts. Enable if at or below this voltage"),
    Label("Label14", P1, 248, 252, "Volts"),
    Label("Label10", P1, 24, 284, "Enable High Limit:", "ComboBox5", "Disable if at or above this voltage"),
    List("ComboBox5", {168, 280, 73, 24}, 9, 3, -1, "12.0", "In volts. Disable if at or above this voltage"),
    Label("Label15", P1, 248, 284, "Volts"),
    Label("Label12", P1, 352, 188, "Ignition Hold Time:", "ComboBox6", "Hold timer after ignition is off"),
    List("ComboBox6", {496, 184, 73, 24}, 10, 4, -1, "15", "In minutes. Hold timer after ignition is off"),
    Label("Label11", P1, 576, 188, "Minutes"),
    [] {
        Control_Layout c{"RadioGroup1", Control_Kind::RADIO_GROUP, P1, {24, 312, 257, 49}, "[ Electronic Fuse ]"};
        c.tab_order = 19;
        c.entries = Settings_Table[FUSE_TYPE_SETTING].entries.data();
        c.entry_count = static_cast<int>(Settings_Table[FUSE_TYPE_SETTING].entries.size());
        c.initial = 0;
        c.row = FUSE_TYPE_SETTING;
        return c;
    }(),
    Check("CheckBox1", {352, 224, 225, 17}, 11, FIRST_SWITCH_SETTING + 0, true),
    Check("CheckBox2", {352, 248, 281, 17}, 12, FIRST_SWITCH_SETTING + 1, true),
    Check("CheckBox3", {352, 272, 281, 17}, 13, FIRST_SWITCH_SETTING + 2, false),
    Check("CheckBox4", {352, 296, 281, 17}, 14, FIRST_SWITCH_SETTING + 3, true),
    Check("CheckBox6", {352, 320, 289, 17}, 15, FIRST_SWITCH_SETTING + 4, false),
    Label("Label24", P1, 352, 356, "Slow Blow Time", "ComboBox7"),
    List("ComboBox7", {488, 352, 81, 24}, 20, 5, 2, "", ""),
    // Setting the output voltage.
    Frame("Panel6", Control_Kind::PANEL, P1, {24, 400, 217, 89}),
    Frame("Bevel3", Control_Kind::BEVEL, P6, {8, 32, 201, 49}),
    Label("Label28", P6, 24, 8, "Set Output Voltage"),
    Label("Label29", P6, 24, 48, "Voltage Up/Down"),
    Button("BitBtn10", P6, {152, 40, 25, 33}, 27, Control_Picture::ARROW_UP, "", "Output voltage up"),
    Button("BitBtn11", P6, {176, 40, 25, 33}, 28, Control_Picture::ARROW_DOWN, "", "Output voltage down"),
    // Calibration is for the workshop: the panel never shows.
    Frame("Panel5", Control_Kind::PANEL, P1, {320, 400, 345, 89}, true),
    Frame("Bevel10", Control_Kind::BEVEL, P5, {8, 32, 105, 49}),
    Frame("Bevel9", Control_Kind::BEVEL, P5, {112, 32, 113, 49}),
    Frame("Bevel8", Control_Kind::BEVEL, P5, {224, 32, 113, 49}),
    Label("Label27", P5, 43, 9, "Calibrate Voltage and Current Display"),
    Label("Label8", P5, 22, 49, "V in"),
    Button("BitBtn4", P5, {56, 40, 25, 33}, 21, Control_Picture::ARROW_UP, "", "Input voltage calibration up"),
    Button("BitBtn5", P5, {80, 40, 25, 33}, 22, Control_Picture::ARROW_DOWN, "", "Input voltage calibration down"),
    Label("Label25", P5, 125, 49, "V out"),
    Button("BitBtn6", P5, {168, 40, 25, 33}, 23, Control_Picture::ARROW_UP, "", "Output voltage calibration up"),
    Button("BitBtn8", P5, {192, 40, 25, 33}, 24, Control_Picture::ARROW_DOWN, "", "Output voltage calibration down"),
    Label("Label26", P5, 243, 49, "I out"),
    Button("BitBtn7", P5, {280, 40, 25, 33}, 25, Control_Picture::ARROW_UP, "", "Output current calibration up"),
    Button("BitBtn9", P5, {304, 40, 25, 33}, 26, Control_Picture::ARROW_DOWN, "", "Output current calibration down"),
    // Peak and average current.
    Frame("Bevel4", Control_Kind::BEVEL, P1, {8, 504, 649, 41}),
    Label("Label16", P1, 24, 516, "Peak Current:", "Edit4"),
    Edit("Edit4", {128, 512, 65, 24}, 16, 3),
    Label("Label17", P1, 200, 516, "Amps"),
    Label("Label18", P1, 264, 516, "Average Current:", "Edit5"),
    Edit("Edit5", {392, 512, 65, 24}, 17, 4),
    Label("Label19", P1, 464, 516, "Amps"),
    Button("BitBtn3", P1, {560, 512, 89, 25}, 18, Control_Picture::BRUSH, "Reset"),
    // The status line and the revision.
    Frame("Bevel6", Control_Kind::BEVEL, P1, {8, 552, 345, 33}),
    Frame("Bevel7", Control_Kind::BEVEL, P1, {368, 552, 297, 33}),
    Label("Label20", P1, 24, 560, "Serial Status:", "Label21"),
    Label("Label21", P1, 128, 560, Blank_Status_Line, "", "", LABEL_SERIAL_STATUS),
    Label("Label32", P1, 376, 560, "Software Rev: ", "Label33"),
    Label("Label33", P1, 488, 560, "xxxxxxxx_x", "", "", LABEL_REVISION),
    // clang-format on
};
} // namespace layout_detail

inline constexpr const auto &Form_Layout = layout_detail::Form_Layout;

inline constexpr int FORM_CONTROL_COUNT = static_cast<int>(std::size(Form_Layout));

// The control of that name; nullptr for none.
constexpr const Control_Layout *Find_Control(std::string_view name)
{
    for (const Control_Layout &c : Form_Layout)
        if (name == c.name)
            return &c;
    return nullptr;
}

// The control of that kind that the core's view names by number; nullptr for none.
constexpr const Control_Layout *Numbered_Control(Control_Kind kind, int number)
{
    for (const Control_Layout &c : Form_Layout)
        if (c.kind == kind && c.number == number && number != 0)
            return &c;
    return nullptr;
}

// The read-only box of Readings_Table's row, the lamp of Lamps_Table's row.
constexpr const Control_Layout *Reading_Control(int reading)
{
    for (const Control_Layout &c : Form_Layout)
        if (c.kind == Control_Kind::EDIT_READONLY && c.row == reading)
            return &c;
    return nullptr;
}
constexpr const Control_Layout *Lamp_Control(int lamp)
{
    for (const Control_Layout &c : Form_Layout)
        if (c.kind == Control_Kind::LAMP && c.row == lamp)
            return &c;
    return nullptr;
}
// The list, check box or radio group of Settings_Table's row.
constexpr const Control_Layout *Setting_Control(int setting)
{
    for (const Control_Layout &c : Form_Layout)
        if ((c.kind == Control_Kind::COMBO_DROPDOWN || c.kind == Control_Kind::CHECKBOX ||
             c.kind == Control_Kind::RADIO_GROUP) &&
            c.row == setting)
            return &c;
    return nullptr;
}

// The controls that Tab visits, in its order (a radio group once).
std::vector<const Control_Layout *> Keyboard_Order();

// What a check of the whole table finds wrong (duplicate names, a container
// named after its contents, gaps in the keyboard order), or nullptr.
const char *Layout_Fault();
