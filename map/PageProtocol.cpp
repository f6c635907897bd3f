#include "map/PageProtocol.h"

#include "common/TextRules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {
const QString positionTag = QStringLiteral("p:");
const QString addressTag = QStringLiteral("a:");
} // namespace

TPageReportRec ParsePageReport(const QString& caption)
{
    TPageReportRec report;
    if (caption.size() <= positionTag.size()) {
        return report;
    }
    const QString body = caption.mid(positionTag.size());
    if (caption.startsWith(positionTag)) {
        report.Kind = TPageReportKind::rkPosition;
        const qsizetype comma = body.indexOf(u',');
        report.Longitude = comma < 0 ? QString() : body.left(comma);
        report.Latitude = comma < 0 ? body : body.mid(comma + 1);
        return report;
    }
    if (!caption.startsWith(addressTag)) {
        return report;
    }
    report.Kind = TPageReportKind::rkAddress;
    // The point ends at the first space; numbers written by the page hold none.
    const qsizetype space = body.indexOf(u' ');
    const QString point = space < 0 ? QString() : body.left(space);
    const qsizetype comma = point.indexOf(u',');
    if (comma <= 0 || comma == point.size() - 1) {
        report.Address = body; // names no point: the host cannot tell which point it answers
        return report;
    }
    report.Longitude = point.left(comma);
    report.Latitude = point.mid(comma + 1);
    report.Address = body.mid(space + 1);
    return report;
}

QString AddressReport(const QString& longitude, const QString& latitude, const QString& address)
{
    return addressTag + longitude + u',' + latitude + u' ' + address;
}

namespace {
// A postal code written "〒100-0005" is the mark and eight characters.
constexpr qsizetype postalCodeLength = 9;

// The map service writes Japanese addresses after the country name, once with a comma and
// today with the ideographic comma ("日本、〒100-0005 東京都…").
const QString countryPrefixes[] = {QStringLiteral("日本,"), QStringLiteral("日本、")};
} // namespace

namespace {
const QString addressFailurePrefix = QStringLiteral("住所取得の失敗  理由: ");
} // namespace

bool IsAddressFailureAlert(const QString& alert)
{
    return alert.startsWith(addressFailurePrefix);
}

bool IsUnreachableAddressAlert(const QString& alert)
{
    return IsAddressFailureAlert(alert)
           && alert.mid(addressFailurePrefix.size()).section(u'\n', 0, 0) == QLatin1String("ERROR");
}

QString CleanMapAddress(const QString& address)
{
    QString cleaned = address;
    for (const QString& prefix : countryPrefixes) {
        if (cleaned.startsWith(prefix)) {
            cleaned.remove(0, prefix.size());
            break;
        }
    }
    cleaned = TrimText(cleaned);
    if (cleaned.startsWith(u'〒')) {
        cleaned = cleaned.mid(postalCodeLength);
    }
    return TrimText(cleaned);
}

std::optional<QString> GotoHereScript(const QString& longitude, const QString& latitude)
{
    // The page's position report writes numbers with JavaScript's number-to-text rule; only such
    // texts go into the script, so nothing else can run in the page.
    static const QRegularExpression number(QStringLiteral(R"(\A-?[0-9]+(\.[0-9]+)?([eE][+-]?[0-9]+)?\z)"));
    if (longitude.isEmpty() || latitude.isEmpty() || !number.match(longitude).hasMatch()
        || !number.match(latitude).hasMatch()) {
        return std::nullopt;
    }
    return QStringLiteral("gotoHere(") + latitude + u',' + longitude + u')';
}

QString CodeAddressScript(const QString& address)
{
    return QStringLiteral("codeAddress(%1)").arg(ToScriptStringLiteral(address));
}

QString CodeLatLngScript(const std::optional<QString>& moveFirst)
{
    return moveFirst.value_or(QString()) + QStringLiteral(";codeLatLng()");
}

QString MarkersJson(const QList<TMapMarkerRec>& markers)
{
    QJsonArray array;
    for (const TMapMarkerRec& marker : markers) {
        array.append(QJsonObject{{QStringLiteral("lat"), marker.Latitude},
                                 {QStringLiteral("lng"), marker.Longitude},
                                 {QStringLiteral("title"), marker.Title}});
    }
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

QString ShowClientPlacesScript(const QList<TMapMarkerRec>& markers)
{
    return QStringLiteral("showClientPlaces(%1)").arg(ToScriptJson(MarkersJson(markers)));
}
