// The few control kinds the window needs beyond plain Qt: labels that size
// themselves, drop-down lists with completion, check boxes and a radio group
// that report the operator's own actions only, and the picture buttons.
// Values set by the program never raise these signals.
#pragma once

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRawFont>
#include <QRadioButton>

#include "window/pictures.h"

// Label text is shown exactly as given: plain text, blanks kept.
class Auto_Label : public QLabel {
public:
    Auto_Label(QWidget *parent, const char *name, int x, int y, const QString &text);
    // Sets the text and fits the width to it, from the left edge.
    void Set_Caption(const QString &text);
    static constexpr int HEIGHT = 16;

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void Fit();
    int Text_Width(const QFontMetrics &metrics);
    void Measure_Digits();
    // A text of digits only: its width and, when asked, each glyph and its
    // place; false for any other text.
    bool Lay_Out_Digits(const QString &shown, qreal &width, QList<quint32> *glyphs, QList<QPointF> *places);
    bool Paint_Digits();
    QSize fitted;
    // A counter's text is digits: its width from each digit's advance and
    // each pair's kerning, measured once for the font, and its drawing from
    // each digit's glyph at the place shaping would give it. Shaping the
    // whole text at every count cost more than the rest of the Tick.
    struct Digit_Widths {
        bool measured = false;
        qreal advance[11] = {};
        qreal pair[11][11] = {};
        QRawFont face;
        quint32 glyph[11] = {};
        bool drawable = false;
        qreal ascent = 0;
    } digits;
};

// A small raised panel whose background is the only thing that changes.
// Any colour but the dark one lights it; its accessible description says
// which ("HI CURRENT: on"), so that the state reaches a screen reader too.
class Lamp : public QLabel {
public:
    Lamp(QWidget *parent, const char *name, QRect geometry, const QString &caption);
    void Set_Colour(const QColor &colour);
    QColor Colour() const;
    bool Lit() const { return lit; }

private:
    QString caption;
    QColor dark;
    bool lit = false;
};

// Editable drop-down list. Typing completes the text to the first entry
// that begins with it (case ignored) and selects that entry; a text that
// begins no entry selects none. Operator_Change comes once per pick from the
// list and once per typed change; never for Set_Item_Index.
class Drop_Down : public QComboBox {
    Q_OBJECT
public:
    static constexpr int ROW_HEIGHT = 16;
    static constexpr int VISIBLE_ROWS = 8;
    // An item's text for the open list, when it differs from the closed box's.
    static constexpr int LIST_TEXT_ROLE = Qt::UserRole + 100;

    Drop_Down(QWidget *parent, const char *name, QRect geometry, const QStringList &entries);

    int Item_Index() const { return currentIndex(); }
    // From the program: an index beyond the list leaves no entry selected
    // and an empty text; the index already selected changes nothing.
    void Set_Item_Index(int index);
    // No entry selected, with a text of its own.
    void Set_Placeholder(const QString &text);
    int First_Entry_Beginning(const QString &text) const;
    // From now on, the focus leaving the box with a text that begins no
    // entry brings back the entry the device holds: the last one the
    // operator chose or the program set.
    void Keep_Held_Entry() { keeps_held = true; }

signals:
    void Operator_Change();
    void Double_Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void Text_Typed(const QString &text);
    void Select_Keeping_Text(int index, const QString &text, int cursor);

    bool key_deletes = false;
    bool keeps_held = false;
    int held_index = -1;
};

// Some X servers report a held key as release/press pairs that carry one
// timestamp, with Qt's auto-repeat flag clear. A press stamped like the
// release just before it is such a repeat, and so is every release of that
// key until a new press: one physical press must make one command.
class Key_Repeat_Guard {
public:
    // True when the press only repeats a key that is still held.
    bool Repeated_Press(const QKeyEvent *event);
    // True when the release ends one of those repeats, not a press.
    bool Repeated_Release(const QKeyEvent *event);

private:
    int released_key = 0;
    quint64 released_at = 0; // 0: the platform gave no time
    int repeating_key = 0;
};

// Check box whose whole area is the hit area. Mouse_Up follows the release
// of any mouse button that was pressed on it, Key_Up the release of any key
// while it has the focus; both after the box has toggled, if it does.
class Check_Box : public QCheckBox {
    Q_OBJECT
public:
    Check_Box(QWidget *parent, const char *name, QRect geometry, const QString &caption, bool checked);

signals:
    void Mouse_Up();
    void Key_Up();

protected:
    bool hitButton(const QPoint &pos) const override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    Key_Repeat_Guard repeats;
};

// Two choices side by side; Exit follows the focus leaving the group for
// another control of the same window.
class Radio_Group : public QGroupBox {
    Q_OBJECT
public:
    Radio_Group(QWidget *parent, const char *name, QRect geometry, const QString &caption,
                const QStringList &choices);

    int Item_Index() const;
    // Below -1 counts as -1 (no choice), above the last choice as the last.
    void Set_Item_Index(int index);
    QRadioButton *Button(int index) const;
    int Entry_Count() const { return static_cast<int>(group.buttons().size()); }

signals:
    void Exit();

private:
    void Focus_Changed(QWidget *old, QWidget *now);
    bool Holds(const QWidget *widget) const;

    QButtonGroup group;
};

// Push button with a picture left of its caption (or a picture alone).
// Return and Enter click it like the space bar.
class Picture_Button : public QPushButton {
public:
    Picture_Button(QWidget *parent, const char *name, QRect geometry, Picture picture,
                   const QString &caption = QString());

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    Key_Repeat_Guard repeats;
};

// A label read by assistive technology as a status bar: named by its text,
// described by its tooltip less a first line that repeats the text, with an
// event for each change of either.
void Expose_As_Status_Bar(QLabel *label);

// A checkable push button read as a toggle button with a pressed state, not
// as the check box Qt makes of it.
void Expose_As_Toggle_Button(QPushButton *button);

// A focus outline of FOCUS_RING_WIDTH pixels drawn over the edge of the
// focused control of window, inside its bounds: nothing moves, and it stands
// out from the unfocused look far more than the style's own.
constexpr int FOCUS_RING_WIDTH = 2;
inline const QColor Focus_Ring_Colour{0, 40, 140};
void Show_Focus_Ring(QWidget *window);

// A reading box changes only in its text, and is painted at every frame.
// Its frame (an antialiased rounded outline, most of the cost of the paint)
// is drawn once for each size and state onto the box's own solid
// background, and copied from then on. Boxes that do not fill their
// background are drawn as before.
void Draw_Frame_From_Copy(QLineEdit *box);

// Container panel with a raised edge and no caption.
QFrame *Make_Panel(QWidget *parent, const char *name, QRect geometry);
// Sunken outline behind a group of controls; takes no input.
QFrame *Make_Bevel(QWidget *parent, const char *name, QRect geometry);

// "MS Sans Serif" where the machine has it, else Liberation Sans, else the
// default sans serif; always bold.
QString Window_Font_Family();
QFont Window_Font(int pixel_size);
