// The location-detail handlers of the form that need no map page: report parsing, the address
// box's rules, the linkage switch, offline search, and the bounded wait of "詳細取得".
#include "app/PelmorUnit.h"

#include <QAction>
#include <QCheckBox>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "tests/TestSupport.h"
#include "tests/support/FormFixture.h"
#include "tests/support/TestFiles.h"

namespace {
// The eight detail fields.
const char* const detailBoxes[] = {"AddressBox",
                                   "AreaNameBox",
                                   "AreaCodeBox",
                                   "LongitudeBox",
                                   "LatitudeBox",
                                   "AmplificationBox",
                                   "PrefBox",
                                   "CityBox"};

// Finds a field by its object name at any depth below the form. The result is null for an unknown
// name, and callers use it unchecked, so the names must match those in the form.
QLineEdit* box(QWidget* form, const char* name)
{
    return form->findChild<QLineEdit*>(QLatin1String(name));
}
} // namespace

class TestWorkflow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs init and cleanup around each data row, not just each function, so every row
    // gets a fresh fixture.
    void init();
    void cleanup();
    void captionChanged_data();
    void captionChanged();
    void addressBoxNormalises_data();
    void addressBoxNormalises();
    void typedSpacesAtTheEndsGo();
    void linkageSwitch();
    void searchUnlinkedResolvesOffline();
    void detailsUnlinkedDoesNothing();
    void detailsEnabledOnlyLinked_toolTipSaysWhy();
    void longDetailShownFromItsStart();
    void detailsWithoutPositionWaits_noAreaOfThePreviousAddress();
    void linkOpensHomePage();

private:
    // Holds the fixture of the current row. Tests take the form from Make by reference and never
    // delete it; that reference must not be kept beyond cleanup.
    std::unique_ptr<TFormFixture> FFixture;
};

void TestWorkflow::init()
{
    FFixture = std::make_unique<TFormFixture>(TFormFixture::TBoxes::bxLeftOpen);
}

void TestWorkflow::cleanup()
{
    FFixture.reset();
}

