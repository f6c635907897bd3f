// One whole place in every path: the real form, the real map page in the real browser host, the map
// service's stand-in answering for three known places, and a local J-SHIS answering by position.
// Each path ends in the client's files: what "設定更新" writes without a question is always one
// whole known place, and both editions get the same one.

#include "ui_PelmorForm.h"

#include "app/PelmorUnit.h"
#include "common/ErrorLog.h"
#include "common/TextRules.h"
#include "location/AmplificationQuery.h"
#include "location/Place.h"
#include "map/MapPage.h"
#include "map/WebBrowser.h"
#include "settings/ClientPlace.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <cmath>
#include <functional>
#include <memory>

#include "tests/TestSupport.h"
#include "tests/map/MapTestSupport.h"
#include "tests/support/ClientSettingFile.h"
#include "tests/support/FormFixture.h"
#include "tests/support/LocalHttpServer.h"

namespace {
struct TKnownPlace
{
    const char* Name;
    double Latitude;
    double Longitude;
    QString MapAddress; // as the map service writes it
    QString Search;     // as a user types it
    QString Pref;
    QString City;
    QString AreaName;
    QString AreaCode;
    QString Amplification;
};

const QList<TKnownPlace>& knownPlaces()
{
    static const QList<TKnownPlace> places = {
        {"Tokyo",
         35.6812,
         139.7671,
         QStringLiteral("日本、〒100-0001 東京都千代田区千代田１−１"),
         QStringLiteral("東京都千代田区千代田１－１"),
         QStringLiteral("東京都"),
         QStringLiteral("千代田区"),
         QStringLiteral("東京都２３区"),
         QStringLiteral("350"),
         QStringLiteral("1.23")},
        {"Osaka",
         34.7025,
         135.4959,
         QStringLiteral("日本、〒530-0001 大阪府大阪市北区梅田３丁目１"),
         QStringLiteral("大阪府大阪市北区梅田３丁目１"),
         QStringLiteral("大阪府"),
         QStringLiteral("大阪市"),
         QStringLiteral("大阪府北部"),
         QStringLiteral("520"),
         QStringLiteral("2.05")},
        // Written without its district, as the map service and people write it.
        {"Karuizawa",
         36.3483,
         138.5969,
         QStringLiteral("日本、〒389-0104 長野県軽井沢町軽井沢"),
         QStringLiteral("長野県軽井沢町軽井沢"),
         QStringLiteral("長野県"),
         QStringLiteral("北佐久郡"),
         QStringLiteral("長野県中部"),
         QStringLiteral("421"),
         QStringLiteral("1.6")},
    };
    return places;
}

QString number(double value)
{
    return QString::number(value, 'g', 10);
}

QByteArray settingOf(const TKnownPlace& place)
{
    return TClientSettingFile()
        .Lon(number(place.Longitude))
        .Lat(number(place.Latitude))
        .AreaCode(place.AreaCode)
        .Amp(place.Amplification)
        .Pref(place.Pref)
        .City(place.City)
        .Utf8();
}

// The known place an edition's file holds as a whole; null when it holds a mixed place.
const TKnownPlace* wholePlaceIn(TAppType appType)
{
    const std::optional<TClientPlaceRec> held = ReadClientPlace(appType);
    if (!held) {
        return nullptr;
    }
    for (const TKnownPlace& place : knownPlaces()) {
        if (std::fabs(double(held->Longitude) - place.Longitude) < 1e-7
            && std::fabs(double(held->Latitude) - place.Latitude) < 1e-7 && held->AreaCode == place.AreaCode
            && held->Amp == place.Amplification && held->Pref == place.Pref && held->City == place.City) {
            return &place;
        }
    }
    return nullptr;
}

QByteArray fileBytes(TAppType appType)
{
    QFile in(GetSettingFilePath(appType));
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

bool isQuestion(const QString& text)
{
    return text.startsWith(QStringLiteral("書き込む場所について"));
}
} // namespace

class TestOnePlace : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void typedCoordinates_detailsOfTheEarlierPointAsked();
    void relinked_markerFollowsTheFields_detailsForThatPoint();
    void presetTheMapRefused_detailsForThePresetsPoint();
    void searchAnswerDuringTheQuestion_bothEditionsGetThePlaceAsked();
    void pastedTab_bothEditionsWriteTheSameNumber();
    void presetOfAnotherPointsDetails_refused();
    void townWithoutDistrict_detailsGiveItsArea();
    void unlinkedSearch_besideOtherCoordinates_asked_data();
    void unlinkedSearch_besideOtherCoordinates_asked();
    void lateAddressAnswer_forAPointLeft_dropped();
    void randomUserActions_writeOnlyWholePlaces_data();
    void randomUserActions_writeOnlyWholePlaces();

private:
    TPelmorForm* makeForm();
    Ui::PelmorForm* ui() const { return FForm->ui(); }
    void putClientFiles(const TKnownPlace& place);
    void clickMap(const TKnownPlace& place);
    void paste(QLineEdit* box, const QString& text);
    void pasteCoordinates(const TKnownPlace& place, const QString& around = QString());
    void getDetails();
    int heldAnswers();
    // Runs each step, in order, once its condition holds; checked every 20 ms, also inside the
    // form's waits (a step that waits does not stop the checks of the next one).
    struct TStep
    {
        std::function<bool()> Ready;
        std::function<void()> Act;
    };
    void runSteps(QList<TStep> steps);
    void checkSteps();
    bool markerAt(const TKnownPlace& place);
    bool fieldsAt(const TKnownPlace& place) const;
    // Clicks "設定更新" and checks what was written: nothing when a question was asked (answered
    // No), otherwise one whole place, the same in both editions. Returns the place written.
    const TKnownPlace* updateAndCheck(const QString& trace);

