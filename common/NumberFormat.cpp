/*
 * Reads and writes decimal numbers in two steps each. Reading first checks the text and rewrites
 * it as plain ASCII, then hands that to std::from_chars, so the conversion sees only a form it
 * takes. Writing gets rounded digits and an exponent from std::to_chars and lays them out itself.
 * Bad text raises an error in TextToFloat and StrToFloat and gives none in the Normalize
 * functions. The separator is a parameter or is asked from the system at each call.
 */
#include "common/NumberFormat.h"

#include "common/PelmorError.h"
#include "common/TextRules.h"

#include <QLocale>

#include <array>
#include <charconv>
#include <cmath>

QChar UserDecimalSeparator()
{
    const QString point = QLocale::system().decimalPoint();
    return point.isEmpty() ? QLatin1Char('.') : point.at(0);
}

namespace {
[[noreturn]] void raiseNotANumber(const QString& text)
{
    throw EPelmorError(QStringLiteral("'%1' は浮動小数点数ではありません").arg(text));
}

// ASCII digits only, since toPlainNumber casts them to char; QChar::isDigit would also take the
// digits of other scripts.
bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Brings a number text into the plain ASCII form "[-]digits[.digits][e[-]digits]" or fails.
std::string toPlainNumber(const QString& body, QChar separator)
{
    std::string out;
    qsizetype i = 0;
    const qsizetype n = body.size();
    // A leading plus is accepted but not copied, because std::from_chars refuses one.
    if (i < n && (body.at(i) == QLatin1Char('+') || body.at(i) == QLatin1Char('-'))) {
        if (body.at(i) == QLatin1Char('-')) {
            out += '-';
        }
        ++i;
    }
    int mantissaDigits = 0;
    while (i < n && isDigit(body.at(i))) {
        out += static_cast<char>(body.at(i++).unicode());
        ++mantissaDigits;
    }
    if (i < n && body.at(i) == separator) {
        out += '.';
        ++i;
        while (i < n && isDigit(body.at(i))) {
            out += static_cast<char>(body.at(i++).unicode());
            ++mantissaDigits;
        }
    }
    // One digit on either side of the separator is enough: "5." and ".5" go on, "." and "-" fail.
    if (mantissaDigits == 0) {
        return {};
    }
    if (i < n && (body.at(i) == QLatin1Char('e') || body.at(i) == QLatin1Char('E'))) {
        out += 'e';
        ++i;
        if (i < n && (body.at(i) == QLatin1Char('+') || body.at(i) == QLatin1Char('-'))) {
            out += static_cast<char>(body.at(i++).unicode());
        }
        int exponentDigits = 0;
        while (i < n && isDigit(body.at(i))) {
            out += static_cast<char>(body.at(i++).unicode());
            ++exponentDigits;
        }
        if (exponentDigits == 0) {
            return {};
        }
    }
    // Anything left unread, as the x in "1.5x", fails the whole text; the empty string marks
    // failure for the callers.
    return i == n ? out : std::string();
}
} // namespace

long double TextToFloat(const QString& text, QChar decimalSeparator)
{
    const std::string plain = toPlainNumber(TrimText(text), decimalSeparator);
    if (plain.empty()) {
        raiseNotANumber(text);
    }
    long double value = 0;
    const auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    // A well-formed text can still fail here: "1e99999" is out of range.
    if (ec != std::errc() || end != plain.data() + plain.size() || !std::isfinite(value)) {
        raiseNotANumber(text);
    }
    return value;
}

long double StrToFloat(const QString& text)
{
    return TextToFloat(text, UserDecimalSeparator());
}

