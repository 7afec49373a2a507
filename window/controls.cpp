#include "window/controls.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QFocusFrame>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QStyledItemDelegate>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <vector>

#include "window/plain_tip.h"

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
    // The same text at its fitted size: measuring it again costs a shaping
    // of the text, for every count and status line shown.
    if (text == this->text() && size() == fitted)
        return;
    setText(text);
    Fit();
}

void Auto_Label::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        digits.measured = false;
        Fit();
    }
}

namespace {

// '0'..'9' as 0..9 and '-' as 10; -1 for any other character.
int Digit_Slot(QChar c)
{
    if (c == QLatin1Char('-'))
        return 10;
    return c >= QLatin1Char('0') && c <= QLatin1Char('9') ? c.unicode() - '0' : -1;
}

QString Digit_Text(int slot) { return slot == 10 ? QStringLiteral("-") : QString(QChar(u'0' + slot)); }

} // namespace

// What QFontMetrics::horizontalAdvance gives, to the pixel: its width is the
// rounded sum of the glyphs' advances, which harfbuzz changes only by pair
// kerning in a run of digits. Every value is a whole number of 1/64 pixel,
// so the sums are exact.
int Auto_Label::Text_Width(const QFontMetrics &metrics)
{
    const QString shown = text();
    qreal width = 0;
    if (!Lay_Out_Digits(shown, width, nullptr, nullptr))
        return metrics.horizontalAdvance(shown);
    return qRound(width);
}

bool Auto_Label::Lay_Out_Digits(const QString &shown, qreal &width, QList<quint32> *glyphs, QList<QPointF> *places)
{
    if (shown.isEmpty() || shown.size() > 16)
        return false;
    for (QChar c : shown)
        if (Digit_Slot(c) < 0)
            return false;
    Measure_Digits();
    qreal x = 0;
    int before = -1;
    for (QChar c : shown) {
        const int slot = Digit_Slot(c);
        if (before >= 0)
            x += digits.advance[before] + digits.pair[before][slot];
        if (glyphs)
            glyphs->append(digits.glyph[slot]);
        if (places)
            places->append(QPointF(x, 0));
        before = slot;
    }
    width = x + digits.advance[before];
    return true;
}

void Auto_Label::Measure_Digits()
{
    if (digits.measured)
        return;
    const QFontMetricsF exact(font());
    for (int a = 0; a < 11; ++a)
        digits.advance[a] = exact.horizontalAdvance(Digit_Text(a));
    for (int a = 0; a < 11; ++a)
        for (int b = 0; b < 11; ++b)
            digits.pair[a][b] =
                exact.horizontalAdvance(Digit_Text(a) + Digit_Text(b)) - digits.advance[a] - digits.advance[b];
    digits.ascent = exact.ascent();
    digits.face = QRawFont::fromFont(font());
    const QList<quint32> glyphs = digits.face.glyphIndexesForString(QStringLiteral("0123456789-"));
    // A font without one of them leaves it to the fallback font: shaped.
    digits.drawable = digits.face.isValid() && glyphs.size() == 11;
    for (int a = 0; digits.drawable && a < 11; ++a) {
        digits.glyph[a] = glyphs[a];
        digits.drawable = glyphs[a] != 0;
    }
    digits.measured = true;
}

void Auto_Label::paintEvent(QPaintEvent *event)
{
    if (!Paint_Digits())
        QLabel::paintEvent(event);
}

// What the label's own paint does for a plain, top-left text with no frame:
// the pen of the text's colour role, clipped to the contents, the first
// glyph's origin at the contents' corner moved down by the ascent, each next
// one by the advance and the pair's kerning. Positions are whole 1/64 pixels,
// as shaping gives them, so the glyphs land on the same pixels.
bool Auto_Label::Paint_Digits()
{
    const QString shown = text();
    if (!isEnabled() || frameWidth() != 0 || margin() != 0 ||
        indent() >= 0 || layoutDirection() != Qt::LeftToRight || alignment() != (Qt::AlignLeft | Qt::AlignTop) ||
        (textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard)))
        return false;
    QList<quint32> glyphs;
    QList<QPointF> places;
    qreal width = 0;
    if (!Lay_Out_Digits(shown, width, &glyphs, &places) || !digits.drawable)
        return false;
    QGlyphRun run;
    run.setRawFont(digits.face);
    run.setGlyphIndexes(glyphs);
    run.setPositions(places);
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    painter.setPen(QPen(option.palette.brush(foregroundRole()), painter.pen().widthF()));
    const QRect area = contentsRect();
    painter.setClipRect(area, Qt::IntersectClip);
    painter.drawGlyphRun(QPointF(area.x(), area.y() + digits.ascent), run);
    return true;
}

