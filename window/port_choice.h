// ComboBox1 beyond its first ten items: the serial ports the system has,
// kept up to date as cables come and go, the port named with --port, and
// the port of the last connection, remembered between runs.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

#include "platform/port_list.h"

class Drop_Down;
class QSocketNotifier;

// Item data of ComboBox1's items from the eleventh on.
enum Port_Item_Role {
    PORT_PATH_ROLE = Qt::UserRole,     // the path to open
    PORT_KEY_ROLE = Qt::UserRole + 1,  // what stays when the name changes: by-id link, serial or path
    PORT_STATE_ROLE = Qt::UserRole + 2 // Port_Item_State
};
enum Port_Item_State { PORT_FOUND, PORT_ABSENT, PORT_NAMED };

constexpr int FIRST_FOUND_ITEM = 10; // after "NONE" and COM1 to COM9

class Port_Choice : public QObject {
public:
    // Lists the ports found now and watches for changes.
    Port_Choice(Drop_Down *box, QObject *parent);
    ~Port_Choice() override;

    // At start: the port named on the command line when there is one (added
    // as an item when it is not listed), else the remembered port when it
    // is present, else the box's own choice.
    void Choose_At_Start(const QString &named);

    // Lists the ports again; the chosen one stays chosen under a new name
    // and, when it is gone, stays listed as absent.
    void Refresh();

    // Called after the system's ports changed and the list followed.
    std::function<void()> Changed;

private:
    int Find(const QString &key_or_path) const;
    int Add_Named(const QString &path);
    void Show_Tooltip();

    Drop_Down *box_;
    Port_Monitor monitor_;
    QSocketNotifier *notifier_ = nullptr;
};

// The port of a connection that opened, for the next start: a name of
// Port_Names for the first ten items, else the item's key.
void Remember_Port(const Drop_Down *box, int item_index);
QString Remembered_Port();
// Reconnect Automatically, for the next start.
void Remember_Reconnect(bool on);
bool Remembered_Reconnect();

// The text an item shows in the open list: "ttyUSB0 — FTDI FT232R USB UART".
QString Port_List_Text(const Port_Info &port, bool absent);
