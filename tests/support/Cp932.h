#pragma once

#include <QByteArray>
#include <QString>

// The text in code page 932, as the client's files hold it, through the real converter. A fixture
// text the code page cannot hold ends the test run: the fixture itself would be wrong.
QByteArray Cp932(const QString& text);
