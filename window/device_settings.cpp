/*
 * Builds the string lists that the drop-downs show from the core's constant tables, once, during
 * static initialisation.
 */
#include "window/device_settings.h"

#include "link/facts.h"

namespace {
// N is deduced from the array, so each list gets its table's entries in the same order, and an
// index means the same in both.
template <size_t N>
QStringList List_Of(const char *const (&entries)[N])
{
    QStringList list;
    for (const char *entry : entries)
        list << QString::fromLatin1(entry);
    return list;
}
} // namespace

const QStringList Port_Name_List = List_Of(Port_Names);
const QStringList Current_Limit_List = List_Of(Current_Limit_Entries);
const QStringList Input_Low_List = List_Of(Input_Low_Entries);
const QStringList Enable_Low_List = List_Of(Enable_Low_Entries);
const QStringList Enable_High_List = List_Of(Enable_High_Entries);
const QStringList Ignition_Hold_List = List_Of(Ignition_Hold_Entries);
const QStringList Slow_Blow_List = List_Of(Slow_Blow_Entries);