void Auto_Label::Fit()
{
    const QFontMetrics metrics(font());
    fitted = QSize(Text_Width(metrics), std::max(HEIGHT, metrics.height()));
    // Fixed, a label whose text changes at its size asks its parent for no
    // layout pass: each such request is a wake-up of the event loop.
    setFixedSize(fitted);
}

Lamp::Lamp(QWidget *parent, const char *name, QRect geometry, const QString &caption)
    : QLabel(caption, parent), caption(caption), dark(QApplication::palette().color(QPalette::Button))
{
    setObjectName(QLatin1String(name));
    setTextFormat(Qt::PlainText);
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    setAlignment(Qt::AlignCenter);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(geometry);
    QPalette p = palette();
    p.setColor(QPalette::Window, dark);
    setPalette(p);
    setAccessibleDescription(caption + QStringLiteral(": off"));
}

void Lamp::Set_Colour(const QColor &colour)
{
    // Every status frame sets every lamp; a new palette would make Qt
    // resolve it again and repaint the lamp, though it looks the same.
    if (colour == Colour())
        return;
    QPalette p = palette();
    p.setColor(QPalette::Window, colour);
    setPalette(p);
    if (lit == (colour != dark))
        return;
    lit = !lit;
    // Raises the description-change event that a screen reader hears.
    setAccessibleDescription(caption + (lit ? QStringLiteral(": on") : QStringLiteral(": off")));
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

namespace {

const char STATUS_BAR_PROPERTY[] = "accessible_status_bar";
const char TOGGLE_BUTTON_PROPERTY[] = "accessible_toggle_button";

class Status_Bar_Accessible : public QAccessibleWidget {
public:
    explicit Status_Bar_Accessible(QLabel *label) : QAccessibleWidget(label, QAccessible::StatusBar) {}

    QString text(QAccessible::Text t) const override
    {
        const auto *label = static_cast<const QLabel *>(widget());
        // The line starts as blanks, which read as nothing.
        if (t == QAccessible::Name && label->accessibleName().isEmpty())
            return label->text().trimmed();
        if (t == QAccessible::Description && label->accessibleDescription().isEmpty()) {
            QString tip = Tip_Text(label->toolTip());
            const QString repeated = label->text() + QLatin1Char('\n');
            if (tip.startsWith(repeated))
                tip.remove(0, repeated.size());
            return tip;
        }
        return QAccessibleWidget::text(t);
    }
};

class Toggle_Button_Accessible : public QAccessibleWidget {
public:
    explicit Toggle_Button_Accessible(QPushButton *button) : QAccessibleWidget(button, QAccessible::Button) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return Button()->text().remove(QLatin1Char('&'));
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = s.pressed = Button()->isChecked();
        return s;
    }

    QStringList actionNames() const override
    {
        return QStringList{toggleAction(), pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &action) override
    {
        if (action == toggleAction() || action == pressAction())
            Button()->click();
        else
            QAccessibleWidget::doAction(action);
    }

private:
    QPushButton *Button() const { return static_cast<QPushButton *>(widget()); }
};

QAccessibleInterface *Accessible_Factory(const QString &, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    if (object->property(STATUS_BAR_PROPERTY).toBool())
        if (auto *label = qobject_cast<QLabel *>(object))
            return new Status_Bar_Accessible(label);
    if (object->property(TOGGLE_BUTTON_PROPERTY).toBool())
        if (auto *button = qobject_cast<QPushButton *>(object))
            return new Toggle_Button_Accessible(button);
    return nullptr;
}

// Marks widget for the factory; an interface Qt already made for it (an
// event at its construction does that) gives way to the new one.
template <typename Interface>
void Expose(QWidget *widget, const char *property)
{
    static const bool installed = [] {
        QAccessible::installFactory(Accessible_Factory);
        return true;
    }();
    (void)installed;
    widget->setProperty(property, true);
    QAccessibleInterface *made = QAccessible::queryAccessibleInterface(widget);
    if (made && !dynamic_cast<Interface *>(made)) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
        QAccessible::queryAccessibleInterface(widget);
    }
}

// Qt raises no event when a tooltip changes; the status bar's description
// is its tooltip.
class Tooltip_Change_Watch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ToolTipChange) {
            QAccessibleEvent changed(watched, QAccessible::DescriptionChanged);
            QAccessible::updateAccessibility(&changed);
        }
        return QObject::eventFilter(watched, event);
    }
};

