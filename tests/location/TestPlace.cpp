/*
 * Checks how TPlace keeps coordinate texts together with the details found for them, and which
 * details it calls stale once the two no longer belong together. A place is filled through
 * SetWhole, MoveTo, Edit, SetDetails and SetArea, then read back through Text, Point, StaleDetails
 * or Snapshot. The order of those calls is what many tests are about: a reported point empties the
 * details, while typed coordinates leave them in place and mark them. The tests build their own
 * TPlace, so nothing carries over from one to the next.
 */
#include "common/PelmorError.h"
#include "location/Place.h"
#include "location/PlaceCheck.h"

#include <QSignalSpy>
#include <QTest>

namespace {
// The values follow the member order of the record: address, prefecture, city, area name, area
// code, amplification. Code 350 and amplification 1.23 turn up again in expected values, so a
// change here reaches those checks. The record is built anew on each call, so a test may alter its
// copy.
TPlaceDetailsRec tokyoDetails()
{
    return {QStringLiteral("東京都千代田区千代田1-1"),
            QStringLiteral("東京都"),
            QStringLiteral("千代田区"),
            QStringLiteral("東京都２３区"),
            QStringLiteral("350"),
            QStringLiteral("1.23")};
}

// Keeps the order in which StaleDetails() lists the fields, so comparing the result checks that
// order as well as the members.
QList<TPlaceField> staleFields(const TPlace& place)
{
    QList<TPlaceField> fields;
    for (const TStaleDetailRec& stale : place.StaleDetails()) {
        fields.append(stale.Field);
    }
    return fields;
}

// Everything but the two coordinates, in the order StaleDetails() is expected to use when all of
// them are stale. Reordering this list breaks that comparison.
const QList<TPlaceField> allDetails = {TPlaceField::pfAddress,
                                       TPlaceField::pfPref,
                                       TPlaceField::pfCity,
                                       TPlaceField::pfAreaName,
                                       TPlaceField::pfAreaCode,
                                       TPlaceField::pfAmplification};
} // namespace

class TestPlace : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void snapshot_normalisesWhatIsWritten_data();
    void snapshot_normalisesWhatIsWritten();
    void snapshot_refusesCoordinates_data();
    void snapshot_refusesCoordinates();
    void report_ofTheSamePointKeepsTheDetails();
    void report_ofAnotherPointEmptiesTheDetails();
    void typedCoordinates_leaveTheDetailsWithTheirPoint();
    void area_belongsWhereTheAddressBelongs();
    void areaOfAnAddress_standsOnlyBesideCoordinatesTypedForIt_data();
    void areaOfAnAddress_standsOnlyBesideCoordinatesTypedForIt();
    void address_isKeptClean();
    void textChanged_onceForEachChange();
};

// The first two columns are what is put into the place, the last two what Snapshot() must give for
// them.
void TestPlace::snapshot_normalisesWhatIsWritten_data()
{
    QTest::addColumn<QString>("longitude");
    QTest::addColumn<QString>("amplification");
    QTest::addColumn<QString>("writtenLongitude");
    QTest::addColumn<QString>("writtenAmplification");
    QTest::newRow("as the page writes it") << "139.7671"
                                           << "1.23"
                                           << "139.7671"
                                           << "1.23";
    QTest::newRow("a pasted tab") << "139.7671\t"
                                  << "1.23\t"
                                  << "139.7671"
                                  << "1.23";
    QTest::newRow("ideographic spaces") << QStringLiteral("\u3000139.7671\u3000") << QStringLiteral("1.23\u3000")
                                        << "139.7671"
                                        << "1.23";
    // Full-width digits and the full-width stop come out as their ASCII forms.
    QTest::newRow("full-width digits") << QStringLiteral("１３９．７６７１") << QStringLiteral("１．２３") << "139.7671"
                                       << "1.23";
    // The number is written anew and not copied: the plus sign goes, and ".5" gains its leading
    // zero.
    QTest::newRow("a sign and a bare fraction") << "+139.5"
                                                << ".5"
                                                << "139.5"
                                                << "0.5";
    QTest::newRow("a line end around the service's answer") << "139.7671"
                                                            << "1.23\r\n"
                                                            << "139.7671"
                                                            << "1.23";
    // 1.397671e2 is 1.397671 times 100, so the text written is 139.7671.
    QTest::newRow("an exponent is written out") << "1.397671e2"
                                                << "1.23"
                                                << "139.7671"
                                                << "1.23";
    // Unlike a coordinate, an amplification that cannot be read as a number does not make
    // Snapshot() fail. Its text is only trimmed, so that a later note can quote it.
    QTest::newRow("an amplification that is no number is kept trimmed for the question")
        << "139.7671" << QStringLiteral(" 高い ") << "139.7671" << QStringLiteral("高い");
}