// Each row gives the linkage state, one report and the texts expected afterwards. A report is a
// tag, a colon and its content: "p:" carries longitude and latitude, "a:" carries the point, a
// space and the address found there.
void TestWorkflow::captionChanged_data()
{
    QTest::addColumn<bool>("linked");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("longitude");
    QTest::addColumn<QString>("latitude");
    QTest::addColumn<QString>("address");
    // The fields start at Tokyo with the address "old".
    const QString lon = QStringLiteral("139.7671");
    const QString lat = QStringLiteral("35.6812");
    const QString old = QStringLiteral("old");
    QTest::newRow("position fills both and empties the address")
        << true << QStringLiteral("p:139.6917,35.6894") << QStringLiteral("139.6917") << QStringLiteral("35.6894")
        << QString();
    // With no comma there is no longitude part: the longitude becomes empty and "139.6917" lands
    // in the latitude.
    QTest::newRow("position without a comma: all into the latitude")
        << true << QStringLiteral("p:139.6917") << QString() << QStringLiteral("139.6917") << QString();
    // Only the first comma splits: "1,2,3" gives "1" and "2,3".
    QTest::newRow("further commas stay in the latitude")
        << true << QStringLiteral("p:1,2,3") << QStringLiteral("1") << QStringLiteral("2,3") << QString();
    // Compare the first row: a changed position empties the address, an unchanged one must not, or
    // a repeated report would wipe a valid address.
    QTest::newRow("the same position keeps the address")
        << true << QStringLiteral("p:139.7671,35.6812") << lon << lat << old;
    QTest::newRow("two characters are ignored") << true << QStringLiteral("p:") << lon << lat << old;
    QTest::newRow("unlinked ignores reports") << false << QStringLiteral("p:1,2") << lon << lat << old;
    // Country name, comma, postal mark and code all go, and the address starts at the prefecture.
    // The minus sign U+2212 also turns into U+FF0D, the same rule that addressBoxNormalises checks
    // on the box itself.
    QTest::newRow("address after the country name with a comma")
        << true << QStringLiteral("a:139.7671,35.6812 日本, 〒100-0005 東京都千代田区丸の内1\u22121") << lon << lat
        << QStringLiteral("東京都千代田区丸の内1\uFF0D1");
    QTest::newRow("address after the country name with the ideographic comma")
        << true << QStringLiteral("a:139.7671,35.6812 日本、〒100-0001 東京都千代田区千代田１−１") << lon << lat
        << QStringLiteral("東京都千代田区千代田１－１");
    // A full postal mark and code, such as "〒100-0001", is nine characters; "〒100-00" is seven, so
    // the cut reaches past the end and must yield an empty text.
    QTest::newRow("postal mark with fewer than nine characters leaves nothing")
        << true << QStringLiteral("a:139.7671,35.6812 〒100-00") << lon << lat << QString();
    QTest::newRow("ideographic space is not trimmed")
        << true << QStringLiteral("a:139.7671,35.6812 \u3000東京都") << lon << lat << QStringLiteral("\u3000東京都");
    // The texts differ but both read as the same number, 139.7671, so the points have to be
    // compared as numbers and not as strings. The fields keep their own shorter text.
    QTest::newRow("the fields' point as the page writes it")
        << true << QStringLiteral("a:139.76710000000000003,35.6812 東京都") << lon << lat << QStringLiteral("東京都");
    // Late answers: the address of a point the fields have left would stand beside other
    // coordinates.
    QTest::newRow("address of another point is dropped")
        << true << QStringLiteral("a:135.4959,34.7025 大阪府大阪市北区梅田") << lon << lat << old;
    // Without coordinates the address cannot be matched to the point in the fields, so it is
    // treated like one for another point.
    QTest::newRow("address naming no point is dropped")
        << true << QStringLiteral("a:東京都千代田区") << lon << lat << old;
    QTest::newRow("address unlinked is ignored")
        << false << QStringLiteral("a:139.7671,35.6812 東京都") << lon << lat << old;
    QTest::newRow("any other tag is ignored")
        << true << QStringLiteral("x:139.7671,35.6812 東京都") << lon << lat << old;
}

void TestWorkflow::captionChanged()
{
    QFETCH(bool, linked);
    QFETCH(QString, message);
    QFETCH(QString, longitude);
    QFETCH(QString, latitude);
    QFETCH(QString, address);
    TPelmorForm& form = FFixture->Make();
    form.findChild<QCheckBox*>(QStringLiteral("CheckBox1"))->setChecked(linked);
    box(&form, "LongitudeBox")->setText(QStringLiteral("139.7671"));
    box(&form, "LatitudeBox")->setText(QStringLiteral("35.6812"));
    box(&form, "AddressBox")->setText(QStringLiteral("old"));
    // The report is handed straight to the handler, so no map page is needed. The fields are
    // filled first because the handler compares the report with what they show.
    form.CaptionChanged(message);
    QCOMPARE(box(&form, "LongitudeBox")->text(), longitude);
    QCOMPARE(box(&form, "LatitudeBox")->text(), latitude);
    QCOMPARE(box(&form, "AddressBox")->text(), address);
}

void TestWorkflow::addressBoxNormalises_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("trimmed") << QStringLiteral("  東京都\t") << QStringLiteral("東京都");
    QTest::newRow("minus sign becomes full-width hyphen-minus")
        << QStringLiteral("1\u22122\u22123") << QStringLiteral("1\uFF0D2\uFF0D3");
    QTest::newRow("clean text untouched") << QStringLiteral("東京都 千代田区") << QStringLiteral("東京都 千代田区");
}

void TestWorkflow::addressBoxNormalises()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    TPelmorForm& form = FFixture->Make();
    QLineEdit* address = box(&form, "AddressBox");
    // Counts the rounds of correction. Setting "  東京都\t" is one change and the trimmed text
    // written back is the second; a third would mean that the corrected text is being corrected
    // again.
    int changes = 0;
    connect(address, &QLineEdit::textChanged, this, [&changes] {
        ++changes;
    });
    address->setText(text);
    QCOMPARE(address->text(), expected);
    QVERIFY2(changes <= 2, "the self-correction must stop after one round");
}