    std::unique_ptr<TFormFixture> FFixture;
    std::unique_ptr<TLocalHttpServer> FJShis;
    TPelmorForm* FForm = nullptr;
    QList<TStep> FSteps;
    bool FCheckingStep = false;
};

void TestOnePlace::init()
{
    FFixture = std::make_unique<TFormFixture>();
    FJShis = std::make_unique<TLocalHttpServer>();
    // J-SHIS answers the factor of the known place at the position asked for (single precision).
    FJShis->SetOnRequest([this] {
        static const QRegularExpression position(QStringLiteral(R"(position=([-0-9.eE]+),([-0-9.eE]+))"));
        const QRegularExpressionMatch asked = position.match(FJShis->RequestLines().constLast());
        QByteArray factor;
        for (const TKnownPlace& place : knownPlaces()) {
            if (asked.hasMatch() && std::fabs(asked.captured(1).toDouble() - place.Longitude) < 1e-4
                && std::fabs(asked.captured(2).toDouble() - place.Latitude) < 1e-4) {
                factor = place.Amplification.toLatin1();
            }
        }
        FJShis->Answer(200, "<?xml version=\"1.0\"?>\n<jshis:ARV>" + factor + "</jshis:ARV>\n");
    });
    putClientFiles(knownPlaces().at(0));
}

void TestOnePlace::cleanup()
{
    FSteps.clear();
    FForm = nullptr;
    FFixture.reset();
    FJShis.reset();
}

void TestOnePlace::putClientFiles(const TKnownPlace& place)
{
    for (const TAppType appType : {apExpress, apProfessional}) {
        FFixture->PutSetting(appType, settingOf(place));
    }
}

TPelmorForm* TestOnePlace::makeForm()
{
    TPelmorForm* form = &FFixture->Make(FFixture->Settings(TMapPageKind::mpGoogle, FJShis->Base()));
    form->show();
    if (!QTest::qWaitForWindowExposed(form)
        || !QTest::qWaitFor(
            [form] {
                return form->IsMapUp();
            },
            30000)) {
        return nullptr;
    }
    QString places;
    for (const TKnownPlace& place : knownPlaces()) {
        places += QStringLiteral("{lat: %1, lng: %2, address: %3, search: %4},")
                      .arg(number(place.Latitude),
                           number(place.Longitude),
                           ToScriptStringLiteral(place.MapAddress),
                           ToScriptStringLiteral(place.Search));
    }
    EvalJs(form->WebBrowser1()->page(), QStringLiteral("__fake.places = [%1]; true").arg(places));
    return form;
}

