// Builds the window's controls from the layout table, then finds each named
// member among them.
#include "window/form.h"

#include <QLineEdit>

#include <map>
#include <string_view>

#include "core/layout.h"

namespace {

// The braces fill the QRect in the order x, y, width, height, so the table holds a size and not a
// second corner.
QRect Rect_Of(const Control_Layout &c) { return {c.rect.x, c.rect.y, c.rect.width, c.rect.height}; }

// Texts from the table are read as Latin-1, one character for each byte; a UTF-8 character beyond
// ASCII would show as two or more.
QString Text(const char *text) { return QString::fromLatin1(text); }

QStringList Entries_Of(const Control_Layout &c)
{
    QStringList entries;
    for (int i = 0; i < c.entry_count; ++i)
        entries << Text(c.entries[i]);
    return entries;
}

// NONE shares the last return with ARROW_DOWN, so a picture button whose row names no picture
// still gets one. With no default label, a compiler that checks enum switches can point out a new
// value left out here.
Picture Picture_Of(Control_Picture picture)
{
    switch (picture) {
    case Control_Picture::KEY: return Picture::KEY;
    case Control_Picture::PAINT_POT: return Picture::PAINT_POT;
    case Control_Picture::BRUSH: return Picture::BRUSH;
    case Control_Picture::ARROW_UP: return Picture::ARROW_UP;
    case Control_Picture::ARROW_DOWN:
    case Control_Picture::NONE: break;
    }
    return Picture::ARROW_DOWN;
}

// Each control gets its parent on construction, and Qt's parent then owns and deletes it, so
// callers keep plain pointers. A kind without a case yields nullptr, while Build_Controls goes on
// to use the result as a widget: a new kind needs its case here.
QWidget *Make_Control(const Control_Layout &c, QWidget *parent)
{
    switch (c.kind) {
    case Control_Kind::PANEL: return Make_Panel(parent, c.name, Rect_Of(c));
    case Control_Kind::BEVEL: return Make_Bevel(parent, c.name, Rect_Of(c));
    case Control_Kind::LABEL: return new Auto_Label(parent, c.name, c.rect.x, c.rect.y, Text(c.caption));
    case Control_Kind::EDIT_READONLY: {
        auto *edit = new QLineEdit(Text(c.caption), parent);
        edit->setObjectName(QLatin1String(c.name));
        edit->setReadOnly(true);
        edit->setGeometry(Rect_Of(c));
        return edit;
    }
    case Control_Kind::COMBO_DROPDOWN: {
        auto *box = new Drop_Down(parent, c.name, Rect_Of(c), Entries_Of(c));
        // A negative initial index means no choice of its own: the list stays at whatever entry
        // its constructor left it on.
        if (c.initial >= 0)
            box->setCurrentIndex(c.initial);
        if (c.placeholder[0] != '\0')
            box->Set_Placeholder(Text(c.placeholder));
        // The settings' lists go back to the device's entry when left with
        // a text that begins none; the port list keeps what was typed.
        if (c.row >= 0)
            box->Keep_Held_Entry();
        return box;
    }
    case Control_Kind::BUTTON_PICTURE:
        return new Picture_Button(parent, c.name, Rect_Of(c), Picture_Of(c.picture), Text(c.caption));
    // Only an initial value of exactly 1 ticks the box; 0 and negative values leave it clear.
    case Control_Kind::CHECKBOX: return new Check_Box(parent, c.name, Rect_Of(c), Text(c.caption), c.initial == 1);
    case Control_Kind::RADIO_GROUP: {
        auto *group = new Radio_Group(parent, c.name, Rect_Of(c), Text(c.caption), Entries_Of(c));
        group->Set_Item_Index(c.initial);
        return group;
    }
    case Control_Kind::LAMP: return new Lamp(parent, c.name, Rect_Of(c), Text(c.caption));
    }
    return nullptr;
}

// Finds a control by name and stores it only if its real type fits the member. A missing name and
// a wrong type both end as nullptr, and qFatal then stops the program, so code after a Take can
// use the member without a null test.
template <class Widget> void Take(Widget *&member, const std::map<std::string_view, QWidget *> &built, const char *name)
{
    const auto found = built.find(name);
    member = found == built.end() ? nullptr : dynamic_cast<Widget *>(found->second);
    if (!member)
        qFatal("The layout has no control %s of its kind", name);
}

} // namespace