// The focus frame sits exactly on its control, masked to a band of
// FOCUS_RING_WIDTH along the control's edge.
class Ring_Style : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        if (metric == PM_FocusFrameHMargin || metric == PM_FocusFrameVMargin)
            return 0;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *answer) const override
    {
        // Over the control, not under it where the control would hide it.
        if (hint == SH_FocusFrame_AboveWidget)
            return 1;
        if (hint != SH_FocusFrame_Mask)
            return QProxyStyle::styleHint(hint, option, widget, answer);
        if (auto *mask = qstyleoption_cast<QStyleHintReturnMask *>(answer); mask && widget) {
            const QRect all = widget->rect();
            const int w = FOCUS_RING_WIDTH;
            mask->region = QRegion(all).subtracted(QRegion(all.adjusted(w, w, -w, -w)));
        }
        return 1;
    }

};

class Focus_Ring : public QFocusFrame {
public:
    explicit Focus_Ring(QWidget *window) : QFocusFrame(window), window(window)
    {
        setObjectName(QStringLiteral("Focus_Ring"));
        static Ring_Style *const ring_style = [] {
            auto *made = new Ring_Style;
            made->setParent(qApp);
            return made;
        }();
        setStyle(ring_style);
    }

protected:
    // Dark over a light edge; light where the control's own edge is dark
    // grey (a check box's square), so that every pixel of the band changes
    // by 3:1 or more.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Focus_Ring_Colour);
        for (const QRect &dark : dark_spots)
            painter.fillRect(dark, Qt::white);
    }

    void resizeEvent(QResizeEvent *event) override
    {
        QFocusFrame::resizeEvent(event);
        Find_Dark_Spots();
    }

public:
    void Follow(QWidget *now)
    {
        // An editable list's text field stands for the list.
        if (now && now->parentWidget())
            if (auto *list = qobject_cast<QComboBox *>(now->parentWidget()); list && list->lineEdit() == now)
                now = list;
        if (now && !now->isWindow() && now->window() == window)
            setWidget(now);
        else
            setWidget(nullptr);
        Find_Dark_Spots();
    }

private:
    void Find_Dark_Spots()
    {
        dark_spots.clear();
        if (!widget() || widget()->size() != size())
            return;
        const QImage look = widget()->grab().toImage().scaled(size());
        const int w = FOCUS_RING_WIDTH;
        for (int y = 0; y < look.height(); ++y)
            for (int x = 0; x < look.width(); ++x) {
                const bool band = x < w || y < w || x >= look.width() - w || y >= look.height() - w;
                // The style's own focus edge is coloured, and light grey
                // when unfocused: the dark ring stands out from that.
                const QColor pixel = look.pixelColor(x, y);
                if (band && qGray(pixel.rgb()) < DARK_GREY && pixel.hsvSaturation() < 64)
                    dark_spots.append(QRect(x, y, 1, 1));
            }
        update();
    }

    static constexpr int DARK_GREY = 110;
    QWidget *window;
    QList<QRect> dark_spots;
};

} // namespace

void Expose_As_Status_Bar(QLabel *label)
{
    Expose<Status_Bar_Accessible>(label, STATUS_BAR_PROPERTY);
    label->installEventFilter(new Tooltip_Change_Watch(label));
}