void TestOnePlace::clickMap(const TKnownPlace& place)
{
    EXEC_JS(FForm->WebBrowser1(),
            QStringLiteral("__fake.click(%1, %2)").arg(number(place.Latitude), number(place.Longitude)));
    if (ui()->CheckBox1->isChecked()) {
        QTRY_VERIFY(fieldsAt(place));
    }
}

void TestOnePlace::paste(QLineEdit* box, const QString& text)
{
    box->selectAll();
    box->insert(text);
}

void TestOnePlace::pasteCoordinates(const TKnownPlace& place, const QString& around)
{
    paste(ui()->LongitudeBox, number(place.Longitude) + around);
    paste(ui()->LatitudeBox, around + number(place.Latitude));
}

void TestOnePlace::getDetails()
{
    QTest::mouseClick(ui()->BtnSNGetDetails, Qt::LeftButton);
}

int TestOnePlace::heldAnswers()
{
    return EvalJs(FForm->WebBrowser1()->page(), QStringLiteral("__fake.heldAnswers.length")).toInt();
}

void TestOnePlace::runSteps(QList<TStep> steps)
{
    FSteps = std::move(steps);
    checkSteps();
}

void TestOnePlace::checkSteps()
{
    if (FSteps.isEmpty()) {
        return;
    }
    // The next check is due before the step runs: the step may wait, and the next one may be
    // what ends its wait.
    QTimer::singleShot(20, this, &TestOnePlace::checkSteps);
    if (FCheckingStep) {
        return; // a condition that reads the page waits for it, and checks come in meanwhile
    }
    FCheckingStep = true;
    const bool ready = FSteps.first().Ready();
    FCheckingStep = false;
    if (ready) {
        const TStep step = FSteps.takeFirst();
        step.Act();
    }
}

bool TestOnePlace::markerAt(const TKnownPlace& place)
{
    const QVariantList position =
        EvalJs(FForm->WebBrowser1()->page(), QStringLiteral("__fake.markerPosition()")).toList();
    return position.size() == 2 && std::fabs(position.at(0).toDouble() - place.Latitude) < 1e-9
           && std::fabs(position.at(1).toDouble() - place.Longitude) < 1e-9;
}

bool TestOnePlace::fieldsAt(const TKnownPlace& place) const
{
    return IsSamePoint(FForm->Place().Point(), TPlacePoint{place.Longitude, place.Latitude});
}

const TKnownPlace* TestOnePlace::updateAndCheck(const QString& trace)
{
    const QByteArray express = fileBytes(apExpress);
    const QByteArray professional = fileBytes(apProfessional);
    const qsizetype boxesBefore = FFixture->Boxes().Texts().size();
    ui()->ExpressCheckBox->setChecked(true);
    ui()->ProfessionalCheckBox->setChecked(true);
    QTest::mouseClick(ui()->BtnUpdateSetting, Qt::LeftButton);
    const QStringList shown = FFixture->Boxes().Texts().mid(boxesBefore);
    const bool asked = std::any_of(shown.cbegin(), shown.cend(), isQuestion);
    if (asked || !shown.isEmpty()) {
        // Answered No, or refused with a message: nothing written.
        if (fileBytes(apExpress) != express || fileBytes(apProfessional) != professional) {
            qWarning().noquote() << trace;
            QTest::qFail("a file changed although the write was refused", __FILE__, __LINE__);
        }
        return nullptr;
    }
    const TKnownPlace* written = wholePlaceIn(apExpress);
    if (written == nullptr || wholePlaceIn(apProfessional) != written) {
        qWarning().noquote() << trace << "\nExpress:" << fileBytes(apExpress)
                             << "\nProfessional:" << fileBytes(apProfessional);
        QTest::qFail("written without a question, but not one whole place in both editions", __FILE__, __LINE__);
        return nullptr;
    }
    return written;
}

