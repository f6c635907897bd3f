#pragma once

#include <QList>
#include <QtGlobal>

// The windows another process shows on the test display (X11), and the window manager's close
// sent to them, as a desktop sends it from the title bar's close box.

// The ids of the mapped top-level windows of the process (by their _NET_WM_PID).
QList<quint32> ShownWindowsOf(qint64 pid);

// Sends WM_DELETE_WINDOW to each shown window of the process; false when it has none or the
// display cannot be reached.
bool CloseWindowsOf(qint64 pid);
