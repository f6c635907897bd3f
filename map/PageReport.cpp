/*
 * Turns a tagged caption into a report record and builds the address form of that text.
 * Coordinates stay text throughout: nothing here converts or range-checks them.
 */
#include "map/PageReport.h"

namespace {
const QString positionTag = QStringLiteral("p:");
const QString addressTag = QStringLiteral("a:");
} // namespace

TPageReportRec ParsePageReport(const QString& caption)
{
    TPageReportRec report;
    // A bare tag such as "p:" carries nothing and stays rkNone.
    if (caption.size() <= positionTag.size()) {
        return report;
    }
    // Cut before the tag is known, which works because both tags have the same length.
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
    // Catches a missing space or comma and an empty half: "a:,35.6 X" keeps ",35.6 X" as its
    // address.
    if (comma <= 0 || comma == point.size() - 1) {
        report.Address = body; // names no point: the host cannot tell which point it answers
        return report;
    }
    report.Longitude = point.left(comma);
    report.Latitude = point.mid(comma + 1);
    // Later spaces belong to the address: "a:139.7,35.6 A B" gives "A B".
    report.Address = body.mid(space + 1);
    return report;
}

QString AddressReport(const QString& longitude, const QString& latitude, const QString& address)
{
    return addressTag + longitude + u',' + latitude + u' ' + address;
}
