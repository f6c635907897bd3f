/*
 * Encodes a fixture's text in one go and stops the run if any of it fails.
 */
#include "tests/support/Cp932.h"

#include <QStringEncoder>
#include <QtGlobal>

QByteArray Cp932(const QString& text)
{
    QStringEncoder encoder("CP932");
    // The conversion runs when the result becomes a QByteArray, so hasError() means something only
    // after this line.
    QByteArray bytes = encoder.encode(text);
    if (encoder.hasError()) {
        qFatal("fixture text not in code page 932");
    }
    return bytes;
}
