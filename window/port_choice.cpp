/*
 * Keeps the rows of a port box from FIRST_FOUND_ITEM on in step with the system, and stores the
 * last port and the reconnect choice in QSettings. The box itself holds the state: each such row
 * carries its path, key, tooltip and state as item data, and Refresh reads the rows back, merges
 * them with a new listing and writes them all again. Port events and the operator's picks both
 * lead to Refresh. Changes made by the code run with the box's signals blocked, so the tooltip is
 * then set by hand.
 */
#include "window/port_choice.h"

#include <QAbstractItemView>
#include <QFileInfo>
#include <QSettings>
#include <QSignalBlocker>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>

#include <climits>

#include "core/port_names.h"
#include "window/controls.h"
#include "window/plain_tip.h"
#include "platform/port_lock.h"

namespace {

const char SETTINGS_NAME[] = "doririvi-manager";
const char PORT_KEY[] = "port";
const char RECONNECT_KEY[] = "reconnect";

// QSettings cannot be copied; returning it works because the object is built directly in the
// caller's variable, so keep this a single return expression.
QSettings Program_Settings()
{
    return QSettings(QString::fromLatin1(SETTINGS_NAME), QString::fromLatin1(SETTINGS_NAME));
}

// Takes the steadiest identity the port offers: by-id link, then serial number, then device path.
// Only the last changes when an adapter moves from ttyUSB0 to ttyUSB1. The prefix sets a serial
// number apart from a path, and Choose_At_Start relies on a leading slash to tell a path.
QString Key_Of(const Port_Info &port)
{
    if (!port.by_id.empty())
        return QString::fromStdString(port.by_id);
    if (!port.serial.empty())
        return QStringLiteral("serial:") + QString::fromStdString(port.serial);
    return QString::fromStdString(port.device);
}

// When the path cannot be resolved it comes back unchanged, so comparisons then go by spelling and
// an absent device still equals itself.
QString Resolved(const QString &path)
{
    char device[PATH_MAX];
    return Port_Device_Path(path.toLocal8Bit().constData(), device, sizeof device) ? QString::fromLocal8Bit(device)
                                                                                  : path;
}

// A copy of one row outside the box, which lets Refresh remove the rows and still know what they
// held.
struct Item {
    QString text, list_text, path, key, tooltip;
    Port_Item_State state;
};

Item Item_Of(const Port_Info &port)
{
    const QString by_id = QString::fromStdString(port.by_id);
    return {QString::fromStdString(port.name), Port_List_Text(port, false), QString::fromStdString(port.device),
            Key_Of(port), Plain_Tip(by_id.isEmpty() ? QString::fromStdString(port.device) : by_id), PORT_FOUND};
}

// The reverse of Append: a field added to Item needs a role in both, or it is lost at the next
// Refresh.
Item Item_At(const Drop_Down *box, int index)
{
    return {box->itemText(index),
            box->itemData(index, Drop_Down::LIST_TEXT_ROLE).toString(),
            box->itemData(index, PORT_PATH_ROLE).toString(),
            box->itemData(index, PORT_KEY_ROLE).toString(),
            box->itemData(index, Qt::ToolTipRole).toString(),
            static_cast<Port_Item_State>(box->itemData(index, PORT_STATE_ROLE).toInt())};
}

void Append(Drop_Down *box, const Item &item)
{
    // The count before adding is the index of the new row.
    const int index = box->count();
    box->addItem(item.text);
    box->setItemData(index, item.list_text, Drop_Down::LIST_TEXT_ROLE);
    box->setItemData(index, item.path, PORT_PATH_ROLE);
    box->setItemData(index, item.key, PORT_KEY_ROLE);
    box->setItemData(index, item.tooltip, Qt::ToolTipRole);
    box->setItemData(index, item.state, PORT_STATE_ROLE);
}

int Port_Names_Index(const QString &name)
{
    return Port_Name_Index(name.toStdString());
}

} // namespace

