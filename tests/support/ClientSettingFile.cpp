/*
 * Builds the text of a setting file from values collected by chained setters, so a test names just
 * what it cares about. Each setter returns the same object, and nothing is put together until
 * Text() runs, so the order of the calls does not matter and the last value set for a field wins.
 */
#include "tests/support/ClientSettingFile.h"

#include <QStringList>

TClientSettingFile& TClientSettingFile::Place(const TPlaceFieldsRec& place)
{
    return Lon(place.Longitude)
        .Lat(place.Latitude)
        .AreaCode(place.AreaCode)
        .Amp(place.Amplification)
        .Pref(place.Pref)
        .City(place.City);
}

QString TClientSettingFile::Text() const
{
    const QString lineEnd = QStringLiteral("\r\n");
    const QStringList names{QStringLiteral("lon"),
                            QStringLiteral("lat"),
                            QStringLiteral("areaCode"),
                            QStringLiteral("amp"),
                            QStringLiteral("pref"),
                            QStringLiteral("city")};
    // Pairs with the names by position, so both lists must keep the same order and length.
    const QStringList values{FLon, FLat, FAreaCode, FAmp, FPref, FCity};
    // The prologue brings its own line ends, so an empty one leaves no blank line before the first
    // element.
    QString text = FDeclaration + lineEnd + u'<' + FRoot + u'>' + lineEnd + FPrologue;
    for (int i = 0; i < names.size(); ++i) {
        text +=
            FIndent + u'<' + names.at(i) + u'>' + values.at(i) + QStringLiteral("</") + names.at(i) + u'>' + lineEnd;
    }
    return text + QStringLiteral("</") + FRoot + u'>' + lineEnd;
}

TClientSettingFile ClientSettingBefore()
{
    return TClientSettingFile()
        .Lon(QStringLiteral("135.5"))
        .Lat(QStringLiteral("34.6"))
        .AreaCode(QStringLiteral("100"))
        .Amp(QStringLiteral("1.1"))
        .Pref(QStringLiteral("old"))
        .City(QStringLiteral("old"))
        .Declaration(QStringLiteral("<?xml version=\"1.0\"?>"))
        .Indent(QStringLiteral("\t"));
}

QByteArray ClientSettingFile(const QString& lon, const QString& lat, const QString& areaCode)
{
    // Pref and city are not set here, so they come out as empty elements, such as <pref></pref>.
    return TClientSettingFile().Lon(lon).Lat(lat).AreaCode(areaCode).Amp(QStringLiteral("1.1")).Utf8();
}