void TestPlace::snapshot_normalisesWhatIsWritten()
{
    QFETCH(QString, longitude);
    QFETCH(QString, amplification);
    QFETCH(QString, writtenLongitude);
    QFETCH(QString, writtenAmplification);
    TPlaceDetailsRec details = tokyoDetails();
    details.Amplification = amplification;
    // A tab in front and an ideographic space behind show that a plain text detail is trimmed too,
    // not only the numbers.
    details.Pref = QStringLiteral("\t東京都\u3000");
    TPlace place;
    place.SetWhole(longitude, QStringLiteral("35.6812"), details);
    const TPlaceRec written = place.Snapshot();
    QCOMPARE(written.LongitudeText, writtenLongitude);
    QCOMPARE(written.LatitudeText, QStringLiteral("35.6812"));
    QCOMPARE(written.Details.Amplification, writtenAmplification);
    QCOMPARE(written.Details.Pref, QStringLiteral("東京都"));
    // The cast gives both sides the type double, which QCOMPARE needs. It compares doubles with a
    // small relative tolerance, so a difference in the last bits does not matter.
    QCOMPARE(double(written.Point.Longitude), writtenLongitude.toDouble());
    // Coordinates and details set in one call belong together, whatever blanks or digit forms the
    // texts came in.
    QVERIFY(written.StaleDetails.isEmpty());
}

// One coordinate is wrong in each row, and the message must begin with its name: 経度 for the
// longitude, 緯度 for the latitude. Blanks alone count as empty, and 500 is a proper number that
// fails only on its range.
void TestPlace::snapshot_refusesCoordinates_data()
{
    QTest::addColumn<QString>("longitude");
    QTest::addColumn<QString>("latitude");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty") << ""
                           << "35.7" << QStringLiteral("経度: 値が入力されていません。");
    QTest::newRow("blanks only") << "139.7" << QStringLiteral("\t\u3000")
                                 << QStringLiteral("緯度: 値が入力されていません。");
    QTest::newRow("not a number") << "abc"
                                  << "35.7" << QStringLiteral("経度: 'abc' は浮動小数点数ではありません");
    QTest::newRow("a comma under a '.' locale")
        << "139.7"
        << "35,7" << QStringLiteral("緯度: '35,7' は浮動小数点数ではありません");
    QTest::newRow("text after the number") << "139.7 E"
                                           << "35.7" << QStringLiteral("経度: '139.7 E' は浮動小数点数ではありません");
    QTest::newRow("not of the earth") << "500"
                                      << "35.7" << QStringLiteral("経度: -180 から 180 までの値を入力してください。");
}

void TestPlace::snapshot_refusesCoordinates()
{
    QFETCH(QString, longitude);
    QFETCH(QString, latitude);
    QFETCH(QString, message);
    TPlace place;
    place.SetWhole(longitude, latitude, tokyoDetails());
    // SetWhole takes the bad text without raising anything. The place simply has no point, and the
    // error comes only when a snapshot is asked for.
    QVERIFY(!place.Point());
    QString raised;
    try {
        place.Snapshot();
    } catch (const EPelmorError& e) {
        raised = e.Message();
    }
    // If nothing is raised the text stays empty, and the comparison fails because every row
    // expects a message.
    QCOMPARE(raised, message);
}

