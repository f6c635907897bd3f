#include "ui_PelmorForm.h"

#include "app/PelmorUnit.h"
#include "common/ErrorLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "tests/TestSupport.h"

namespace {
const QByteArray settingBefore("<?xml version=\"1.0\"?>\r\n"
                               "<setting>\r\n"
                               "\t<lon>135.5</lon>\r\n"
                               "\t<lat>34.6</lat>\r\n"
                               "\t<areaCode>100</areaCode>\r\n"
                               "\t<amp>1.1</amp>\r\n"
                               "\t<pref>old</pref>\r\n"
                               "\t<city>old</city>\r\n"
                               "</setting>\r\n");

QByteArray settingAfter(const char* lon, const char* lat)
{
    return QByteArray("<?xml version=\"1.0\"?>\r\n"
                      "<setting>\r\n")
           + "  <lon>" + lon + "</lon>\r\n" + "  <lat>" + lat + "</lat>\r\n"
           + "  <areaCode>351</areaCode>\r\n"
             "  <amp>1.23</amp>\r\n"
             "\t<pref>old</pref>\r\n"
             "  <city>A &amp; B</city>\r\n"
             "</setting>\r\n";
}
} // namespace

class TestSettingsUpdate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void bothEditions_expressTextsProfessionalTokyoDatum();
    void neitherTicked_doesNothing();
    void oneEdition_data();
    void oneEdition();
    void missingExpressFile_stopsBoth();
    void refused_noFileChanged_data();
    void refused_noFileChanged();
    void fileWithoutAreaCode_restWrittenAndTold();
    void emptyCoordinate_skipsSilently_data();
    void emptyCoordinate_skipsSilently();

private:
    QString path(TAppType appType) const { return GetSettingFilePath(appType); }
    void put(TAppType appType) const;
    QByteArray read(TAppType appType) const;
    // A form with the detail fields filled; nothing is ticked.
    std::unique_ptr<TPelmorForm> makeForm() const;

    std::unique_ptr<QTemporaryDir> FAppData;
    std::unique_ptr<QTemporaryDir> FExeDir;
    std::unique_ptr<TBoxCloser> FBoxes;
};

void TestSettingsUpdate::init()
{
    FAppData = std::make_unique<QTemporaryDir>();
    FExeDir = std::make_unique<QTemporaryDir>();
    qputenv("APPDATA", FAppData->path().toUtf8());
    FBoxes = std::make_unique<TBoxCloser>();
}

void TestSettingsUpdate::cleanup()
{
    FBoxes.reset();
    qunsetenv("APPDATA");
    FAppData.reset();
    FExeDir.reset();
}

void TestSettingsUpdate::put(TAppType appType) const
{
    QVERIFY(QDir().mkpath(QFileInfo(path(appType)).absolutePath()));
    QFile out(path(appType));
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(settingBefore);
}