void TestWorkflow::typedSpacesAtTheEndsGo()
{
    TPelmorForm& form = FFixture->Make();
    form.show();
    QLineEdit* address = box(&form, "AddressBox");
    address->setFocus();
    // Typed key by key, the text is corrected after each one: the leading space vanishes at once,
    // "ab" builds up, and the last space vanishes too.
    QTest::keyClicks(address, QStringLiteral(" ab "));
    QCOMPARE(address->text(), QStringLiteral("ab"));
    address->setCursorPosition(1);
    QTest::keyClick(address, Qt::Key_Space);
    QCOMPARE(address->text(), QStringLiteral("a b"));
    // A space between letters stays, and the cursor must stand right behind it. Setting the text
    // again without need would move the cursor to the end, position 3, and the user's next letter
    // would go to the wrong place.
    QCOMPARE(address->cursorPosition(), 2);
}

void TestWorkflow::linkageSwitch()
{
    TPelmorForm& form = FFixture->Make();
    form.show();
    auto* linkage = form.findChild<QCheckBox*>(QStringLiteral("CheckBox1"));
    // A marker text: switching the linkage off and on may change who can edit the fields, but not
    // what they hold.
    box(&form, "PrefBox")->setText(QStringLiteral("東京都"));
    QTest::mouseClick(linkage, Qt::LeftButton);
    QVERIFY(!linkage->isChecked());
    for (const char* name : detailBoxes) {
        QVERIFY2(!box(&form, name)->isReadOnly(), name);
    }
    QTest::mouseClick(linkage, Qt::LeftButton);
    for (const char* name : detailBoxes) {
        QVERIFY2(box(&form, name)->isReadOnly(), name);
    }
    QCOMPARE(box(&form, "PrefBox")->text(), QStringLiteral("東京都"));
}

void TestWorkflow::searchUnlinkedResolvesOffline()
{
    TPelmorForm& form = FFixture->Make();
    form.show();
    QTest::mouseClick(form.findChild<QCheckBox*>(QStringLiteral("CheckBox1")), Qt::LeftButton);
    // "1" and "2" are markers, not a real place. The offline search knows prefecture, city and
    // area only, so any other value here afterwards would show that it touched fields it has no
    // data for.
    box(&form, "LongitudeBox")->setText(QStringLiteral("1"));
    box(&form, "AmplificationBox")->setText(QStringLiteral("2"));
    box(&form, "AddressBox")->setText(QStringLiteral("愛知県知多郡東浦町緒川"));
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("BtnPosFromAddress")), Qt::LeftButton);
    QCOMPARE(box(&form, "PrefBox")->text(), QStringLiteral("愛知県"));
    // For an address in a district the city field gets the district, 知多郡, without the town 東浦町
    // that follows it.
    QCOMPARE(box(&form, "CityBox")->text(), QStringLiteral("知多郡"));
    QCOMPARE(box(&form, "AreaNameBox")->text(), QStringLiteral("愛知県西部"));
    QCOMPARE(box(&form, "AreaCodeBox")->text(), QStringLiteral("451"));
    QCOMPARE(box(&form, "LongitudeBox")->text(), QStringLiteral("1"));
    QCOMPARE(box(&form, "AmplificationBox")->text(), QStringLiteral("2"));
    QCOMPARE(box(&form, "AddressBox")->text(), QStringLiteral("愛知県知多郡東浦町緒川"));
}

void TestWorkflow::detailsUnlinkedDoesNothing()
{
    TPelmorForm& form = FFixture->Make();
    form.show();
    QTest::mouseClick(form.findChild<QCheckBox*>(QStringLiteral("CheckBox1")), Qt::LeftButton);
    for (const char* name : detailBoxes) {
        // Each field holds its own name, so a changed or swapped field shows at once. The names
        // have no outer spaces or minus signs, so the address box leaves its text alone.
        box(&form, name)->setText(QLatin1String(name));
    }
    QElapsedTimer clock;
    clock.start();
    // With the linkage off this button is disabled, so the click must not start the handler and
    // all eight fields keep their text.
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("BtnSNGetDetails")), Qt::LeftButton);
    for (const char* name : detailBoxes) {
        QCOMPARE(box(&form, name)->text(), QLatin1String(name));
    }
}