// MoveTo returns false when the reported point is the one already held. The comparison goes by
// value: 35.60000000000000142 and 35.6 round to the same double, so a longer spelling is no move.
void TestPlace::report_ofTheSamePointKeepsTheDetails()
{
    TPlace place;
    place.SetWhole(QStringLiteral("139.70"), QStringLiteral("35.6"), tokyoDetails());
    // The page writes the same point its own way.
    QVERIFY(!place.MoveTo(QStringLiteral("139.7"), QStringLiteral("35.60000000000000142")));
    // The text typed first survives with its trailing zero. Taking over the page's "139.7" would
    // be a change of text without a change of place.
    QCOMPARE(place.Text(TPlaceField::pfLongitude), QStringLiteral("139.70"));
    QCOMPARE(place.Text(TPlaceField::pfAreaCode), QStringLiteral("350"));
}

// MoveTo returns true for a new point and empties the six details, because they were found for the
// old one.
void TestPlace::report_ofAnotherPointEmptiesTheDetails()
{
    TPlace place;
    place.SetWhole(QStringLiteral("139.7"), QStringLiteral("35.6"), tokyoDetails());
    QVERIFY(place.MoveTo(QStringLiteral("135.5"), QStringLiteral("34.69")));
    for (const TPlaceField field : allDetails) {
        QVERIFY2(place.Text(field).isEmpty(), qPrintable(PlaceFieldName(field)));
    }
    // A report without a comma is no point: the fields take it and hold no details.
    place.Edit(TPlaceField::pfAreaCode, QStringLiteral("350"));
    // The area code typed just before gives this move something to empty; without it the last
    // check would pass on a field that was empty already. An empty longitude makes no point, yet
    // the report still counts as a move.
    QVERIFY(place.MoveTo(QString(), QStringLiteral("135.5")));
    QVERIFY(!place.Point());
    QCOMPARE(place.Text(TPlaceField::pfAreaCode), QString());
}

// Typing differs from a map report: Edit leaves the details in their fields, and StaleDetails()
// names them together with the point they were found for.
void TestPlace::typedCoordinates_leaveTheDetailsWithTheirPoint()
{
    TPlace place;
    place.SetWhole(QStringLiteral("139.7"), QStringLiteral("35.6"), tokyoDetails());
    place.Edit(TPlaceField::pfLongitude, QStringLiteral("135.5"));
    place.Edit(TPlaceField::pfLatitude, QStringLiteral("34.69"));
    QCOMPARE(staleFields(place), allDetails);
    // FoundFor is the point the details came with, not the one now shown, so the user can be told
    // where they belong.
    QVERIFY(IsSamePoint(place.StaleDetails().first().FoundFor, TPlacePoint{139.7L, 35.6L}));

    // A detail typed now belongs to the point shown; typing the old coordinates back makes the
    // others whole again and that one stale.
    place.Edit(TPlaceField::pfAmplification, QStringLiteral("2.0"));
    QVERIFY(!staleFields(place).contains(TPlaceField::pfAmplification));
    place.Edit(TPlaceField::pfLongitude, QStringLiteral("139.7"));
    place.Edit(TPlaceField::pfLatitude, QStringLiteral("35.6"));
    // Staleness follows from comparing each detail's own point with the one shown; it is not a
    // mark that sticks. Back at 139.7, 35.6 the five Tokyo details match again, while the
    // amplification typed at 135.5, 34.69 does not.
    QCOMPARE(staleFields(place), QList<TPlaceField>{TPlaceField::pfAmplification});

    // Emptied details are never stale.
    place.ClearDetails();
    QVERIFY(place.StaleDetails().isEmpty());
}