QString Port_List_Text(const Port_Info &port, bool absent)
{
    QString text = QString::fromStdString(port.name);
    if (!port.description.empty())
        text += QStringLiteral(" \u2014 ") + QString::fromStdString(port.description);
    if (absent)
        text += QStringLiteral(" (absent)");
    return text;
}

Port_Choice::Port_Choice(Drop_Down *box, QObject *parent) : QObject(parent), box_(box)
{
    // Without a descriptor to watch, the list still follows the operator's picks and direct calls
    // of Refresh, but not cables.
    if (monitor_.Fd() >= 0) {
        notifier_ = new QSocketNotifier(monitor_.Fd(), QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, [this] {
            if (!monitor_.Take_Events())
                return;
            // The list is rebuilt before the callback, so Changed sees the new rows.
            Refresh();
            if (Changed)
                Changed();
        });
    }
    // A port left absent goes once the operator picks another; after the
    // pick, so the list does not change under the popup's hand.
    connect(box_, &QComboBox::activated, this, [this] { QTimer::singleShot(0, this, &Port_Choice::Refresh); });
    connect(box_, &QComboBox::currentIndexChanged, this, &Port_Choice::Show_Tooltip);
    Refresh();
}

Port_Choice::~Port_Choice() = default;

void Port_Choice::Refresh()
{
    const int chosen = box_->currentIndex();
    const bool chosen_listed = chosen >= FIRST_FOUND_ITEM;
    // Copied now because the rows are removed below. One of the first ten items needs no copy, as
    // those rows stay in place.
    const Item was = chosen_listed ? Item_At(box_, chosen) : Item{};

    std::vector<Item> items;
    for (const Port_Info &port : List_Serial_Ports())
        items.push_back(Item_Of(port));
    // Named ports stay for the whole run, unless they turn up in the list.
    for (int i = FIRST_FOUND_ITEM; i < box_->count(); ++i) {
        const Item named = Item_At(box_, i);
        // Found rows come from the new listing, and absent ones are dropped here; a chosen absent
        // row is put back further down.
        if (named.state != PORT_NAMED)
            continue;
        const QString path = Resolved(named.path);
        // Compared by resolved path, so a named symlink gives way to the listed port it leads to,
        // and two names for one device leave one row.
        if (std::none_of(items.begin(), items.end(), [&](const Item &item) { return Resolved(item.path) == path; }))
            items.push_back(named);
    }
    int follow = -1;
    if (chosen_listed) {
        // The key finds a replugged adapter under its new name. A named row has its path as key,
        // so it is also matched by the device it leads to, in case a found row replaced it. Index
        // 0 in items is row 10 in the box.
        for (size_t i = 0; i < items.size() && follow < 0; ++i)
            if (items[i].key == was.key || (was.state == PORT_NAMED && Resolved(items[i].path) == Resolved(was.path)))
                follow = FIRST_FOUND_ITEM + static_cast<int>(i);
        // Gone while chosen: kept, marked, so that a replug finds it again.
        if (follow < 0) {
            Item absent = was;
            // A row already absent keeps its text, so repeated refreshes do not add the mark
            // again.
            if (absent.state == PORT_FOUND) {
                absent.state = PORT_ABSENT;
                absent.list_text += QStringLiteral(" (absent)");
            }
            items.push_back(absent);
            follow = FIRST_FOUND_ITEM + static_cast<int>(items.size()) - 1;
        }
    }

    {
        // No operator event: the box's handlers see only the operator's picks.
        const QSignalBlocker quiet(box_);
        // Removing from the end leaves the first ten rows, and a choice among them, untouched.
        while (box_->count() > FIRST_FOUND_ITEM)
            box_->removeItem(box_->count() - 1);
        for (const Item &item : items)
            Append(box_, item);
        if (chosen_listed)
            box_->setCurrentIndex(follow);
    }
    // The open list may be wider than the box, to show the descriptions.
    box_->view()->setMinimumWidth(box_->view()->sizeHintForColumn(0) + 8);
    Show_Tooltip();
}

