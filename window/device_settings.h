// The settings' lists as the window's drop-downs show them; the settings
// themselves are the core's.
#pragma once

#include <QStringList>

#include "core/device_settings.h"

extern const QStringList Port_Name_List;
extern const QStringList Current_Limit_List;
extern const QStringList Input_Low_List;
extern const QStringList Enable_Low_List;
extern const QStringList Enable_High_List;
extern const QStringList Ignition_Hold_List;
extern const QStringList Slow_Blow_List;