void TestPlace::area_belongsWhereTheAddressBelongs()
{
    // The address typed before the coordinates: it is no more the new point's than before; the
    // area worked out from it stands beside the coordinates typed for it.
    TPlace place;
    // No coordinates are there yet, so the address is tied to no point. Typing the coordinates
    // afterwards does not tie it to them.
    place.Edit(TPlaceField::pfAddress, QStringLiteral("大阪府大阪市北区"));
    place.Edit(TPlaceField::pfLongitude, QStringLiteral("135.5"));
    place.Edit(TPlaceField::pfLatitude, QStringLiteral("34.69"));
    TPlaceDetailsRec area;
    area.Address = QStringLiteral("大阪府大阪市北区");
    area.Pref = QStringLiteral("大阪府");
    area.City = QStringLiteral("大阪市");
    area.AreaName = QStringLiteral("大阪府北部");
    area.AreaCode = QStringLiteral("520");
    place.SetArea(area);
    // The area record repeats the address, but SetArea must not make it belong to the point. Only
    // the address is stale, and the four area values beside it are not.
    QCOMPARE(staleFields(place), QList<TPlaceField>{TPlaceField::pfAddress});

    // Typed again at the point, the address belongs to it.
    place.Edit(TPlaceField::pfAddress, QStringLiteral("大阪府大阪市北区梅田"));
    // Editing the address ties it to the point shown. The area values stay unmarked although they
    // were worked out from the shorter address.
    QVERIFY(place.StaleDetails().isEmpty());
}

// The area is not stale only while the coordinates shown were typed and differ from a point that
// was looked up. Any other origin of the point, such as a preset or a map report, makes an area
// worked out from an address stale.
void TestPlace::areaOfAnAddress_standsOnlyBesideCoordinatesTypedForIt_data()
{
    // Steps: "whole LON LAT" (a preset or the client's place, with Tokyo's details), "move LON LAT"
    // (a map report), "type LON LAT" (coordinates typed), "area" (Sendai's address searched
    // without the map), "details" (details found for the point shown).
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("areaStale");
    QTest::newRow("beside the client's place") << QStringList{"whole 139.7 35.6", "area"} << true;
    QTest::newRow("beside a point the map reported") << QStringList{"move 140.8 38.2", "area"} << true;
    QTest::newRow("beside looked-up details") << QStringList{"move 140.8 38.2", "details", "area"} << true;
    QTest::newRow("coordinates typed before the search")
        << QStringList{"whole 139.7 35.6", "type 140.8 38.2", "area"} << false;
    // The search may come first: typing coordinates after it clears the mark just as typing them
    // before does.
    QTest::newRow("coordinates typed after the search")
        << QStringList{"whole 139.7 35.6", "area", "type 140.8 38.2"} << false;
    // Typing 139.7 35.6 again returns to the point the preset brought, so the coordinates no
    // longer count as typed for the address.
    QTest::newRow("typed back to the looked-up point")
        << QStringList{"whole 139.7 35.6", "type 140.8 38.2", "type 139.7 35.6", "area"} << true;
    // The tab stays inside the first word, since steps are split at blanks only. The text differs
    // but the number does not, so this does not count as typing another point.
    QTest::newRow("the same point pasted with blanks")
        << QStringList{"whole 139.7 35.6", "type 139.7\t 35.6", "area"} << true;
    QTest::newRow("typed, then the map moved") << QStringList{"type 140.8 38.2", "move 135.5 34.7", "area"} << true;
    QTest::newRow("searched, then the map moved")
        << QStringList{"type 140.8 38.2", "area", "move 135.5 34.7"} << false; // the area is emptied with the details
}

