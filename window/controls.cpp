#include "controls.h"

#include <QApplication>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <QWheelEvent>

#include <algorithm>

QString Window_Font_Family()
{
    // families() holds real fonts only; hasFamily() would accept a
    // fontconfig alias that draws some other face.
    const QStringList families = QFontDatabase::families();
    for (const char *wanted : {"MS Sans Serif", "Liberation Sans"}) {
        if (families.contains(QLatin1String(wanted), Qt::CaseInsensitive))
            return QLatin1String(wanted);
    }
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

QFont Window_Font(int pixel_size)
{
    QFont font(Window_Font_Family());
    font.setPixelSize(pixel_size);
    font.setBold(true);
    return font;
}

Auto_Label::Auto_Label(QWidget *parent, const char *name, int x, int y, const QString &text)
    : QLabel(parent)
{
    setObjectName(QLatin1String(name));
    // Device text must never be read as markup.
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setFocusPolicy(Qt::NoFocus);
    move(x, y);
    Set_Caption(text);
}

void Auto_Label::Set_Caption(const QString &text)
{
    setText(text);
    Fit();
}

void Auto_Label::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        Fit();
}

void Auto_Label::Fit()
{
    const QFontMetrics metrics(font());
    resize(metrics.horizontalAdvance(text()), std::max(HEIGHT, metrics.height()));
}

Lamp::Lamp(QWidget *parent, const char *name, QRect geometry, const QString &caption)
    : QLabel(caption, parent)
{
    setObjectName(QLatin1String(name));
    setTextFormat(Qt::PlainText);
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    setAlignment(Qt::AlignCenter);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::NoFocus);
    setFont(Window_Font(11));
    setGeometry(geometry);
    Set_Colour(QApplication::palette().color(QPalette::Button));
}

void Lamp::Set_Colour(const QColor &colour)
{
    QPalette p = palette();
    p.setColor(QPalette::Window, colour);
    setPalette(p);
}

QColor Lamp::Colour() const { return palette().color(QPalette::Window); }

namespace {

// Rows of the drop-down lists are 16 pixels high. A row with a list text
// shows that in the open list; the closed box shows the item's text.
class Row_Delegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(Drop_Down::ROW_HEIGHT);
        return size;
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const QVariant list_text = index.data(Drop_Down::LIST_TEXT_ROLE);
        if (list_text.isValid())
            option->text = list_text.toString();
    }
};

bool Deletes(const QKeyEvent *key)
{
    return key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete ||
           key->matches(QKeySequence::Cut) || key->matches(QKeySequence::DeleteStartOfWord) ||
           key->matches(QKeySequence::DeleteEndOfWord) || key->matches(QKeySequence::DeleteEndOfLine) ||
           key->matches(QKeySequence::DeleteCompleteLine);
}

} // namespace

Drop_Down::Drop_Down(QWidget *parent, const char *name, QRect geometry, const QStringList &entries)
    : QComboBox(parent)
{
    setObjectName(QLatin1String(name));
    setEditable(true);
    // Completion and selection are ours; Qt's own would insert typed texts,
    // complete case-sensitively or re-select an entry when editing ends.
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    QObject::disconnect(lineEdit(), SIGNAL(editingFinished()), this, nullptr);
    QObject::disconnect(lineEdit(), SIGNAL(returnPressed()), this, nullptr);
    setMaxVisibleItems(VISIBLE_ROWS);
    setItemDelegate(new Row_Delegate(this));
    addItems(entries);
    setGeometry(geometry);
    lineEdit()->installEventFilter(this);
    connect(lineEdit(), &QLineEdit::textEdited, this, &Drop_Down::Text_Typed);
    // A pick from the list, or an arrow key or the wheel on the closed box.
    connect(this, &QComboBox::activated, this, &Drop_Down::Operator_Change);
    // A text that begins no entry goes out as no index, which the device
    // ignores: it keeps the entry sent before.
    connect(this, &Drop_Down::Operator_Change, this, [this] {
        if (currentIndex() >= 0)
            held_index = currentIndex();
    });
}