void Expose_As_Toggle_Button(QPushButton *button)
{
    Expose<Toggle_Button_Accessible>(button, TOGGLE_BUTTON_PROPERTY);
    QObject::connect(button, &QPushButton::toggled, button, [button] {
        QAccessible::State changed;
        changed.pressed = true;
        QAccessibleStateChangeEvent event(button, changed);
        QAccessible::updateAccessibility(&event);
    });
}

void Show_Focus_Ring(QWidget *window)
{
    auto *ring = new Focus_Ring(window);
    QObject::connect(qApp, &QApplication::focusChanged, ring, [ring](QWidget *, QWidget *now) { ring->Follow(now); });
    ring->Follow(QApplication::focusWidget());
}

namespace {

// The line edit's panel, drawn by the style once per look into a picture
// that starts out as the box's own background, then copied. The copy is the
// same pixels: the picture holds what the box's background fill and the
// style would have left there.
class Frame_Copy_Style : public QProxyStyle {
public:
    explicit Frame_Copy_Style(QStyle *base) : QProxyStyle(base) {}

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override
    {
        const QColor ground = element == PE_PanelLineEdit ? Solid_Ground(widget) : QColor();
        if (!ground.isValid() || !Plain(painter)) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        const auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(option);
        const Look look{option->rect.size(),
                        static_cast<int>(option->state),
                        option->direction,
                        option->palette.cacheKey(),
                        frame ? frame->lineWidth : -1,
                        frame ? frame->midLineWidth : -1,
                        frame ? static_cast<int>(frame->features) : -1,
                        painter->device()->devicePixelRatio(),
                        ground.rgba()};
        painter->drawPixmap(option->rect.topLeft(), Picture(look, element, option, widget, ground));
    }

private:
    struct Look {
        QSize size;
        int state;
        Qt::LayoutDirection direction;
        qint64 palette;
        int line_width;
        int mid_line_width;
        int features;
        qreal ratio;
        QRgb ground;
        bool operator==(const Look &) const = default;
    };
    // A few sizes times a few states; a style or palette change adds new
    // looks, so the oldest go first.
    static constexpr size_t MOST_LOOKS = 16;

    // The fill the widget gets before its paint event, when it is one
    // opaque colour; otherwise invalid.
    static QColor Solid_Ground(const QWidget *widget)
    {
        if (!widget || !widget->autoFillBackground())
            return {};
        const QBrush brush = widget->palette().brush(widget->backgroundRole());
        if (brush.style() != Qt::SolidPattern || brush.color().alpha() != 255)
            return {};
        return brush.color();
    }

    // Only a painter that would put the picture's pixels down unchanged.
    static bool Plain(const QPainter *painter)
    {
        const QTransform &t = painter->worldTransform();
        return t.type() <= QTransform::TxTranslate && t.dx() == std::round(t.dx()) && t.dy() == std::round(t.dy()) &&
               painter->opacity() == 1.0 && painter->compositionMode() == QPainter::CompositionMode_SourceOver;
    }

    const QPixmap &Picture(const Look &look, PrimitiveElement element, const QStyleOption *option,
                           const QWidget *widget, const QColor &ground) const
    {
        for (const auto &[seen, picture] : pictures)
            if (seen == look)
                return picture;
        if (pictures.size() >= MOST_LOOKS)
            pictures.erase(pictures.begin());
        QPixmap picture(option->rect.size() * look.ratio);
        picture.setDevicePixelRatio(look.ratio);
        picture.fill(ground);
        {
            QPainter painter(&picture);
            painter.translate(-option->rect.topLeft());
            QProxyStyle::drawPrimitive(element, option, &painter, widget);
        }
        pictures.emplace_back(look, picture);
        return pictures.back().second;
    }

    mutable std::vector<std::pair<Look, QPixmap>> pictures;
};

}  // namespace

void Draw_Frame_From_Copy(QLineEdit *box)
{
    // One for the program, of the application's own style.
    static Frame_Copy_Style *const style = [] {
        auto *made = new Frame_Copy_Style(QStyleFactory::create(QApplication::style()->name()));
        made->setParent(qApp);
        return made;
    }();
    box->setStyle(style);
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