void TestPlace::areaOfAnAddress_standsOnlyBesideCoordinatesTypedForIt()
{
    QFETCH(QStringList, steps);
    QFETCH(bool, areaStale);
    const QString sendai = QStringLiteral("宮城県仙台市青葉区国分町3丁目");
    TPlace place;
    for (const QString& step : steps) {
        const QStringList words = step.split(u' ');
        if (words[0] == QLatin1String("whole")) {
            place.SetWhole(words[1], words[2], tokyoDetails());
        } else if (words[0] == QLatin1String("move")) {
            place.MoveTo(words[1], words[2]);
        } else if (words[0] == QLatin1String("type")) {
            place.Edit(TPlaceField::pfLongitude, words[1]);
            place.Edit(TPlaceField::pfLatitude, words[2]);
        } else if (words[0] == QLatin1String("details")) {
            // The second argument says which point the details were found for. Passing the current
            // one makes them belong to the point shown.
            place.SetDetails(tokyoDetails(), place.Point());
        } else {
            // Any word not matched above ends up here, so a new kind of step needs its own branch.
            // The amplification is left empty and is therefore not among the values counted below.
            place.SetArea({sendai,
                           QStringLiteral("宮城県"),
                           QStringLiteral("仙台市"),
                           QStringLiteral("宮城県中部"),
                           QStringLiteral("222"),
                           QString()});
        }
    }
    QList<TStaleDetailRec> ofTheAddress;
    for (const TStaleDetailRec& stale : place.StaleDetails()) {
        // Details left over from another point can be stale at the same time. Those name no
        // address, and are passed over so that only values worked out from the address are
        // counted.
        if (!stale.FoundForAddress.isEmpty()) {
            QCOMPARE(stale.FoundForAddress, sendai);
            // The two origins exclude each other here: a value worked out from an address carries
            // no point.
            QVERIFY(!stale.FoundFor);
            ofTheAddress.append(stale);
        }
    }
    // Four stands for prefecture, city, area name and area code. The address itself is not
    // counted.
    QCOMPARE(ofTheAddress.size(), areaStale ? 4 : 0);
    if (areaStale) {
        // The question names the address and the point shown.
        const QString note = StaleDetailsNote(ofTheAddress, place.Point());
        // The two-argument arg() fills both markers in one pass, so nothing inside the address can
        // be taken for %2. Only the beginning of the note is fixed by this check.
        QVERIFY2(
            note.startsWith(QStringLiteral("都道府県・市区町村・エリア名・エリアコードは、住所「%1」から求めた値で、"
                                           "今の経度・緯度（%2）の地点で求めた値ではありません。")
                                .arg(sendai, PointText(place.Point()))),
            qPrintable(note));
    }
}

// The minus sign U+2212 becomes the full-width hyphen-minus U+FF0D and the outer blanks go. The
// full-width digits stay as they are, unlike those of a coordinate. Text() already shows the
// cleaned form, so no snapshot is needed for it.
void TestPlace::address_isKeptClean()
{
    TPlace place;
    place.SetWhole(QStringLiteral("139.7"),
                   QStringLiteral("35.6"),
                   {QStringLiteral("  東京都千代田区千代田１\u2212１ "), {}, {}, {}, {}, {}});
    QCOMPARE(place.Text(TPlaceField::pfAddress), QStringLiteral("東京都千代田区千代田１\uFF0D１"));
}

void TestPlace::textChanged_onceForEachChange()
{
    TPlace place;
    QSignalSpy changed(&place, &TPlace::TextChanged);
    place.SetWhole(QStringLiteral("139.7"), QStringLiteral("35.6"), tokyoDetails());
    // The place starts empty and all its fields receive a text, which makes one signal for each
    // field.
    QCOMPARE(changed.count(), PlaceFieldCount);
    changed.clear();
    place.SetWhole(QStringLiteral("139.7"), QStringLiteral("35.6"), tokyoDetails());
    // The blank at the end is trimmed away, which leaves the address as it was. Neither this edit
    // nor the repeated SetWhole may signal, since no text has changed.
    place.Edit(TPlaceField::pfAddress, tokyoDetails().Address + u' ');
    QCOMPARE(changed.count(), 0);
}

QTEST_GUILESS_MAIN(TestPlace)
#include "TestPlace.moc"
