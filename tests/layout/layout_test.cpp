// The layout table on its own, without any toolkit: what every front end
// builds from must hold together.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/layout.h"

namespace {

TEST(Layout, HoldsTogether) { EXPECT_EQ(Layout_Fault(), nullptr) << Layout_Fault(); }

TEST(Layout, OuterPanelFillsTheClientArea)
{
    const Control_Layout &first = Form_Layout[0];
    EXPECT_STREQ(first.name, "Panel1");
    EXPECT_STREQ(first.parent, CLIENT_AREA);
    for (int i = 1; i < FORM_CONTROL_COUNT; ++i)
        EXPECT_STRNE(Form_Layout[i].parent, CLIENT_AREA) << Form_Layout[i].name;
}

// Whatever a control is named after, it shows in its own name's prefix, so
// that a front end may find it by either.
TEST(Layout, NamesMatchKinds)
{
    const std::pair<Control_Kind, const char *> prefixes[] = {
        {Control_Kind::PANEL, "Panel"},       {Control_Kind::BEVEL, "Bevel"},
        {Control_Kind::LABEL, "Label"},       {Control_Kind::EDIT_READONLY, "Edit"},
        {Control_Kind::COMBO_DROPDOWN, "ComboBox"}, {Control_Kind::BUTTON_PICTURE, "BitBtn"},
        {Control_Kind::CHECKBOX, "CheckBox"}, {Control_Kind::RADIO_GROUP, "RadioGroup"},
        {Control_Kind::LAMP, "Panel"}};
    for (const Control_Layout &c : Form_Layout) {
        for (const auto &[kind, prefix] : prefixes) {
            if (kind != c.kind)
                continue;
            const std::string name = c.name;
            EXPECT_EQ(name.rfind(prefix, 0), 0u) << name;
            if (c.number != 0) {
                EXPECT_EQ(name.substr(std::string(prefix).size()), std::to_string(c.number)) << name;
            }
        }
    }
}

// Each label that names another control names one that exists and takes input.
TEST(Layout, CaptionsNameControlsThatExist)
{
    for (const Control_Layout &c : Form_Layout) {
        if (c.names[0] == '\0')
            continue;
        EXPECT_EQ(c.kind, Control_Kind::LABEL) << c.name;
        const Control_Layout *named = Find_Control(c.names);
        ASSERT_NE(named, nullptr) << c.name;
        EXPECT_NE(named->kind, Control_Kind::BEVEL) << c.name;
    }
}

// A picture alone needs a name for assistive technology.
TEST(Layout, PictureButtonsHaveACaptionOrAName)
{
    for (const Control_Layout &c : Form_Layout) {
        if (c.kind != Control_Kind::BUTTON_PICTURE)
            continue;
        EXPECT_NE(c.picture, Control_Picture::NONE) << c.name;
        EXPECT_TRUE(c.caption[0] != '\0' || c.accessible_name[0] != '\0') << c.name;
    }
}

// Each setting's control shows its row: a list its entries, a check box its
// title, the radio group its choices; each reading a box with its unit, each
// lamp its caption.
TEST(Layout, EveryTableRowHasItsControl)
{
    for (int setting = 0; setting < SETTING_COUNT; ++setting) {
        const Setting_Info &row = Settings_Table[setting];
        const Control_Layout *c = Setting_Control(setting);
        ASSERT_NE(c, nullptr) << row.key;
        if (c->kind == Control_Kind::CHECKBOX) {
            EXPECT_STREQ(c->caption, row.title) << row.key;
            EXPECT_EQ(row.entries.size(), 2u) << row.key;
        } else {
            EXPECT_EQ(c->entries, row.entries.data()) << row.key;
            EXPECT_EQ(c->entry_count, static_cast<int>(row.entries.size())) << row.key;
        }
    }
    for (int r = 0; r < READING_COUNT; ++r) {
        const Control_Layout *c = Reading_Control(r);
        ASSERT_NE(c, nullptr) << Readings_Table[r].key;
        EXPECT_STREQ(c->description, Readings_Table[r].unit_words) << Readings_Table[r].key;
    }
    for (int k = 0; k < LAMP_COUNT; ++k) {
        const Control_Layout *c = Lamp_Control(k);
        ASSERT_NE(c, nullptr) << Lamps_Table[k].key;
        EXPECT_STREQ(c->caption, Lamps_Table[k].caption) << Lamps_Table[k].key;
    }
    const Control_Layout *port = Numbered_Control(Control_Kind::COMBO_DROPDOWN, COMBO_PORT);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->entries, Port_Names);
    EXPECT_EQ(port->initial, INITIAL_PORT_INDEX);
}

} // namespace