QByteArray TestSettingsUpdate::read(TAppType appType) const
{
    QFile in(path(appType));
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

std::unique_ptr<TPelmorForm> TestSettingsUpdate::makeForm() const
{
    auto form = std::make_unique<TPelmorForm>(QStringList{});
    SetExeDir(FExeDir->path());
    Ui::PelmorForm* ui = form->ui();
    ui->LongitudeBox->setText(QStringLiteral("139.7"));
    ui->LatitudeBox->setText(QStringLiteral("35.7"));
    ui->AreaCodeBox->setText(QStringLiteral("351"));
    ui->AmplificationBox->setText(QStringLiteral("1.23"));
    ui->PrefBox->clear();
    ui->CityBox->setText(QStringLiteral("A & B"));
    ui->ExpressCheckBox->setChecked(false);
    ui->ProfessionalCheckBox->setChecked(false);
    return form;
}

void TestSettingsUpdate::bothEditions_expressTextsProfessionalTokyoDatum()
{
    put(apExpress);
    put(apProfessional);
    auto form = makeForm();
    form->ui()->ExpressCheckBox->setChecked(true);
    form->ui()->ProfessionalCheckBox->setChecked(true);
    form->ui()->BtnUpdateSetting->click();
    QCOMPARE(FBoxes->Texts(), QStringList());
    QCOMPARE(read(apExpress), settingAfter("139.7", "35.7"));
    QCOMPARE(read(apProfessional), settingAfter("139.7032048232", "35.6967763321"));
}

void TestSettingsUpdate::neitherTicked_doesNothing()
{
    put(apExpress);
    put(apProfessional);
    auto form = makeForm();
    form->ui()->BtnUpdateSetting->click();
    QCOMPARE(FBoxes->Texts(), QStringList());
    QCOMPARE(read(apExpress), settingBefore);
    QCOMPARE(read(apProfessional), settingBefore);
}

void TestSettingsUpdate::oneEdition_data()
{
    QTest::addColumn<bool>("express");
    QTest::addColumn<QByteArray>("expressAfter");
    QTest::addColumn<QByteArray>("professionalAfter");
    QTest::newRow("Express only: the Professional file is not touched")
        << true << settingAfter("139.7", "35.7") << settingBefore;
    QTest::newRow("Professional only: the Express file is not touched")
        << false << settingBefore << settingAfter("139.7032048232", "35.6967763321");
}

void TestSettingsUpdate::oneEdition()
{
    QFETCH(bool, express);
    QFETCH(QByteArray, expressAfter);
    QFETCH(QByteArray, professionalAfter);
    put(apExpress);
    put(apProfessional);
    auto form = makeForm();
    (express ? form->ui()->ExpressCheckBox : form->ui()->ProfessionalCheckBox)->setChecked(true);
    form->ui()->BtnUpdateSetting->click();
    QCOMPARE(FBoxes->Texts(), QStringList());
    QCOMPARE(read(apExpress), expressAfter);
    QCOMPARE(read(apProfessional), professionalAfter);
}

void TestSettingsUpdate::missingExpressFile_stopsBoth()
{
    put(apProfessional);
    auto form = makeForm();
    form->ui()->ExpressCheckBox->setChecked(true);
    form->ui()->ProfessionalCheckBox->setChecked(true);
    form->ui()->BtnUpdateSetting->click();
    QCOMPARE(FBoxes->Texts().size(), 1);
    QVERIFY2(FBoxes->Texts().at(0).startsWith(QStringLiteral("ファイル ") + path(apExpress)
                                              + QStringLiteral(" は開けません。 ")),
             qPrintable(FBoxes->Texts().at(0)));
    QCOMPARE(FBoxes->Titles().at(0), QStringLiteral("SignalNow 設定ツール"));
    QCOMPARE(read(apProfessional), settingBefore);
    QVERIFY(!QFileInfo::exists(path(apExpress)));
}

void TestSettingsUpdate::refused_noFileChanged_data()
{
    QTest::addColumn<QString>("longitude");
    QTest::addColumn<QString>("latitude");
    QTest::addColumn<QString>("amplification");
    QTest::addColumn<QString>("message");
    QTest::newRow("a longitude that is not a number stops both editions") << "abc"
                                                                          << "35.7"
                                                                          << "1.23"
                                                                          << "'abc' は浮動小数点数ではありません";
    QTest::newRow("a latitude with a comma under a '.' locale stops both editions")
        << "139.7"
        << "35,7"
        << "1.23"
        << "'35,7' は浮動小数点数ではありません";
    QTest::newRow("a line break from the J-SHIS answer stops both editions")
        << "139.7"
        << "35.7"
        << "1.23\r\n"
        << "amp の値に改行が含まれているため、ファイル \"%1\" は更新しませんでした。";
    QTest::newRow("a NUL typed into the amplification stops both editions")
        << "139.7"
        << "35.7" << QStringLiteral("1.2") + QChar(0)
        << "amp の値に制御文字 (U+0000) が含まれているため、ファイル \"%1\" は更新しませんでした。";
}

void TestSettingsUpdate::refused_noFileChanged()
{
    QFETCH(QString, longitude);
    QFETCH(QString, latitude);
    QFETCH(QString, amplification);
    QFETCH(QString, message);
    put(apExpress);
    put(apProfessional);
    auto form = makeForm();
    form->ui()->LongitudeBox->setText(longitude);
    form->ui()->LatitudeBox->setText(latitude);
    form->ui()->AmplificationBox->setText(amplification);
    form->ui()->ExpressCheckBox->setChecked(true);
    form->ui()->ProfessionalCheckBox->setChecked(true);
    form->ui()->BtnUpdateSetting->click();
    if (message.contains(QLatin1String("%1"))) {
        message = message.arg(path(apExpress));
    }
    QCOMPARE(FBoxes->Texts(), QStringList{message});
    QCOMPARE(read(apExpress), settingBefore);
    QCOMPARE(read(apProfessional), settingBefore);
}

void TestSettingsUpdate::fileWithoutAreaCode_restWrittenAndTold()
{
    // The Express file lacks areaCode, and its lon shares a line with the root.
    QVERIFY(QDir().mkpath(QFileInfo(path(apExpress)).absolutePath()));
    {
        QFile out(path(apExpress));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("<setting><lon>1</lon>\r\n<lat>2</lat>\r\n<amp/>\r\n</setting>\r\n");
    }
    put(apProfessional);
    auto form = makeForm();
    form->ui()->ExpressCheckBox->setChecked(true);
    form->ui()->ProfessionalCheckBox->setChecked(true);
    form->ui()->BtnUpdateSetting->click();
    QCOMPARE(read(apExpress),
             QByteArray("<setting><lon>139.7</lon>\r\n  <lat>35.7</lat>\r\n  <amp>1.23</amp>\r\n</setting>\r\n"));
    QCOMPARE(read(apProfessional), settingAfter("139.7032048232", "35.6967763321"));
    const QString told = QStringLiteral("ファイル \"%1\" に areaCode、city の要素がないため、その値は書き込みませんでした。"
                                        "ほかの値は書き込みました。")
                             .arg(path(apExpress));
    QCOMPARE(FBoxes->Texts().count(told), 1);
    QVERIFY2(!FBoxes->Texts().join(u'\n').contains(path(apProfessional)), qPrintable(FBoxes->Texts().join(u'\n')));
}

void TestSettingsUpdate::emptyCoordinate_skipsSilently_data()
{
    QTest::addColumn<QString>("longitude");
    QTest::addColumn<QString>("latitude");
    QTest::newRow("empty latitude") << "139.7"
                                    << "";
    QTest::newRow("empty longitude") << ""
                                     << "35.7";
    QTest::newRow("empty latitude is tested before a bad longitude") << "abc"
                                                                     << "";
}

void TestSettingsUpdate::emptyCoordinate_skipsSilently()
{
    QFETCH(QString, longitude);
    QFETCH(QString, latitude);
    put(apExpress);
    auto form = makeForm();
    form->ui()->LongitudeBox->setText(longitude);
    form->ui()->LatitudeBox->setText(latitude);
    form->ui()->ExpressCheckBox->setChecked(true);
    form->ui()->ProfessionalCheckBox->setChecked(true);
    form->ui()->BtnUpdateSetting->click();
    QCOMPARE(FBoxes->Texts(), QStringList());
    QCOMPARE(read(apExpress), settingBefore);
    QVERIFY(!QFileInfo::exists(path(apProfessional)));
}

PELMOR_GUI_TEST_MAIN(TestSettingsUpdate)
#include "TestSettingsUpdate.moc"
