// Only regular files are read or written: a FIFO would hold the window until
// its other end opened, a device or socket is no place for settings or
// readings. Finding out must not wait either, so nothing here blocks.
#pragma once

#include <QString>

// What the path is when it is there and not a regular file ("a FIFO", "a
// socket", "a character device", ...); empty when it is a regular file or
// is not there. Follows symbolic links, as an open would.
QString Not_Plain_File(const QString &path);

// open(2) with O_NONBLOCK and O_CLOEXEC added, refused unless the result is
// a regular file; the descriptor comes back blocking again. Returns -1 with
// the reason, ready to follow "Cannot ... FILE: ", in why.
int Open_Plain_File(const QString &path, int flags, QString &why);
