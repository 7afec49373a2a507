// The core takes paths and gives messages as bytes; the window has QStrings.
#pragma once

#include <QFile>
#include <QString>

#include <string>

inline std::string File_Name(const QString &path) { return QFile::encodeName(path).toStdString(); }
inline QString From_Core(const std::string &text) { return QString::fromLocal8Bit(text); }