void TestOnePlace::typedCoordinates_detailsOfTheEarlierPointAsked()
{
    FForm = makeForm();
    QVERIFY(FForm);
    // The form opens at the client's place, Tokyo, with its details.
    QCOMPARE(ui()->AreaCodeBox->text(), QStringLiteral("350"));
    QTest::mouseClick(ui()->CheckBox1, Qt::LeftButton); // unlinked
    pasteCoordinates(knownPlaces().at(1));
    QCOMPARE(ui()->AreaCodeBox->text(), QStringLiteral("350")); // still shown
    QVERIFY(!updateAndCheck(QStringLiteral("typed Osaka's coordinates")));
    QVERIFY(!QTest::currentTestFailed());
    QVERIFY2(FFixture->Boxes().Texts().constLast().contains(
                 QStringLiteral("都道府県・市区町村・エリア名・エリアコード・地盤増幅率は、今の経度・緯度ではなく、"
                                "別の地点（経度 139.7671、緯度 35.6812）で求めた値です。")),
             qPrintable(FFixture->Boxes().Texts().constLast()));
    QCOMPARE(wholePlaceIn(apExpress), &knownPlaces().at(0));

    // The whole place typed at the new point is written without a question.
    paste(ui()->AddressBox, knownPlaces().at(1).Search);
    QTest::mouseClick(ui()->BtnPosFromAddress, Qt::LeftButton);
    paste(ui()->AmplificationBox, knownPlaces().at(1).Amplification);
    QCOMPARE(updateAndCheck(QStringLiteral("typed the whole of Osaka")), &knownPlaces().at(1));
}

void TestOnePlace::relinked_markerFollowsTheFields_detailsForThatPoint()
{
    FForm = makeForm();
    QVERIFY(FForm);
    QTest::mouseClick(ui()->CheckBox1, Qt::LeftButton); // unlinked: clicks move only the marker
    clickMap(knownPlaces().at(1));
    QVERIFY(markerAt(knownPlaces().at(1)));
    QVERIFY(fieldsAt(knownPlaces().at(0)));
    QTest::mouseClick(ui()->CheckBox1, Qt::LeftButton); // linked again: the marker comes back
    QTRY_VERIFY(markerAt(knownPlaces().at(0)));

    // Moved while unlinked once more, "詳細取得" asks both answers for the fields' point.
    QTest::mouseClick(ui()->CheckBox1, Qt::LeftButton);
    clickMap(knownPlaces().at(1));
    QTest::mouseClick(ui()->CheckBox1, Qt::LeftButton);
    EXEC_JS(FForm->WebBrowser1(),
            QStringLiteral("__fake.marker.setPosition(new google.maps.LatLng(%1, %2))")
                .arg(number(knownPlaces().at(1).Latitude), number(knownPlaces().at(1).Longitude)));
    getDetails();
    QCOMPARE(ui()->PrefBox->text(), QStringLiteral("東京都"));
    QCOMPARE(ui()->AmplificationBox->text(), QStringLiteral("1.23"));
    QCOMPARE(updateAndCheck(QStringLiteral("relinked")), &knownPlaces().at(0));
}

void TestOnePlace::presetTheMapRefused_detailsForThePresetsPoint()
{
    // A preset kept with blanks around its coordinates (as an older file may hold them).
    FFixture->PutPresets(QStringLiteral("[CP0]\r\nName=大阪\r\nLongitude= 135.4959\t\r\nLatitude=34.7025\u3000\r\n")
                             .toUtf8()
                             .prepend("\xEF\xBB\xBF"));
    FForm = makeForm();
    QVERIFY(FForm);
    QTreeWidget* list = ui()->ListView1;
    QCOMPARE(list->topLevelItemCount(), 1);
    list->setCurrentItem(list->topLevelItem(0));
    ui()->MenuDetails->trigger();
    QVERIFY(fieldsAt(knownPlaces().at(1)));
    QTRY_VERIFY(markerAt(knownPlaces().at(1)));
    getDetails();
    QCOMPARE(ui()->AreaCodeBox->text(), QStringLiteral("520"));
    QCOMPARE(ui()->AmplificationBox->text(), QStringLiteral("2.05"));
    QCOMPARE(updateAndCheck(QStringLiteral("preset")), &knownPlaces().at(1));
}