// Works in passes over the table: create the controls, link and describe them, collect the
// keyboard order, then fill the members. The members are set only in the last pass, so the earlier
// ones reach controls through the map.
void TForm1::Build_Controls()
{
    // The keys are views that compare by text but own none, so the table's names must outlive this
    // map. The client area goes in first as the parent that top-level rows name.
    std::map<std::string_view, QWidget *> built{{CLIENT_AREA, Client}};
    for (const Control_Layout &c : Form_Layout) {
        // The map holds only rows already built, and at() throws for an unknown name, so a parent
        // must stand before its children in the table.
        QWidget *w = Make_Control(c, built.at(c.parent));
        built[c.name] = w;
        // Rows of the form's usual size get no font here and go on following their parent's font.
        if (c.font_size != FORM_FONT_SIZE)
            w->setFont(Window_Font(c.font_size));
        // Empty text stands for "none" in these fields. Their first character is read directly, so
        // a row must give an empty string and not a null pointer.
        if (c.tooltip[0] != '\0')
            w->setToolTip(Text(c.tooltip));
        // A child hidden explicitly stays hidden when the window is shown later.
        if (c.hidden)
            w->hide();
    }
    // Captions name what they stand beside, pictures alone are named, and
    // units and tooltips describe: all for assistive technology.
    for (const Control_Layout &c : Form_Layout) {
        QWidget *w = built.at(c.name);
        // This needs the second pass, since a caption may name a control further down the table.
        // The cast is unchecked: only rows that build a QLabel may fill this field.
        if (c.names[0] != '\0')
            static_cast<QLabel *>(w)->setBuddy(built.at(c.names));
        if (c.accessible_name[0] != '\0')
            w->setAccessibleName(Text(c.accessible_name));
        if (c.description[0] != '\0')
            w->setAccessibleDescription(Text(c.description));
        if (c.kind == Control_Kind::LABEL && c.number == LABEL_SERIAL_STATUS)
            Expose_As_Status_Bar(static_cast<QLabel *>(w));
    }
    keyboard_order.clear();
    for (const Control_Layout *at : Keyboard_Order()) {
        QWidget *w = built.at(at->name);
        // A radio group itself takes no place in the order; its buttons do, so a group of three
        // entries adds three widgets in a row.
        if (auto *group = qobject_cast<Radio_Group *>(w)) {
            for (int i = 0; i < at->entry_count; ++i)
                keyboard_order.push_back(group->Button(i));
        } else {
            keyboard_order.push_back(w);
        }
    }

    Take(Panel1, built, "Panel1");
    Take(Panel5, built, "Panel5");
    Take(Panel6, built, "Panel6");
    Take(Panel2, built, "Panel2");
    Take(Panel3, built, "Panel3");
    Take(Panel4, built, "Panel4");
    // The index makes the name: 0 asks for "Bevel1". The null at index 4 keeps the count in step,
    // so index 5 still asks for "Bevel6".
    QFrame **const bevels[] = {&Bevel1, &Bevel2, &Bevel3, &Bevel4, nullptr, &Bevel6, &Bevel7, &Bevel8, &Bevel9, &Bevel10};
    for (int i = 0; i < static_cast<int>(std::size(bevels)); ++i)
        if (bevels[i])
            Take(*bevels[i], built, QStringLiteral("Bevel%1").arg(i + 1).toLatin1().constData());
    Auto_Label **const labels[] = {
        &Label1,  &Label2,  &Label3,  &Label4,  &Label5,  &Label6,  &Label7,  &Label8,  &Label9,  &Label10, &Label11,
        &Label12, &Label13, &Label14, &Label15, &Label16, &Label17, &Label18, &Label19, &Label20, &Label21, &Label22,
        &Label23, &Label24, &Label25, &Label26, &Label27, &Label28, &Label29, &Label30, &Label31, &Label32, &Label33};
    // The Latin-1 copy of the name is a temporary that lives until Take returns, long enough for
    // the search and the error message.
    for (int i = 0; i < static_cast<int>(std::size(labels)); ++i)
        Take(*labels[i], built, QStringLiteral("Label%1").arg(i + 1).toLatin1().constData());
    // The counters change with every frame. Filled with the face colour they
    // stand on, they look the same and repaint alone, without the panel and
    // the bevel behind them.
    for (Auto_Label *counter : {Label22, Label23})
        counter->setAutoFillBackground(true);
    Drop_Down **const lists[] = {&ComboBox1, &ComboBox2, &ComboBox3, &ComboBox4, &ComboBox5, &ComboBox6, &ComboBox7};
    for (int i = 0; i < static_cast<int>(std::size(lists)); ++i)
        Take(*lists[i], built, QStringLiteral("ComboBox%1").arg(i + 1).toLatin1().constData());
    Picture_Button **const buttons[] = {&BitBtn1, &BitBtn2, &BitBtn3, &BitBtn4, &BitBtn5,  &BitBtn6,
                                        &BitBtn7, &BitBtn8, &BitBtn9, &BitBtn10, &BitBtn11};
    for (int i = 0; i < static_cast<int>(std::size(buttons)); ++i)
        Take(*buttons[i], built, QStringLiteral("BitBtn%1").arg(i + 1).toLatin1().constData());
    // Index 4 is null as there is no CheckBox5 member to fill; index 5 gives "CheckBox6".
    Check_Box **const boxes[] = {&CheckBox1, &CheckBox2, &CheckBox3, &CheckBox4, nullptr, &CheckBox6};
    for (int i = 0; i < static_cast<int>(std::size(boxes)); ++i)
        if (boxes[i])
            Take(*boxes[i], built, QStringLiteral("CheckBox%1").arg(i + 1).toLatin1().constData());
    QLineEdit **const edits[] = {&Edit1, &Edit2, &Edit3, &Edit4, &Edit5};
    for (int i = 0; i < static_cast<int>(std::size(edits)); ++i) {
        Take(*edits[i], built, QStringLiteral("Edit%1").arg(i + 1).toLatin1().constData());
        // The readings change with every frame: with their corners filled
        // in the face colour they stand on, they repaint alone, as the
        // counters do.
        (*edits[i])->setBackgroundRole(QPalette::Window);
        (*edits[i])->setAutoFillBackground(true);
        Draw_Frame_From_Copy(*edits[i]);
    }
    Take(RadioGroup1, built, "RadioGroup1");

    // These arrays are indexed by number, and the lookup supplies the name. Its result is used at
    // once, so each number below the count needs a row in the table.
    for (int r = 0; r < READING_COUNT; ++r)
        Take(reading_boxes[size_t(r)], built, Reading_Control(r)->name);
    for (int k = 0; k < LAMP_COUNT; ++k)
        Take(lamp_panels[size_t(k)], built, Lamp_Control(k)->name);
    for (int s = 0; s < SETTING_COUNT; ++s)
        Take(setting_widgets[size_t(s)], built, Setting_Control(s)->name);
}

// Links neighbours in pairs: A, B, C gives A to B, then B to C. Build_Controls must have filled
// the list first. Writing i + 1 < size, not i < size - 1, keeps an empty list from wrapping round
// to a huge unsigned bound.
void TForm1::Set_Keyboard_Order()
{
    for (std::size_t i = 0; i + 1 < keyboard_order.size(); ++i)
        setTabOrder(keyboard_order[i], keyboard_order[i + 1]);
}