void TestWorkflow::detailsEnabledOnlyLinked_toolTipSaysWhy()
{
    TPelmorForm& form = FFixture->Make();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto* linkage = form.findChild<QCheckBox*>(QStringLiteral("CheckBox1"));
    auto* details = form.findChild<QPushButton*>(QStringLiteral("BtnSNGetDetails"));
    QVERIFY(linkage->isChecked());
    QVERIFY(details->isEnabled());
    // Kept to check below that linking again brings back this very text.
    const QString linkedTip = details->toolTip();
    QVERIFY(!linkedTip.contains(QStringLiteral("使えません")));
    // By the user's click and by the program (a preset or a script sets the box): the button follows.
    for (const bool byClick : {true, false}) {
        if (byClick) {
            QTest::mouseClick(linkage, Qt::LeftButton);
        } else {
            // setChecked emits toggled but not clicked, so a button updated only on clicked would
            // pass the first round and fail here.
            linkage->setChecked(false);
        }
        QVERIFY(!linkage->isChecked());
        QVERIFY(!details->isEnabled());
        QCOMPARE(details->toolTip(),
                 QStringLiteral("「地図連動」がオフのため使えません。地図の地点の詳細を取得するには、"
                                "「地図連動」にチェックを入れてください。"));
        if (byClick) {
            QTest::mouseClick(linkage, Qt::LeftButton);
        } else {
            linkage->setChecked(true);
        }
        QVERIFY(details->isEnabled());
        QCOMPARE(details->toolTip(), linkedTip);
    }
}

void TestWorkflow::longDetailShownFromItsStart()
{
    // The form sets the texts of a preset: a municipality longer than its box shows its start.
    FFixture->PutPresets(
        QStringLiteral("[CP0]\r\nName=karuizawa\r\nLongitude=138.5966\r\nLatitude=36.3484\r\n"
                       "Address=長野県北佐久郡軽井沢町大字軽井沢東１２３４番地\r\nPrefName=長野県\r\n"
                       "CityName=北佐久郡軽井沢町\r\nAreaName=長野県東部\r\nAreaCode=421\r\nAmplification=1.5\r\n\r\n")
            .toUtf8());
    // The preset is written before the form is made, since the list is expected to hold it as soon
    // as the form is shown.
    TPelmorForm& form = FFixture->Make();
    form.HoldMapStart(true);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // With the linkage off, reports from the map are ignored and cannot replace the preset's texts
    // while they are being checked.
    QTest::mouseClick(form.findChild<QCheckBox*>(QStringLiteral("CheckBox1")), Qt::LeftButton);
    auto* list = form.findChild<QTreeWidget*>(QStringLiteral("ListView1"));
    QCOMPARE(list->topLevelItemCount(), 1);
    list->setCurrentItem(list->topLevelItem(0));
    // The action works on the list's current item, so the preset has to be selected first.
    form.findChild<QAction*>(QStringLiteral("MenuDetails"))->trigger();
    QLineEdit* city = box(&form, "CityBox");
    QCOMPARE(city->text(), QStringLiteral("北佐久郡軽井沢町"));
    // Guards the test itself: if the name fitted its box, the start would be visible wherever the
    // cursor stood.
    QVERIFY2(city->fontMetrics().horizontalAdvance(city->text()) > city->contentsRect().width(),
             "the text fits its box: nothing to show");
    for (const char* name : {"CityBox", "AddressBox", "PrefBox", "AreaNameBox", "LongitudeBox"}) {
        QVERIFY2(!box(&form, name)->text().isEmpty(), name);
        // QLineEdit scrolls to keep its cursor in view, and setText leaves the cursor at the end,
        // which would show the tail of a long text. Position 0 brings the start into view.
        QCOMPARE(box(&form, name)->cursorPosition(), 0);
    }
}