void TestOnePlace::searchAnswerDuringTheQuestion_bothEditionsGetThePlaceAsked()
{
    FForm = makeForm();
    QVERIFY(FForm);
    // Something odd, so that the question comes: no amplification factor.
    QTest::mouseClick(ui()->CheckBox1, Qt::LeftButton);
    ui()->AmplificationBox->clear();
    QTest::mouseClick(ui()->CheckBox1, Qt::LeftButton);
    ui()->ExpressCheckBox->setChecked(true);
    ui()->ProfessionalCheckBox->setChecked(true);
    // The answer of a search lands while the question is open; "はい" only after it has.
    FFixture->LeaveBoxesOpen();
    QTimer answer;
    answer.setInterval(20);
    connect(&answer, &QTimer::timeout, this, [this] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box != nullptr && fieldsAt(knownPlaces().at(1))) {
            box->button(QMessageBox::Yes)->click();
        }
    });
    answer.start();
    EXEC_JS(FForm->WebBrowser1(),
            QStringLiteral("setTimeout(function () { __fake.click(%1, %2); }, 300)")
                .arg(number(knownPlaces().at(1).Latitude), number(knownPlaces().at(1).Longitude)));
    QTest::mouseClick(ui()->BtnUpdateSetting, Qt::LeftButton);
    QVERIFY(fieldsAt(knownPlaces().at(1)));
    for (const TAppType appType : {apExpress, apProfessional}) {
        const std::optional<TClientPlaceRec> written = ReadClientPlace(appType);
        QVERIFY(written);
        QVERIFY(std::fabs(double(written->Longitude) - knownPlaces().at(0).Longitude) < 1e-7);
        QVERIFY(std::fabs(double(written->Latitude) - knownPlaces().at(0).Latitude) < 1e-7);
        QCOMPARE(written->AreaCode, QStringLiteral("350"));
        QCOMPARE(written->Pref, QStringLiteral("東京都"));
        QCOMPARE(written->Amp, QString());
    }
}

void TestOnePlace::pastedTab_bothEditionsWriteTheSameNumber()
{
    FForm = makeForm();
    QVERIFY(FForm);
    QTest::mouseClick(ui()->CheckBox1, Qt::LeftButton);
    // The same point pasted with a tab and ideographic spaces: the details still belong to it.
    pasteCoordinates(knownPlaces().at(0), QStringLiteral("\t\u3000"));
    QCOMPARE(updateAndCheck(QStringLiteral("pasted tab")), &knownPlaces().at(0));
    QVERIFY(fileBytes(apExpress).contains("<lon>139.7671</lon>"));
    QVERIFY(fileBytes(apExpress).contains("<lat>35.6812</lat>"));
}

void TestOnePlace::presetOfAnotherPointsDetails_refused()
{
    // Kept as a preset, a mixed place would come back later as a whole one.
    FForm = makeForm();
    QVERIFY(FForm);
    QTest::mouseClick(ui()->CheckBox1, Qt::LeftButton);
    pasteCoordinates(knownPlaces().at(1));
    ui()->menuAdd->trigger();
    QCOMPARE(ui()->ListView1->topLevelItemCount(), 0);
    QVERIFY2(FFixture->Boxes().Texts().constLast().endsWith(
                 QStringLiteral("このままではプリセットに保存できません。「詳細取得」で"
                                "求め直すか、詳細を入力し直してください。")),
             qPrintable(FFixture->Boxes().Texts().join(u'\n')));
    QVERIFY(!QFileInfo::exists(FFixture->PresetPath()));
}

void TestOnePlace::townWithoutDistrict_detailsGiveItsArea()
{
    FForm = makeForm();
    QVERIFY(FForm);
    clickMap(knownPlaces().at(2));
    getDetails();
    QCOMPARE(ui()->AddressBox->text(), QStringLiteral("長野県軽井沢町軽井沢"));
    QCOMPARE(ui()->AreaCodeBox->text(), QStringLiteral("421"));
    QCOMPARE(ui()->CityBox->text(), QStringLiteral("北佐久郡"));
    QCOMPARE(updateAndCheck(QStringLiteral("Karuizawa")), &knownPlaces().at(2));
}

