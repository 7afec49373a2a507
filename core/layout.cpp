/*
 * Checks Form_Layout for mistakes the compiler does not catch, and derives the keyboard order and
 * the window title from fixed data. Layout_Fault stops at the first fault and returns its text.
 * Keyboard_Order does no checking of its own: it relies on the places running from 0 without gaps,
 * which Layout_Fault tests.
 */
#include "core/layout.h"

#include <cstring>
#include <string>
#include <string_view>

namespace {

// The numbers the link uses must name the controls that show them. Checked
// when the table is, not by static_assert: under UndefinedBehaviorSanitizer
// GCC no longer takes the lookup as a constant.
struct Numbered_Name {
    Control_Kind kind;
    int number;
    std::string_view name;
};

constexpr Numbered_Name Numbered_Names[] = {
    {Control_Kind::LABEL, LABEL_SERIAL_STATUS, "Label21"},
    {Control_Kind::LABEL, LABEL_RXD, "Label22"},
    {Control_Kind::LABEL, LABEL_TXD, "Label23"},
    {Control_Kind::LABEL, LABEL_REVISION, "Label33"},
    {Control_Kind::COMBO_DROPDOWN, COMBO_PORT, "ComboBox1"},
};

// How many controls show row of the table that kind's controls show.
int Row_Holders(bool (*shows)(Control_Kind), int row)
{
    // The kind must match as well as the row, because row 0 is a reading, a lamp and a setting at
    // once.
    int holders = 0;
    for (const Control_Layout &c : Form_Layout)
        holders += shows(c.kind) && c.row == row;
    return holders;
}
bool Shows_Reading(Control_Kind kind) { return kind == Control_Kind::EDIT_READONLY; }
bool Shows_Lamp(Control_Kind kind) { return kind == Control_Kind::LAMP; }
bool Shows_Setting(Control_Kind kind)
{
    // The port's list is a COMBO_DROPDOWN too, but its row stays -1, so it never counts as a
    // setting's control.
    return kind == Control_Kind::COMBO_DROPDOWN || kind == Control_Kind::CHECKBOX || kind == Control_Kind::RADIO_GROUP;
}

} // namespace

std::vector<const Control_Layout *> Keyboard_Order()
{
    std::vector<const Control_Layout *> order;
    // The first place nobody holds ends the list, so a gap would drop the controls after it. If
    // two held one place, the later in the table would win. The hidden flag plays no part.
    for (int place = 0;; ++place) {
        const Control_Layout *at = nullptr;
        for (const Control_Layout &c : Form_Layout)
            if (c.tab_order == place)
                at = &c;
        if (!at)
            return order;
        order.push_back(at);
    }
}

const char *Layout_Fault()
{
    for (const Numbered_Name &n : Numbered_Names) {
        const Control_Layout *c = Numbered_Control(n.kind, n.number);
        if (!c || c->name != n.name)
            return "a number of the view names the wrong control";
    }
    for (int r = 0; r < READING_COUNT; ++r)
        if (Row_Holders(Shows_Reading, r) != 1)
            return "a reading has no box, or two";
    for (int k = 0; k < LAMP_COUNT; ++k)
        if (Row_Holders(Shows_Lamp, k) != 1)
            return "a lamp has no place, or two";
    for (int s = 0; s < SETTING_COUNT; ++s)
        if (Row_Holders(Shows_Setting, s) != 1)
            return "a setting has no control, or two";
    int tab_stops = 0;
    for (int i = 0; i < FORM_CONTROL_COUNT; ++i) {
        const Control_Layout &c = Form_Layout[i];
        for (int j = 0; j < i; ++j)
            if (std::string_view(c.name) == Form_Layout[j].name)
                return "two controls share a name";
        if (std::string_view(c.parent) != CLIENT_AREA) {
            const Control_Layout *parent = Find_Control(c.parent);
            // Both pointers lie in Form_Layout, so comparing them compares table positions; a
            // control naming itself as parent fails too.
            if (!parent || parent >= &c)
                return "a container comes after what it holds";
            if (parent->kind != Control_Kind::PANEL)
                return "a container is no panel";
        }
        if (c.tab_order != NO_TAB_STOP)
            ++tab_stops;
        // An initial of -1 passes, as it means no entry is chosen, but an empty list does not.
        if ((c.kind == Control_Kind::COMBO_DROPDOWN || c.kind == Control_Kind::RADIO_GROUP) &&
            (c.entry_count <= 0 || c.initial >= c.entry_count))
            return "a list's initial entry is not in it";
    }
    // Each place in the keyboard order is taken once.
    for (int place = 0; place < tab_stops; ++place) {
        // With n tab stops and each place from 0 to n - 1 held exactly once, no stop is left over
        // for a place outside that range.
        int holders = 0;
        for (const Control_Layout &c : Form_Layout)
            holders += c.tab_order == place;
        if (holders != 1)
            return "the keyboard order has a gap or a place held twice";
    }
    return nullptr;
}

// These two keep Build_Title within its buffer: 64 characters plus the revision's 10 and its null
// make 75 of 80 bytes.
static_assert(std::char_traits<char>::length(Title_Template) == 64);
static_assert(64 + sizeof Program_Revision <= TITLE_BUFFER_SIZE);

void Build_Title(char (&title)[TITLE_BUFFER_SIZE])
{
    std::memcpy(title, Title_Template, TITLE_BUFFER_SIZE);
    // The whole array was copied, zero padding included, so a null is found at offset 64, where
    // the revision then overwrites it and brings its own.
    char *end = static_cast<char *>(std::memchr(title, 0, TITLE_BUFFER_SIZE));
    std::memcpy(end, Program_Revision, sizeof Program_Revision);
}
