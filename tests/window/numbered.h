// The window's controls by the numbers in their names (Edit1, ComboBox2,
// CheckBox6, Panel2, Label21), and the core's view calls that show a value
// in each: the tests speak of controls, the view of table rows.
#pragma once

#include <QString>

#include "core/layout.h"
#include "window/form.h"

// Gives -1 when the layout has no control of that name, so a mistyped number reaches the view as a
// row that does not exist.
inline int Row_Of(const QString &name)
{
    const Control_Layout *c = Find_Control(name.toStdString());
    return c ? c->row : -1;
}

// This and the four lookups below give null when the form has no child of that type and name.
inline QLineEdit *Edit(TForm1 *f, int n) { return f->findChild<QLineEdit *>(QStringLiteral("Edit%1").arg(n)); }
inline Drop_Down *Combo(TForm1 *f, int n) { return f->findChild<Drop_Down *>(QStringLiteral("ComboBox%1").arg(n)); }
inline Check_Box *Check(TForm1 *f, int n) { return f->findChild<Check_Box *>(QStringLiteral("CheckBox%1").arg(n)); }
inline Lamp *Lamp_Panel(TForm1 *f, int n) { return f->findChild<Lamp *>(QStringLiteral("Panel%1").arg(n)); }
inline Auto_Label *Label(TForm1 *f, int n) { return f->findChild<Auto_Label *>(QStringLiteral("Label%1").arg(n)); }

inline void Set_Edit_Text(TForm1 *f, int n, const char *text) { f->Show_Reading(Row_Of(QStringLiteral("Edit%1").arg(n)), text); }
inline void Set_Lamp_Colour(TForm1 *f, int n, Lamp_Colour colour)
{
    f->Show_Lamp(Row_Of(QStringLiteral("Panel%1").arg(n)), colour);
}
inline void Set_Combo_Item_Index(TForm1 *f, int n, int index)
{
    // The port list is not one of the device's settings, so it is set on the control itself; the
    // others go through the view call by row.
    if (n == COMBO_PORT)
        f->ComboBox1->Set_Item_Index(index);
    else
        f->Show_Setting(Row_Of(QStringLiteral("ComboBox%1").arg(n)), index);
}
// Uses the result of Combo unchecked, so n must be the number of a drop-down the form has.
inline int Combo_Item_Index(TForm1 *f, int n) { return Combo(f, n)->Item_Index(); }
inline void Set_Check(TForm1 *f, int n, bool checked)
{
    f->Show_Setting(Row_Of(QStringLiteral("CheckBox%1").arg(n)), checked ? 1 : 0);
}
inline void Set_Radio_Item_Index(TForm1 *f, int index) { f->Show_Setting(Row_Of(QStringLiteral("RadioGroup1")), index); }
inline void Set_Label_Caption(TForm1 *f, int n, const char *text)
{
    // Only these four labels have a view call of their own. Any other number changes nothing and
    // reports nothing.
    switch (n) {
    case LABEL_SERIAL_STATUS: f->Show_Status_Line(text); break;
    case LABEL_RXD: f->Show_Received(text); break;
    case LABEL_TXD: f->Show_Sent(text); break;
    case LABEL_REVISION: f->Show_Revision(text); break;
    default: break;
    }
}