// Matches a row by key, shown text, path or resolved path, so both a remembered key and a typed
// "ttyUSB0" find it. Absent and named rows count too; the first match wins, and -1 means none.
int Port_Choice::Find(const QString &key_or_path) const
{
    const QString path = Resolved(key_or_path);
    for (int i = FIRST_FOUND_ITEM; i < box_->count(); ++i) {
        const Item item = Item_At(box_, i);
        if (item.key == key_or_path || item.text == key_or_path || item.path == key_or_path ||
            Resolved(item.path) == path)
            return i;
    }
    return -1;
}

int Port_Choice::Add_Named(const QString &path)
{
    const QSignalBlocker quiet(box_);
    // The path serves as text, path and key alike, so Remember_Port stores the path itself and the
    // next start can look it up.
    Append(box_, {path, path, path, path, Plain_Tip(path), PORT_NAMED});
    box_->view()->setMinimumWidth(box_->view()->sizeHintForColumn(0) + 8);
    return box_->count() - 1;
}

// The fixed names are tried first, then the listed rows, and only then is a row added. A named
// port is added even if it does not exist: "pts/3" becomes "/dev/pts/3". A remembered one that is
// gone leaves the box's own choice, since index stays -1.
void Port_Choice::Choose_At_Start(const QString &named)
{
    int index = -1;
    if (!named.isEmpty()) {
        index = Port_Names_Index(named);
        if (index < 0)
            index = Find(named);
        if (index < 0) // a device name alone lives in /dev
            index = Add_Named(named.startsWith(QLatin1Char('/')) ? named : QStringLiteral("/dev/") + named);
    } else {
        const QString remembered = Remembered_Port();
        if (!remembered.isEmpty()) {
            index = Port_Names_Index(remembered);
            if (index < 0)
                index = Find(remembered);
            // A path of its own (a pseudo-terminal, a link) counts as
            // present while it exists.
            if (index < 0 && remembered.startsWith(QLatin1Char('/')) && QFileInfo::exists(remembered))
                index = Add_Named(remembered);
        }
    }
    if (index >= 0) {
        const QSignalBlocker quiet(box_);
        box_->setCurrentIndex(index);
    }
    Show_Tooltip();
}

void Port_Choice::Show_Tooltip()
{
    const int index = box_->currentIndex();
    // One of the first ten items, or no choice at all, clears the tooltip left by an earlier port.
    box_->setToolTip(index >= FIRST_FOUND_ITEM ? box_->itemData(index, Qt::ToolTipRole).toString() : QString());
}

void Remember_Port(const Drop_Down *box, int item_index)
{
    QString port;
    if (item_index >= 0 && item_index < PORT_NAME_COUNT)
        port = QLatin1String(Port_Names[item_index]);
    else if (item_index >= FIRST_FOUND_ITEM && item_index < box->count())
        port = box->itemData(item_index, PORT_KEY_ROLE).toString();
    // With nothing to store, such as an index outside the list, the port remembered before stays.
    if (port.isEmpty())
        return;
    QSettings settings = Program_Settings();
    settings.setValue(QLatin1String(PORT_KEY), port);
}

QString Remembered_Port()
{
    const QSettings settings = Program_Settings();
    return settings.value(QLatin1String(PORT_KEY)).toString();
}

void Remember_Reconnect(bool on)
{
    QSettings settings = Program_Settings();
    settings.setValue(QLatin1String(RECONNECT_KEY), on);
}

bool Remembered_Reconnect()
{
    const QSettings settings = Program_Settings();
    // Until a choice has been stored, reconnecting counts as off.
    return settings.value(QLatin1String(RECONNECT_KEY), false).toBool();
}