// Asks for details while the fields hold no position. The handler must wait out its period, stay
// alive through a close request and leave the detail fields empty, without the area of an earlier
// search.
void TestWorkflow::detailsWithoutPositionWaits_noAreaOfThePreviousAddress()
{
    const TBoxCloser boxes;
    TPelmorForm* form = &FFixture->Make();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    // A resolution before: its area stays after a wait that ran out.
    QTest::mouseClick(form->findChild<QCheckBox*>(QStringLiteral("CheckBox1")), Qt::LeftButton);
    box(form, "AddressBox")->setText(QStringLiteral("東京都千代田区千代田1-1"));
    QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("BtnPosFromAddress")), Qt::LeftButton);
    QCOMPARE(box(form, "AreaCodeBox")->text(), QStringLiteral("350"));
    // Linking again makes the form accept the map's reports, and the details button needs it too.
    QTest::mouseClick(form->findChild<QCheckBox*>(QStringLiteral("CheckBox1")), Qt::LeftButton);
    // The map page's first report comes in first; then the position is taken away.
    QTRY_VERIFY_WITH_TIMEOUT(!box(form, "LongitudeBox")->text().isEmpty(), 15000);
    // Clearing any earlier would be undone by the page's first report, and the handler would then
    // find a position.
    box(form, "LongitudeBox")->clear();
    box(form, "LatitudeBox")->clear();

    // No position: no script runs, the wait runs its full period; a close asked for meanwhile
    // happens after the handler.
    bool visibleAfterClose = false;
    // The timer fires inside the click below, while the handler waits in its own event loop. The
    // lambda refers to a local variable, which is still valid because the click returns only after
    // the wait.
    QTimer::singleShot(500, form, [&] {
        form->close();
        // Read directly after close: still visible means that the close was put off and the form
        // was not torn down under its running handler.
        visibleAfterClose = form->isVisible();
    });
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("BtnSNGetDetails")), Qt::LeftButton);
    const qint64 waited = clock.elapsed();
    // Only a lower bound, so a slow machine cannot fail it. The close request comes at 500 ms, so
    // at least 9000 ms of waiting follow it: the request does not cut the wait short.
    QVERIFY2(waited >= 9500, qPrintable(QString::number(waited)));
    QVERIFY(visibleAfterClose);
    // No address, no area: the previous address's area is not shown again.
    QCOMPARE(box(form, "AreaNameBox")->text(), QString());
    QCOMPARE(box(form, "AreaCodeBox")->text(), QString());
    QCOMPARE(box(form, "PrefBox")->text(), QString());
    QCOMPARE(box(form, "CityBox")->text(), QString());
    QCOMPARE(box(form, "AddressBox")->text(), QString());
    QCOMPARE(box(form, "AmplificationBox")->text(), QString());
    QVERIFY2(boxes.Texts().isEmpty(), qPrintable(boxes.Texts().join(u'\n')));
    // The close that was put off takes effect once the event loop runs again after the handler.
    QTRY_VERIFY(!form->isVisible());
}

void TestWorkflow::linkOpensHomePage()
{
    TUrlRecorder recorder;
    // Qt calls the recorder's slot "open" by name for each https address, so no browser starts
    // during the test.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "open");
    TPelmorForm& form = FFixture->Make();
    form.show();
    auto* link = form.findChild<QLabel*>(QStringLiteral("LinkLabel1"));
    Q_EMIT link->linkActivated(QStringLiteral("https://elsewhere.example/"));
    // Unset before the comparison, because a failing QCOMPARE leaves the function at once and Qt
    // would keep a pointer to the destroyed recorder.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    // The link was activated with another address, yet the home page alone must be opened, and
    // once: the form uses its own constant and not the address in the signal.
    QCOMPARE(recorder.Urls, QList<QUrl>{QUrl(QStringLiteral(JSHIS_HOME_PAGE))});
}

PELMOR_GUI_TEST_MAIN(TestWorkflow)
#include "TestWorkflow.moc"
