/*
 * Sets APPDATA for the whole process, and aborts the test run when the temporary folder cannot be
 * made.
 */
#include "tests/support/TestAppData.h"

#include <QtGlobal>

TTestAppData::TTestAppData()
{
    if (!FFolder.isValid()) {
        qFatal("no temporary folder for the application data");
    }
    qputenv("APPDATA", FFolder.path().toUtf8());
}

TTestAppData::~TTestAppData()
{
    if (qgetenv("APPDATA") == FFolder.path().toUtf8()) {
        qunsetenv("APPDATA");
    }
}