int Drop_Down::First_Entry_Beginning(const QString &text) const
{
    for (int i = 0; i < count(); ++i) {
        if (itemText(i).startsWith(text, Qt::CaseInsensitive))
            return i;
    }
    return -1;
}

void Drop_Down::Set_Item_Index(int index)
{
    held_index = index >= 0 && index < count() ? index : -1;
    if (index == currentIndex())
        return;
    if (index < 0 || index >= count()) {
        setCurrentIndex(-1);
        setEditText(QString());
        return;
    }
    setCurrentIndex(index);
}

void Drop_Down::Set_Placeholder(const QString &text)
{
    setCurrentIndex(-1);
    setEditText(text);
}

// Keys reach the box, which hands them on to its text field.
void Drop_Down::keyPressEvent(QKeyEvent *event)
{
    key_deletes = Deletes(event);
    QComboBox::keyPressEvent(event);
    key_deletes = false;
}

// Scrolling the window over a box must not change a setting; the wheel
// steps the entries only while the box has the focus.
void Drop_Down::wheelEvent(QWheelEvent *event)
{
    if (!hasFocus()) {
        event->ignore();
        return;
    }
    QComboBox::wheelEvent(event);
}

void Drop_Down::focusOutEvent(QFocusEvent *event)
{
    QComboBox::focusOutEvent(event);
    // The open list is still the box.
    if (keeps_held && event->reason() != Qt::PopupFocusReason && currentIndex() < 0 && held_index >= 0)
        setCurrentIndex(held_index);
}

bool Drop_Down::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lineEdit()) {
        switch (event->type()) {
        case QEvent::KeyPress:
            key_deletes = Deletes(static_cast<QKeyEvent *>(event));
            break;
        case QEvent::MouseButtonPress:
            key_deletes = false;
            break;
        case QEvent::MouseButtonDblClick:
            emit Double_Click();
            break;
        default:
            break;
        }
    }
    return QComboBox::eventFilter(watched, event);
}

void Drop_Down::Text_Typed(const QString &text)
{
    const bool deleting = key_deletes;
    key_deletes = false;
    QLineEdit *edit = lineEdit();
    const int index = text.isEmpty() ? -1 : First_Entry_Beginning(text);
    const int cursor = edit->cursorPosition();
    // Complete only while typing at the end; a deletion must not bring back
    // what it just removed.
    if (index >= 0 && !deleting && cursor == text.length()) {
        if (index != currentIndex())
            setCurrentIndex(index);
        const QString entry = itemText(index);
        if (edit->text() != entry)
            edit->setText(entry);
        // The completed tail stays selected, so the next key replaces it.
        edit->setSelection(text.length(), entry.length() - text.length());
    } else {
        Select_Keeping_Text(index, text, cursor);
    }
    emit Operator_Change();
}

void Drop_Down::Select_Keeping_Text(int index, const QString &text, int cursor)
{
    if (index != currentIndex())
        setCurrentIndex(index);
    QLineEdit *edit = lineEdit();
    if (edit->text() != text) {
        edit->setText(text);
        edit->setCursorPosition(cursor);
    }
}

Check_Box::Check_Box(QWidget *parent, const char *name, QRect geometry, const QString &caption,
                     bool checked)
    : QCheckBox(caption, parent)
{
    setObjectName(QLatin1String(name));
    setGeometry(geometry);
    setChecked(checked);
}

bool Check_Box::hitButton(const QPoint &pos) const { return rect().contains(pos); }

void Check_Box::mouseReleaseEvent(QMouseEvent *event)
{
    // Toggles first on a left release inside; the handler reads the result.
    QCheckBox::mouseReleaseEvent(event);
    emit Mouse_Up();
}

void Check_Box::keyPressEvent(QKeyEvent *event)
{
    if (repeats.Repeated_Press(event)) {
        event->accept();
        return;
    }
    QCheckBox::keyPressEvent(event);
}

void Check_Box::keyReleaseEvent(QKeyEvent *event)
{
    if (repeats.Repeated_Release(event)) {
        event->accept();
        return;
    }
    QCheckBox::keyReleaseEvent(event);
    emit Key_Up();
}

