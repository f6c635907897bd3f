// Number texts, both ways, and the Tokyo datum. The first byte picks the decimal separator ('.'
// or ',') and the kind of input:
// - a text (the rest, UTF-8): TextToFloat accepts exactly the decimal grammar (blanks, sign,
//   digits with an optional fraction, an optional exponent) and refuses everything else;
// - a value (the rest as the bits of a double or of an extended-precision mantissa and
//   exponent): parsing what FloatToText wrote gives the value back to 15 significant digits;
// - a point (two doubles, longitude and latitude, on the globe): converted to the Tokyo datum,
//   written as the Professional edition's file holds it, read back and converted to WGS84, it
//   comes back within 1e-9 degrees.

#include "common/NumberFormat.h"
#include "common/PelmorError.h"
#include "settings/ClientPlace.h"
#include "settings/SignalNowSetting.h"

#include <QRegularExpression>
#include <QString>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>

namespace {
[[noreturn]] void fail(const QString& what)
{
    std::cerr << what.toStdString() << std::endl;
    std::abort();
}

// The decimal grammar, written independently of the parser.
QRegularExpression grammarOf(QChar separator)
{
    const QString s = QRegularExpression::escape(QString(separator));
    return QRegularExpression(QStringLiteral(R"(\A[\x{0}-\x{20}]*[+-]?(?:[0-9]+(?:%1[0-9]*)?|%1[0-9]+))"
                                             R"((?:[eE][+-]?[0-9]+)?[\x{0}-\x{20}]*\z)")
                                  .arg(s));
}

bool matchesGrammar(const QString& text, QChar separator)
{
    static const QRegularExpression point = grammarOf(QLatin1Char('.'));
    static const QRegularExpression comma = grammarOf(QLatin1Char(','));
    return (separator == u'.' ? point : comma).match(text).hasMatch();
}

// The power of ten of the number's first significant digit, roughly; 0 for a zero mantissa.
long long decimalMagnitude(const QString& text, QChar separator)
{
    long long position = 0; // digits before the separator, after leading zeros
    long long leadingFractionZeros = 0;
    bool seenSeparator = false;
    bool significant = false;
    long long exponent = 0;
    qsizetype i = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == separator) {
            seenSeparator = true;
        } else if (c.isDigit() && c.unicode() < 128) {
            if (c != u'0') {
                significant = true;
            }
            if (!seenSeparator && significant) {
                ++position;
            } else if (seenSeparator && !significant) {
                ++leadingFractionZeros;
            }
        } else if (c == u'e' || c == u'E') {
            const QString rest = text.mid(i + 1).trimmed();
            bool ok = false;
            exponent = rest.toLongLong(&ok);
            if (!ok || exponent > 1000000 || exponent < -1000000) {
                exponent = rest.startsWith(u'-') ? -1000000 : 1000000; // far out of range either way
            }
            break;
        }
    }
    if (!significant) {
        return 0;
    }
    return exponent + (position > 0 ? position : -leadingFractionZeros);
}

void checkValueRoundTrip(long double value, QChar separator)
{
    // At the ends of the number type's range the text's 15 digits can fall outside it (below the
    // smallest normal number, above the largest), which the parser refuses as out of range; such
    // values are far from any figure of this tool.
    if (!std::isfinite(value) || (value != 0 && (std::fabs(value) < 1e-4900L || std::fabs(value) > 1e4900L))) {
        return;
    }
    const QString text = FloatToText(value, separator);
    const QChar other = separator == u'.' ? u',' : u'.';
    if (text.contains(other) || !matchesGrammar(text, separator)) {
        fail(QStringLiteral("FloatToText wrote '%1', not a decimal number").arg(text));
    }
    long double back = 0;
    try {
        back = TextToFloat(text, separator);
    } catch (const EPelmorError& e) {
        fail(QStringLiteral("FloatToText wrote '%1', which TextToFloat refuses: %2").arg(text, e.Message()));
    }
    const QString again = FloatToText(back, separator);
    if (again != text) {
        fail(QStringLiteral("'%1' read back and written again gives '%2'").arg(text, again));
    }
    // Fifteen digits are exact to half a unit of the last digit; the nearest value to the text is
    // at most as far again.
    if (std::fabs(back - value) > 1e-14L * std::fabs(value)) {
        fail(QStringLiteral("'%1' reads back too far from the value written").arg(text));
    }
}

void checkTokyoRoundTrip(double longitude, double latitude, QChar separator)
{
    if (!(std::fabs(longitude) <= 180) || !(std::fabs(latitude) <= 90)) {
        return;
    }
    const TLonLatRec tokyo = ConvertToTokyoDatum({longitude, latitude});
    const QString lonText = FloatToText(tokyo.Longitude, separator);
    const QString latText = FloatToText(tokyo.Latitude, separator);
    const TLonLatRec back = ConvertFromTokyoDatum({TextToFloat(lonText, separator), TextToFloat(latText, separator)});
    if (std::fabs(back.Longitude - longitude) > 1e-9L || std::fabs(back.Latitude - latitude) > 1e-9L) {
        fail(QStringLiteral("%1 %2 -> Tokyo %3 %4 -> %5 %6")
                 .arg(FloatToText(longitude),
                      FloatToText(latitude),
                      lonText,
                      latText,
                      FloatToText(back.Longitude),
                      FloatToText(back.Latitude)));
    }
}

void checkText(const QString& text, QChar separator)
{
    const bool grammatical = matchesGrammar(text, separator);
    long double value = 0;
    bool accepted = true;
    try {
        value = TextToFloat(text, separator);
    } catch (const EPelmorError&) {
        accepted = false;
    }
    if (accepted && !grammatical) {
        fail(QStringLiteral("TextToFloat accepted '%1'").arg(text));
    }
    // A grammatical text is refused only when its value is out of the number type's range.
    if (!accepted && grammatical && std::llabs(decimalMagnitude(text, separator)) < 4900) {
        fail(QStringLiteral("TextToFloat refused '%1'").arg(text));
    }
    if (accepted) {
        checkValueRoundTrip(value, separator);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) {
        return 0;
    }
    const std::uint8_t mode = data[0];
    const QChar separator = (mode & 1) != 0 ? QLatin1Char(',') : QLatin1Char('.');
    const auto* rest = data + 1;
    const std::size_t restSize = size - 1;
    switch ((mode >> 1) % 4) {
    case 0:
        checkText(QString::fromUtf8(reinterpret_cast<const char*>(rest), qsizetype(restSize)), separator);
        break;
    case 1: {
        if (restSize < sizeof(double)) {
            return 0;
        }
        double value = 0;
        std::memcpy(&value, rest, sizeof value);
        checkValueRoundTrip(value, separator);
        break;
    }
    case 3: {
        double point[2] = {};
        if (restSize < sizeof point) {
            return 0;
        }
        std::memcpy(point, rest, sizeof point);
        checkTokyoRoundTrip(point[0], point[1], separator);
        break;
    }
    default: {
        if (restSize < sizeof(std::uint64_t) + sizeof(std::int16_t)) {
            return 0;
        }
        std::uint64_t mantissa = 0;
        std::int16_t exponent = 0;
        std::memcpy(&mantissa, rest, sizeof mantissa);
        std::memcpy(&exponent, rest + sizeof mantissa, sizeof exponent);
        const long double value = std::ldexp(static_cast<long double>(mantissa), exponent % 16500);
        checkValueRoundTrip((mode & 0x80) != 0 ? -value : value, separator);
        break;
    }
    }
    return 0;
}