QString FloatToText(long double value, QChar decimalSeparator)
{
    if (!std::isfinite(value)) {
        return value != value ? QStringLiteral("NAN") : (value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF"));
    }
    // Also catches negative zero, which would otherwise be written as "-0".
    if (value == 0) {
        return QStringLiteral("0");
    }
    // Scientific form with 15 significant digits gives the rounded digits and the exponent.
    std::array<char, 64> buf{};
    // 14 digits after the point and one before it make the 15; 1234.5 gives
    // "1.23450000000000e+03".
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::scientific, 14);
    const std::string sci(buf.data(), res.ptr);
    const bool negative = sci.front() == '-';
    const std::size_t ePos = sci.find('e');
    std::string digits;
    for (std::size_t i = negative ? 1 : 0; i < ePos; ++i) {
        if (sci[i] != '.') {
            digits += sci[i];
        }
    }
    const int exponent = std::stoi(sci.substr(ePos + 1));
    while (digits.size() > 1 && digits.back() == '0') {
        digits.pop_back();
    }

    QString out;
    if (negative) {
        out += QLatin1Char('-');
    }
    const auto appendDigits = [&out](const std::string& s) {
        out += QLatin1String(s.data(), qsizetype(s.size()));
    };
    // 0.00001 has exponent -5 and stays fixed; 1e15 has exponent 15 and becomes "1E15".
    if (exponent < -5 || exponent >= 15) {
        appendDigits(digits.substr(0, 1));
        if (digits.size() > 1) {
            out += decimalSeparator;
            appendDigits(digits.substr(1));
        }
        out += QStringLiteral("E%1").arg(exponent);
        return out;
    }
    // 0.00123 has digits "123" and exponent -3, so two zeros go between the separator and the
    // digits.
    if (exponent < 0) {
        out += QLatin1Char('0');
        out += decimalSeparator;
        appendDigits(std::string(std::size_t(-exponent - 1), '0'));
        appendDigits(digits);
        return out;
    }
    // The number of digits before the separator: 1200 has digits "12" and intLen 4, so two zeros
    // are added; 12.5 has "125" and intLen 2, so it splits after "12".
    const auto intLen = std::size_t(exponent + 1);
    if (digits.size() <= intLen) {
        appendDigits(digits);
        appendDigits(std::string(intLen - digits.size(), '0'));
    } else {
        appendDigits(digits.substr(0, intLen));
        out += decimalSeparator;
        appendDigits(digits.substr(intLen));
    }
    return out;
}

QString FloatToStr(long double value)
{
    return FloatToText(value, UserDecimalSeparator());
}

namespace {
// "[-]digits[.digits][e..]" as toPlainNumber writes it, with a zero before a bare fraction and
// without a bare trailing point.
QString tidyPlainNumber(std::string plain)
{
    const std::size_t body = plain.starts_with('-') ? 1 : 0;
    if (plain.size() > body && plain[body] == '.') {
        plain.insert(body, 1, '0');
    }
    if (plain.ends_with('.')) {
        plain.pop_back();
    }
    return QString::fromLatin1(plain.data(), qsizetype(plain.size()));
}
} // namespace

std::optional<TDecimalRec> NormalizeDecimal(const QString& text)
{
    QString ascii = ToAsciiNumberText(TrimBlanks(text));
    const QChar separator = UserDecimalSeparator();
    // With a comma as separator "1,5" and "1.5" read alike, while "1.234,5" ends up with two
    // points and fails.
    if (separator != QLatin1Char('.')) {
        ascii.replace(separator, QLatin1Char('.'));
    }
    const std::string plain = toPlainNumber(ascii, QLatin1Char('.'));
    if (plain.empty()) {
        return std::nullopt;
    }
    long double value = 0;
    const auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    if (ec != std::errc() || end != plain.data() + plain.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    // A text without an exponent keeps its digits even beyond 15, while "1.50e2" is written anew
    // from the value as "150".
    const bool hasExponent = plain.find('e') != std::string::npos;
    return TDecimalRec{hasExponent ? FloatToText(value) : tidyPlainNumber(plain), value};
}

std::optional<TDecimalRec> NormalizePlainDecimal(const QString& text)
{
    const std::optional<TDecimalRec> number = NormalizeDecimal(text);
    const QString ascii = ToAsciiNumberText(text);
    // The input is searched, not the result: "1e2" comes back from NormalizeDecimal as "100", with
    // no trace of its exponent.
    if (!number || ascii.contains(QLatin1Char('e')) || ascii.contains(QLatin1Char('E'))) {
        return std::nullopt;
    }
    return number;
}
