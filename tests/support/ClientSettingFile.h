#pragma once

#include <QByteArray>
#include <QString>

#include "tests/support/PlaceFields.h"

// A Setting.xml of the client as the tests write it: the declaration, then the root with the six
// place elements in the client's order (lon, lat, areaCode, amp, pref, city), each on a line of
// its own after the indent, CR LF line ends. The elements not named stay empty:
// TClientSettingFile().Lon("139.7").Lat("35.7").Amp("1.1").Utf8().
class TClientSettingFile
{
public:
    TClientSettingFile& Lon(const QString& value) { return set(FLon, value); }
    TClientSettingFile& Lat(const QString& value) { return set(FLat, value); }
    TClientSettingFile& AreaCode(const QString& value) { return set(FAreaCode, value); }
    TClientSettingFile& Amp(const QString& value) { return set(FAmp, value); }
    TClientSettingFile& Pref(const QString& value) { return set(FPref, value); }
    TClientSettingFile& City(const QString& value) { return set(FCity, value); }
    // The six elements from the place's fields.
    TClientSettingFile& Place(const TPlaceFieldsRec& place);
    // The whole first line ("<?xml version=\"1.0\" encoding=\"utf-8\"?>" unless given).
    TClientSettingFile& Declaration(const QString& value) { return set(FDeclaration, value); }
    // What stands before each element (two spaces unless given).
    TClientSettingFile& Indent(const QString& value) { return set(FIndent, value); }
    // The root element's name ("setting" unless given).
    TClientSettingFile& Root(const QString& value) { return set(FRoot, value); }
    // Lines (each ended by CR LF) between the root's start tag and the six elements.
    TClientSettingFile& Prologue(const QString& value) { return set(FPrologue, value); }

    QString Text() const;
    QByteArray Utf8() const { return Text().toUtf8(); }

private:
    TClientSettingFile& set(QString& field, const QString& value)
    {
        field = value;
        return *this;
    }

    QString FLon;
    QString FLat;
    QString FAreaCode;
    QString FAmp;
    QString FPref;
    QString FCity;
    QString FDeclaration = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>");
    QString FIndent = QStringLiteral("  ");
    QString FRoot = QStringLiteral("setting");
    QString FPrologue;
};

// The client's file before an update: a place in Osaka, a declaration without an encoding, tab
// indents, as a client may write it.
TClientSettingFile ClientSettingBefore();

// A small Setting.xml of the client holding the place.
QByteArray ClientSettingFile(const QString& lon, const QString& lat, const QString& areaCode = QStringLiteral("351"));