void TestOnePlace::unlinkedSearch_besideOtherCoordinates_asked_data()
{
    QTest::addColumn<bool>("linkedSearchFirst"); // a whole place of Osaka from a linked search first
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("shownPoint");
    // Offline, the way the map panel suggests: the fields hold the client's Tokyo.
    QTest::newRow("Sendai beside the client's place")
        << false << QStringLiteral("宮城県仙台市青葉区国分町3丁目") << QStringLiteral("経度 139.7671、緯度 35.6812");
    QTest::newRow("Niseko after a linked search")
        << true << QStringLiteral("北海道ニセコ町富士見") << QStringLiteral("経度 135.4959、緯度 34.7025");
}

void TestOnePlace::unlinkedSearch_besideOtherCoordinates_asked()
{
    QFETCH(bool, linkedSearchFirst);
    QFETCH(QString, address);
    QFETCH(QString, shownPoint);
    FForm = makeForm();
    QVERIFY(FForm);
    if (linkedSearchFirst) {
        const TKnownPlace& osaka = knownPlaces().at(1);
        paste(ui()->AddressBox, osaka.Search);
        QTest::mouseClick(ui()->BtnPosFromAddress, Qt::LeftButton);
        QTRY_VERIFY(fieldsAt(osaka));
        getDetails();
        QCOMPARE(ui()->AmplificationBox->text(), osaka.Amplification);
    }
    QTest::mouseClick(ui()->CheckBox1, Qt::LeftButton); // unlinked
    paste(ui()->AddressBox, address);
    QTest::mouseClick(ui()->BtnPosFromAddress, Qt::LeftButton);
    QVERIFY(!ui()->AreaCodeBox->text().isEmpty()); // the address's area is shown
    QVERIFY(!updateAndCheck(QStringLiteral("unlinked search of ") + address));
    QVERIFY(!QTest::currentTestFailed());
    // The question names the address the area came from and the point it would be written with.
    QVERIFY2(FFixture->Boxes().Texts().constLast().contains(
                 QStringLiteral(
                     "都道府県・市区町村・エリア名・エリアコードは、住所「%1」から求めた値で、今の経度・緯度（%2）"
                     "の地点で求めた値ではありません。")
                     .arg(address, shownPoint)),
             qPrintable(FFixture->Boxes().Texts().constLast()));
}

void TestOnePlace::lateAddressAnswer_forAPointLeft_dropped()
{
    FForm = makeForm();
    QVERIFY(FForm);
    const TKnownPlace& tokyo = knownPlaces().at(0);
    const TKnownPlace& karuizawa = knownPlaces().at(2);
    EvalJs(FForm->WebBrowser1()->page(), QStringLiteral("__fake.holdAnswers = true"));
    const qsizetype jshisBefore = FJShis->RequestLines().size();

    // "詳細取得" twice at Tokyo: the second press while the first waits; the first answer is
    // given once both have asked.
    runSteps({{[this] {
                   return heldAnswers() == 1;
               },
               [this] {
                   getDetails();
               }},
              {[this] {
                   return heldAnswers() == 2;
               },
               [this] {
                   EvalJs(FForm->WebBrowser1()->page(), QStringLiteral("__fake.answerHeld(0)"));
               }}});
    getDetails();
    QVERIFY(fieldsAt(tokyo));
    QCOMPARE(ui()->AreaCodeBox->text(), tokyo.AreaCode);
    QCOMPARE(ui()->AmplificationBox->text(), tokyo.Amplification);
    // The earlier press left the details to the later one: J-SHIS was asked once.
    QCOMPARE(FJShis->RequestLines().size() - jshisBefore, 1);
    QCOMPARE(heldAnswers(), 1); // the second answer for Tokyo is still on its way

    // A click elsewhere and "詳細取得" there; Tokyo's queued answer comes first, then the new
    // point's.
    clickMap(karuizawa);
    runSteps({{[this] {
                   return heldAnswers() == 2;
               },
               [this] {
                   EvalJs(FForm->WebBrowser1()->page(), QStringLiteral("__fake.answerHeld(0)"));
                   EvalJs(FForm->WebBrowser1()->page(), QStringLiteral("__fake.answerHeld(0)"));
               }}});
    getDetails();
    QVERIFY(fieldsAt(karuizawa));
    QCOMPARE(ui()->AddressBox->text(), QStringLiteral("長野県軽井沢町軽井沢"));
    QCOMPARE(ui()->AreaCodeBox->text(), karuizawa.AreaCode);
    QCOMPARE(updateAndCheck(QStringLiteral("late answer")), &karuizawa);
}