Radio_Group::Radio_Group(QWidget *parent, const char *name, QRect geometry, const QString &caption,
                         const QStringList &choices)
    : QGroupBox(caption, parent)
{
    setObjectName(QLatin1String(name));
    setFocusPolicy(Qt::NoFocus);
    setGeometry(geometry);
    const int columns = std::max<int>(1, static_cast<int>(choices.size()));
    const int column_width = (geometry.width() - 10) / columns;
    for (int i = 0; i < choices.size(); ++i) {
        auto *button = new QRadioButton(choices[i], this);
        button->setGeometry(8 + i * column_width, 18, column_width, geometry.height() - 22);
        group.addButton(button, i);
    }
    group.setExclusive(true);
    connect(qApp, &QApplication::focusChanged, this, &Radio_Group::Focus_Changed);
}

QRadioButton *Radio_Group::Button(int index) const
{
    return qobject_cast<QRadioButton *>(group.button(index));
}

int Radio_Group::Item_Index() const { return group.checkedId(); }

void Radio_Group::Set_Item_Index(int index)
{
    const int last = static_cast<int>(group.buttons().size()) - 1;
    index = std::clamp(index, -1, last);
    if (index >= 0) {
        group.button(index)->setChecked(true);
        return;
    }
    // An exclusive group will not let its last checked button go.
    group.setExclusive(false);
    for (QAbstractButton *button : group.buttons())
        button->setChecked(false);
    group.setExclusive(true);
}

bool Radio_Group::Holds(const QWidget *widget) const
{
    return widget && (widget == this || isAncestorOf(widget));
}

void Radio_Group::Focus_Changed(QWidget *old, QWidget *now)
{
    // Focus lost to another window or to nothing is no exit: it comes back.
    if (Holds(old) && now && !Holds(now) && now->window() == window())
        emit Exit();
}

Picture_Button::Picture_Button(QWidget *parent, const char *name, QRect geometry, Picture picture,
                               const QString &caption)
    : QPushButton(caption, parent)
{
    setObjectName(QLatin1String(name));
    setIcon(Picture_Icon(picture));
    setIconSize(QSize(PICTURE_SIZE, PICTURE_SIZE));
    setAutoDefault(false);
    setGeometry(geometry);
}

void Picture_Button::keyPressEvent(QKeyEvent *event)
{
    const bool repeated = repeats.Repeated_Press(event);
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (!repeated)
            click();
        event->accept();
        return;
    }
    // A repeated space must not put the button down again: its release
    // would click once more.
    if (repeated) {
        event->accept();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void Picture_Button::keyReleaseEvent(QKeyEvent *event)
{
    if (repeats.Repeated_Release(event)) {
        event->accept();
        return;
    }
    QPushButton::keyReleaseEvent(event);
}

bool Key_Repeat_Guard::Repeated_Press(const QKeyEvent *event)
{
    if (event->isAutoRepeat())
        return true;
    if (released_at != 0 && event->key() == released_key && event->timestamp() == released_at) {
        repeating_key = event->key();
        return true;
    }
    repeating_key = 0;
    return false;
}

bool Key_Repeat_Guard::Repeated_Release(const QKeyEvent *event)
{
    if (event->isAutoRepeat())
        return true;
    released_key = event->key();
    released_at = event->timestamp();
    return repeating_key != 0 && event->key() == repeating_key;
}

QFrame *Make_Panel(QWidget *parent, const char *name, QRect geometry)
{
    auto *panel = new QFrame(parent);
    panel->setObjectName(QLatin1String(name));
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(1);
    panel->setGeometry(geometry);
    return panel;
}

QFrame *Make_Bevel(QWidget *parent, const char *name, QRect geometry)
{
    auto *bevel = new QFrame(parent);
    bevel->setObjectName(QLatin1String(name));
    bevel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    bevel->setLineWidth(1);
    bevel->setAttribute(Qt::WA_TransparentForMouseEvents);
    bevel->setFocusPolicy(Qt::NoFocus);
    bevel->setGeometry(geometry);
    return bevel;
}
