#pragma once

#include <QChar>
#include <QString>

#include <optional>

// Number texts of the program. Nothing here uses the C library's locale-dependent functions:
// once the application exists, LC_NUMERIC follows the user's locale.

// The decimal separator of the user's regional settings.
QChar UserDecimalSeparator();

// Parses a decimal number written with the given decimal separator: optional blanks around it,
// an optional sign, digits with an optional fraction, an optional exponent. Anything else raises
// EPelmorError "'<text>' は浮動小数点数ではありません".
long double TextToFloat(const QString& text, QChar decimalSeparator);

// TextToFloat with the user's decimal separator.
long double StrToFloat(const QString& text);

// General decimal notation with at most 15 significant digits, rounded to nearest: fixed
// notation, trailing zeros and a bare separator dropped. Magnitudes below 1e-5 or from 1e15
// on are written with an exponent ("1E-7"); the coordinates of this tool never are.
QString FloatToText(long double value, QChar decimalSeparator = QLatin1Char('.'));

// FloatToText with the user's decimal separator.
QString FloatToStr(long double value);

// A number as it is checked and written into the client's files, whatever the desktop's locale:
// blanks at both ends (tab, the ideographic space) dropped, full-width forms made ASCII, the
// user's decimal separator or a dot read as the decimal mark, written with a dot. A plain
// decimal keeps its digits ("+.50" gives "0.50"); one with an exponent is written out as
// FloatToText does. None when the text is not a decimal number.
struct TDecimalRec
{
    QString Text;
    long double Value = 0;
};
std::optional<TDecimalRec> NormalizeDecimal(const QString& text);

// The same for a number that must be a plain decimal, as the J-SHIS service writes the
// amplification factor: no exponent, no other separator.
std::optional<TDecimalRec> NormalizePlainDecimal(const QString& text);