void TestOnePlace::randomUserActions_writeOnlyWholePlaces_data()
{
    QTest::addColumn<quint32>("seed");
    const QByteArray given = qgetenv("PELMOR_SEED");
    if (!given.isEmpty()) {
        QTest::newRow("PELMOR_SEED") << given.toUInt();
        return;
    }
    for (const quint32 seed : {1u, 2u, 3u}) {
        QTest::addRow("seed %u", seed) << seed;
    }
}

void TestOnePlace::randomUserActions_writeOnlyWholePlaces()
{
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    FForm = makeForm();
    QVERIFY(FForm);
    const auto anyPlace = [&random]() -> const TKnownPlace& {
        return knownPlaces().at(int(random.bounded(quint32(knownPlaces().size()))));
    };
    QString trace = QStringLiteral("seed %1:").arg(seed);
    int wholeWrites = 0;
    for (int step = 0; step < 40; ++step) {
        const bool linked = ui()->CheckBox1->isChecked();
        const TKnownPlace& place = anyPlace();
        const QString name = QLatin1String(place.Name);
        switch (random.bounded(11)) {
        case 0:
            trace += QStringLiteral(" click ") + name;
            clickMap(place);
            break;
        case 1:
            trace += QStringLiteral(" toggle-link");
            QTest::mouseClick(ui()->CheckBox1, Qt::LeftButton);
            break;
        case 2:
            if (!linked) {
                const QString around = random.bounded(2) == 0 ? QString() : QStringLiteral("\t");
                trace += QStringLiteral(" type-coordinates ") + name;
                pasteCoordinates(place, around);
            }
            break;
        case 3:
            if (!linked) {
                trace += QStringLiteral(" type-whole ") + name;
                pasteCoordinates(place);
                paste(ui()->AddressBox, place.Search);
                QTest::mouseClick(ui()->BtnPosFromAddress, Qt::LeftButton);
            } else {
                trace += QStringLiteral(" search ") + name;
                paste(ui()->AddressBox, place.Search);
                QTest::mouseClick(ui()->BtnPosFromAddress, Qt::LeftButton);
                QTRY_VERIFY(fieldsAt(place));
            }
            break;
        case 4:
            trace += QStringLiteral(" details");
            getDetails();
            break;
        case 5:
            // Refused, with a message, while the details are another point's.
            trace += QStringLiteral(" add-preset");
            ui()->menuAdd->trigger();
            break;
        case 6:
            if (ui()->ListView1->topLevelItemCount() > 0) {
                const int row = int(random.bounded(quint32(ui()->ListView1->topLevelItemCount())));
                trace += QStringLiteral(" show-preset %1").arg(row);
                ui()->ListView1->setCurrentItem(ui()->ListView1->topLevelItem(row));
                ui()->MenuDetails->trigger();
            }
            break;
        case 7:
            if (!linked) {
                // An address searched without the map, beside whatever coordinates are shown.
                trace += QStringLiteral(" search-unlinked ") + name;
                paste(ui()->AddressBox, place.Search);
                QTest::mouseClick(ui()->BtnPosFromAddress, Qt::LeftButton);
            }
            break;
        case 8:
            // "詳細取得" pressed again while the first press waits for the page.
            trace += QStringLiteral(" details-twice");
            {
                bool pressedAgain = false;
                QTimer::singleShot(0, FForm, [this, &pressedAgain] {
                    pressedAgain = true;
                    getDetails();
                });
                getDetails();
                QTRY_VERIFY(pressedAgain); // the first press may not have waited
            }
            break;
        default:
            trace += QStringLiteral(" update");
            if (updateAndCheck(trace) != nullptr) {
                ++wholeWrites;
            }
            break;
        }
        if (QTest::currentTestFailed()) {
            qWarning().noquote() << trace;
            return;
        }
    }
    qInfo().noquote() << trace << QStringLiteral("(%1 whole writes)").arg(wholeWrites);
}

PELMOR_FORM_TEST_MAIN(TestOnePlace, RegisterFakeMapsScheme())

#include "TestOnePlace.moc"
