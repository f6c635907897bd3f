/*
 * Presses the form's update button and checks what comes of it: the bytes in the setting files of
 * the two editions, the message boxes shown and the note beside the button. A test puts setting
 * files where the fixture keeps them, makes a form filled from typedPlace, ticks editions, clicks,
 * and then compares. An edition that must stay as it was is held against settingBefore, one that
 * must be written against settingAfter or bytes spelled out in the test. Express takes the
 * coordinates as typed, Professional takes them moved to the Tokyo datum. The fixture is the state
 * the tests share, and it is renewed around each test and each data row.
 */
#include "ui_PelmorForm.h"

#include "app/PelmorUnit.h"
#include "common/ErrorLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QLabel>
#include <QTemporaryDir>

#include "tests/TestSupport.h"
#include "tests/support/ClientSettingFile.h"
#include "tests/support/FormFixture.h"
#include "tests/support/TestFiles.h"

namespace {
// The place the tests write: no area name, a municipality that XML escapes.
const TPlaceFieldsRec typedPlace{.Name = QString(),
                                 .Longitude = QStringLiteral("139.7"),
                                 .Latitude = QStringLiteral("35.7"),
                                 .Address = QString(),
                                 .Pref = QStringLiteral("Tokyo"),
                                 .City = QStringLiteral("A & B"),
                                 .AreaName = QString(),
                                 .AreaCode = QStringLiteral("351"),
                                 .Amplification = QStringLiteral("1.23")};

// The bytes an edition's file holds before the click. Its values must differ from those of
// typedPlace (area code 100 against 351, longitude 135.5 against 139.7), or a file left alone
// could not be told from a written one. It is compared whole, so tabs and line ends count too.
const QByteArray settingBefore = ClientSettingBefore().Utf8();

// Only the elements' contents change: the client's tabs stay.
QByteArray settingAfter(const char* lon, const char* lat)
{
    // The coordinates are parameters because the two editions store different ones for the same
    // typed place; the other values come from typedPlace, so a change there carries over. The city
    // is the exception: it is spelled here in its escaped form, the one XML text needs for the
    // typed "A & B", and must be kept in step by hand.
    return ClientSettingBefore()
        .Lon(QString::fromLatin1(lon))
        .Lat(QString::fromLatin1(lat))
        .AreaCode(typedPlace.AreaCode)
        .Amp(typedPlace.Amplification)
        .Pref(typedPlace.Pref)
        .City(QStringLiteral("A &amp; B"))
        .Utf8();
}
} // namespace

// Qt Test runs the private slots as tests; a slot ending in _data fills the table for the test of
// the same name, which then runs once per row.
class TestSettingsUpdate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void bothEditions_expressTextsProfessionalTokyoDatum();
    void neitherTicked_saysSo_data();
    void neitherTicked_saysSo();
    void oneEdition_data();
    void oneEdition();
    void missingExpressFile_namesIt_professionalStillWritten();
    void expressToldProfessionalRefused_oneBoxNamesBoth();
    void readOnlyFile_saysItCannotBeWritten_otherEditionWritten();
    void declaredUtf16OverUtf8Bytes_japaneseWritten();
    void refused_noFileChanged_data();
    void refused_noFileChanged();
    void fileWithoutAreaCode_restWrittenAndTold();
    void oddPlace_askedOnce_data();
    void oddPlace_askedOnce();
    void fullWidthInput_writesAsciiDigits();
    void question_showsEachEditionsCurrentAndNewPlace();

private:
    // A form with the detail fields filled; nothing is ticked.
    TPelmorForm* makeForm();

    // Owns the setting files' folder, the form and the record of message boxes for the running
    // test. It is set between init() and cleanup(), so a form or path taken from it must not be
    // kept beyond the test.
    std::unique_ptr<TFormFixture> FFixture;
};

void TestSettingsUpdate::init()
{
    // Runs before each test and each data row, so files, boxes and answers of one row cannot reach
    // the next.
    FFixture = std::make_unique<TFormFixture>();
}

void TestSettingsUpdate::cleanup()
{
    // Done here and not at the end of the tests, because a failed QCOMPARE returns from the test
    // function at once, while Qt Test still calls cleanup().
    FFixture.reset();
}

TPelmorForm* TestSettingsUpdate::makeForm()
{
    // The form is borrowed from the fixture: the tests do not delete it. They change single boxes
    // afterwards where a row needs other values than typedPlace.
    return &FFixture->MakeFilled(typedPlace);
}

// The plain successful case: one click writes both files from one typed place, with no question
// and no box.
void TestSettingsUpdate::bothEditions_expressTextsProfessionalTokyoDatum()
{
    FFixture->PutSetting(apExpress, settingBefore);
    FFixture->PutSetting(apProfessional, settingBefore);
    auto form = makeForm();
    form->ui()->ExpressCheckBox->setChecked(true);
    form->ui()->ProfessionalCheckBox->setChecked(true);
    form->ui()->BtnUpdateSetting->click();
    QCOMPARE(FFixture->Boxes().Texts(), QStringList());
    QCOMPARE(FFixture->ReadSetting(apExpress), settingAfter("139.7", "35.7"));
    // The typed point 139.7, 35.7 moved to the Tokyo datum: the longitude rises by 0.0032048232 to
    // 139.7032048232, the latitude falls by 0.0032236679 to 35.6967763321. The other tests expect
    // the same pair wherever Professional is written from typedPlace.
    QCOMPARE(FFixture->ReadSetting(apProfessional), settingAfter("139.7032048232", "35.6967763321"));
    // Said without a box to click away, beside the button.
    QCOMPARE(ShownUpdateNote(*form), QStringLiteral("SignalNowExpress、SignalNowProfessional に書き込みました。"));
}

void TestSettingsUpdate::neitherTicked_saysSo_data()
{
    QTest::addColumn<bool>("filesExist");
    QTest::newRow("files there: says that no edition is ticked") << true;
    QTest::newRow("no file found: says where the tool looked") << false;
}

// A click with nothing ticked must write nothing and explain itself, and the explanation depends
// on whether setting files were found.
void TestSettingsUpdate::neitherTicked_saysSo()
{
    QFETCH(bool, filesExist);
    if (filesExist) {
        FFixture->PutSetting(apExpress, settingBefore);
        FFixture->PutSetting(apProfessional, settingBefore);
    }
    auto form = makeForm();
    form->ui()->BtnUpdateSetting->click();
    // Compared as a whole text. Without files the box also names the folder that was searched,
    // which is the fixture's own and changes from run to run, so it is filled in through %1.
    const QString expected =
        filesExist
            ? QStringLiteral("設定を更新する版（SignalNowExpress / SignalNowProfessional）にチェックが入っていません。")
            : QStringLiteral(
                  "SignalNow の設定ファイル（SignalNowExpress\\Setting.xml、SignalNowProfessional\\Setting.xml）"
                  "が見つかりません。次の場所を探しました。\n\n・$APPDATA (%1)\n\n"
                  "ファイルの場所が分かっているときは、各版のチェックボックスを右クリックして"
                  "「設定ファイルを選ぶ…」から選べます。選んだファイルは次回からも使います。")
                  .arg(FFixture->AppData().Path());
    QCOMPARE(FFixture->Boxes().Texts(), QStringList{expected});
    // Where no file was put, an empty array stands for "nothing there": the click must not have
    // written content to a path that had none.
    QCOMPARE(FFixture->ReadSetting(apExpress), filesExist ? settingBefore : QByteArray());
    QCOMPARE(FFixture->ReadSetting(apProfessional), filesExist ? settingBefore : QByteArray());
    QCOMPARE(ShownUpdateNote(*form), QString());
}

void TestSettingsUpdate::oneEdition_data()
{
    QTest::addColumn<bool>("express");
    // The full bytes expected in both files, for the edition that is not ticked as well, so that a
    // write to the wrong file fails the row.
    QTest::addColumn<QByteArray>("expressAfter");
    QTest::addColumn<QByteArray>("professionalAfter");
    QTest::addColumn<QString>("note");
    QTest::newRow("Express only: the Professional file is not touched")
        << true << settingAfter("139.7", "35.7") << settingBefore
        << QStringLiteral("SignalNowExpress に書き込みました。");
    QTest::newRow("Professional only: the Express file is not touched")
        << false << settingBefore << settingAfter("139.7032048232", "35.6967763321")
        << QStringLiteral("SignalNowProfessional に書き込みました。");
}

void TestSettingsUpdate::oneEdition()
{
    QFETCH(bool, express);
    QFETCH(QByteArray, expressAfter);
    QFETCH(QByteArray, professionalAfter);
    QFETCH(QString, note);
    // Both files are put in place whichever edition is ticked; otherwise the untouched one would
    // prove nothing.
    FFixture->PutSetting(apExpress, settingBefore);
    FFixture->PutSetting(apProfessional, settingBefore);
    auto form = makeForm();
    (express ? form->ui()->ExpressCheckBox : form->ui()->ProfessionalCheckBox)->setChecked(true);
    form->ui()->BtnUpdateSetting->click();
    QCOMPARE(FFixture->Boxes().Texts(), QStringList());
    QCOMPARE(FFixture->ReadSetting(apExpress), expressAfter);
    QCOMPARE(FFixture->ReadSetting(apProfessional), professionalAfter);
    // The note must name just the edition that was written, though the other one's file is there
    // too.
    QCOMPARE(ShownUpdateNote(*form), note);
}

// A failure of the first edition must not stop the second, and the box has to tell the user about
// both.
void TestSettingsUpdate::missingExpressFile_namesIt_professionalStillWritten()
{
    FFixture->PutSetting(apProfessional, settingBefore);
    auto form = makeForm();
    form->ui()->ExpressCheckBox->setChecked(true);
    form->ui()->ProfessionalCheckBox->setChecked(true);
    form->ui()->BtnUpdateSetting->click();
    // One box names both outcomes, the failed edition first as it was tried first.
    QCOMPARE(FFixture->Boxes().Texts().size(), 1);
    // Only the start and the end of the text are checked; what stands between them, after the
    // statement that the file cannot be opened, is left open. The size check before this makes
    // at(0) valid, since a failed QCOMPARE leaves the function.
    QVERIFY2(FFixture->Boxes().Texts().at(0).startsWith(QStringLiteral("SignalNowExpress: ファイル ")
                                                        + FFixture->SettingPath(apExpress)
                                                        + QStringLiteral(" は開けません。 ")),
             qPrintable(FFixture->Boxes().Texts().at(0)));
    QVERIFY2(FFixture->Boxes().Texts().at(0).endsWith(QStringLiteral("\n\nSignalNowProfessional: 書き込みました。")),
             qPrintable(FFixture->Boxes().Texts().at(0)));
    QCOMPARE(FFixture->Boxes().Titles().at(0), QStringLiteral("SignalNow 設定ツール"));
    QCOMPARE(FFixture->ReadSetting(apProfessional), settingAfter("139.7032048232", "35.6967763321"));
    // The missing file must not be created by the attempt: an update fills in an existing file.
    QVERIFY(!QFileInfo::exists(FFixture->SettingPath(apExpress)));
    // The note lists successes alone; the failed edition is told in the box.
    QCOMPARE(ShownUpdateNote(*form), QStringLiteral("SignalNowProfessional に書き込みました。"));
}

// Two kinds of rows: coordinates that are refused outright with an error naming the field, and
// amplifications that lead to a question which nobody answers with Yes. Either way the files must
// stay as they are.
void TestSettingsUpdate::refused_noFileChanged_data()
{
    QTest::addColumn<QString>("longitude");
    QTest::addColumn<QString>("latitude");
    QTest::addColumn<QString>("amplification");
    QTest::addColumn<QString>("message");
    QTest::newRow("a longitude that is not a number, named")
        << "abc"
        << "35.7"
        << "1.23" << QStringLiteral("経度: 'abc' は浮動小数点数ではありません");
    // The comma is what many locales use as the decimal sign. It must be refused here and not read
    // as 35.7, nor cut short to 35.
    QTest::newRow("a latitude with a comma under a '.' locale, named")
        << "139.7"
        << "35,7"
        << "1.23" << QStringLiteral("緯度: '35,7' は浮動小数点数ではありません");
    // 500 and, in the next row, 95 are proper numbers, so these rows reach the range check: 180
    // degrees at most for a longitude, 90 for a latitude.
    QTest::newRow("longitude 500") << "500"
                                   << "35.7"
                                   << "1.23" << QStringLiteral("経度: -180 から 180 までの値を入力してください。");
    QTest::newRow("latitude 95") << "139.7"
                                 << "95"
                                 << "1.23" << QStringLiteral("緯度: -90 から 90 までの値を入力してください。");
    QTest::newRow("empty latitude") << "139.7"
                                    << ""
                                    << "1.23" << QStringLiteral("緯度: 値が入力されていません。");
    QTest::newRow("empty longitude") << ""
                                     << "35.7"
                                     << "1.23" << QStringLiteral("経度: 値が入力されていません。");
    // A control character can no more reach the files without the user's yes: the factor is no
    // number, so the question comes first (answered No).
    QTest::newRow("a line break inside the amplification: asked")
        << "139.7"
        << "35.7"
        << "1.2\r\n3" << QStringLiteral("・地盤増幅率「1.2<U+000d><U+000a>3」は数値ではありません。");
    // Built from QChar pieces because a plain C string would end at the NUL and the row would then
    // test "1.2". In the question the character must appear in visible form, as <U+0000>.
    QTest::newRow("a NUL typed into the amplification: asked")
        << "139.7"
        << "35.7" << QStringLiteral("1.2") + QChar(0) + u'3'
        << QStringLiteral("・地盤増幅率「1.2<U+0000>3」は数値ではありません。");
}

void TestSettingsUpdate::refused_noFileChanged()
{
    QFETCH(QString, longitude);
    QFETCH(QString, latitude);
    QFETCH(QString, amplification);
    QFETCH(QString, message);
    FFixture->PutSetting(apExpress, settingBefore);
    FFixture->PutSetting(apProfessional, settingBefore);
    auto form = makeForm();
    // setText() also works on a read-only box, so the coordinates can be set without unticking the
    // link to the map first.
    form->ui()->LongitudeBox->setText(longitude);
    form->ui()->LatitudeBox->setText(latitude);
    form->ui()->AmplificationBox->setText(amplification);
    form->ui()->ExpressCheckBox->setChecked(true);
    form->ui()->ProfessionalCheckBox->setChecked(true);
    form->ui()->BtnUpdateSetting->click();
    QCOMPARE(FFixture->Boxes().Texts().size(), 1);
    // A part is enough for the amplification rows, whose expected message is one point of a longer
    // question.
    QVERIFY2(FFixture->Boxes().Texts().at(0) == message || FFixture->Boxes().Texts().at(0).contains(message),
             qPrintable(FFixture->Boxes().Texts().at(0)));
    // Both editions are ticked and both files must keep their bytes: a refused value has to stop
    // the update before the first file is written, or the two would end up with different places.
    QCOMPARE(FFixture->ReadSetting(apExpress), settingBefore);
    QCOMPARE(FFixture->ReadSetting(apProfessional), settingBefore);
    QCOMPARE(ShownUpdateNote(*form), QString());
}

// An element that the file does not have is not added: its value is left out and the user is told
// which ones, while the elements present are filled in.
void TestSettingsUpdate::fileWithoutAreaCode_restWrittenAndTold()
{
    // The Express file lacks areaCode, and its lon shares a line with the root.
    QVERIFY(QDir().mkpath(QFileInfo(FFixture->SettingPath(apExpress)).absolutePath()));
    {
        // The block closes the file, and so flushes it, before the form gets to read it. The
        // folder is made above because this file is written directly and not through PutSetting().
        QFile out(FFixture->SettingPath(apExpress));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("<setting><lon>1</lon>\r\n<lat>2</lat>\r\n<amp/>\r\n</setting>\r\n");
    }
    FFixture->PutSetting(apProfessional, settingBefore);
    auto form = makeForm();
    form->ui()->ExpressCheckBox->setChecked(true);
    form->ui()->ProfessionalCheckBox->setChecked(true);
    form->ui()->BtnUpdateSetting->click();
    // The empty element <amp/> must be opened up into a pair of tags to take its value, and the
    // lon beside the root tag must be replaced without disturbing that tag or the line ends.
    QCOMPARE(FFixture->ReadSetting(apExpress),
             QByteArray("<setting><lon>139.7</lon>\r\n<lat>35.7</lat>\r\n<amp>1.23</amp>\r\n</setting>\r\n"));
    QCOMPARE(FFixture->ReadSetting(apProfessional), settingAfter("139.7032048232", "35.6967763321"));
    // pref and city are missing from the file as well as areaCode, so the message lists all three,
    // in that order.
    const QString told =
        QStringLiteral("ファイル \"%1\" に areaCode、pref、city の要素がないため、その値は書き込みませんでした。"
                       "ほかの値は書き込みました。")
            .arg(FFixture->SettingPath(apExpress));
    // count() on a string list matches whole entries, so one box must hold exactly this text and
    // nothing more.
    QCOMPARE(FFixture->Boxes().Texts().count(told), 1);
    // Professional was written in full, so no box may mention its path.
    QVERIFY2(!FFixture->Boxes().Texts().join(u'\n').contains(FFixture->SettingPath(apProfessional)),
             qPrintable(FFixture->Boxes().Texts().join(u'\n')));
}

// Mixes a success that carries a remark with a refusal, to check that both go into a single box,
// each under its edition's name and in the order they were tried.
void TestSettingsUpdate::expressToldProfessionalRefused_oneBoxNamesBoth()
{
    // Express lacks areaCode (written, with a note); Professional holds lon twice (refused).
    FFixture->PutSetting(apExpress, "<setting>\r\n<lon>1</lon>\r\n<lat>2</lat>\r\n<amp/>\r\n</setting>\r\n");
    const QByteArray professional("<setting>\r\n<lon>1</lon>\r\n<lon>1</lon>\r\n<lat>2</lat>\r\n</setting>\r\n");
    FFixture->PutSetting(apProfessional, professional);
    auto form = makeForm();
    form->ui()->ExpressCheckBox->setChecked(true);
    form->ui()->ProfessionalCheckBox->setChecked(true);
    form->ui()->BtnUpdateSetting->click();
    QCOMPARE(FFixture->ReadSetting(apExpress),
             QByteArray("<setting>\r\n<lon>139.7</lon>\r\n<lat>35.7</lat>\r\n<amp>1.23</amp>\r\n</setting>\r\n"));
    // lat occurs once and could have been written, yet the whole file must stay as it was: a
    // refused file is not updated in part.
    QCOMPARE(FFixture->ReadSetting(apProfessional), professional);
    const QString expected =
        QStringLiteral("SignalNowExpress: 書き込みました。\n"
                       "ファイル \"%1\" に areaCode、pref、city の要素がないため、その値は書き込みませんでした。"
                       "ほかの値は書き込みました。\n\n"
                       "SignalNowProfessional: ファイル \"%2\" の 2 行目と 3 行目に lon の要素が 2 つあるため、"
                       "どちらに書き込むか定まりません。ファイルは更新しませんでした。")
            .arg(FFixture->SettingPath(apExpress), FFixture->SettingPath(apProfessional));
    QCOMPARE(FFixture->Boxes().Texts(), QStringList{expected});
    // A written file with values left out still counts as written for the note.
    QCOMPARE(ShownUpdateNote(*form), QStringLiteral("SignalNowExpress に書き込みました。"));
}

void TestSettingsUpdate::readOnlyFile_saysItCannotBeWritten_otherEditionWritten()
{
    // chmod 0444. The program refuses a file without write permission for every user, root (as
    // CI runs) included, whom the system would let write.
    FFixture->PutSetting(apExpress, settingBefore);
    FFixture->PutSetting(apProfessional, settingBefore);
    // The permission is taken away after PutSetting(), which has to write the file first, and
    // before the click that must respect it.
    QVERIFY(QFile::setPermissions(FFixture->SettingPath(apExpress),
                                  QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    auto form = makeForm();
    form->ui()->ExpressCheckBox->setChecked(true);
    form->ui()->ProfessionalCheckBox->setChecked(true);
    form->ui()->BtnUpdateSetting->click();
    // It exists: not "cannot be created", but why it cannot be written and what to do.
    const QString expected =
        QStringLiteral(
            "SignalNowExpress: ファイル \"%1\" に書き込めません。読み取り専用のファイルか、書き込む許可がありません。"
            "ファイルの読み取り専用を外すか、書き込む許可を与えてから、もう一度お試しください。\n\n"
            "SignalNowProfessional: 書き込みました。")
            .arg(FFixture->SettingPath(apExpress));
    QCOMPARE(FFixture->Boxes().Texts(), QStringList{expected});
    // The contents are compared as well as the message, because as root a write would succeed in
    // spite of the mode.
    QCOMPARE(FFixture->ReadSetting(apExpress), settingBefore);
    QCOMPARE(FFixture->ReadSetting(apProfessional), settingAfter("139.7032048232", "35.6967763321"));
    QCOMPARE(ShownUpdateNote(*form), QStringLiteral("SignalNowProfessional に書き込みました。"));
}

void TestSettingsUpdate::declaredUtf16OverUtf8Bytes_japaneseWritten()
{
    // A string writer's XML saved as bytes: UTF-8 without a mark under a utf-16 declaration. The
    // client reads it by its bytes, and so it is written.
    const TClientSettingFile declaredUtf16 =
        TClientSettingFile().Declaration(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-16\"?>"));
    // Works on a copy of declaredUtf16, as the expected bytes below do, so both share the same
    // declaration and differ in the place values alone.
    const QByteArray before = TClientSettingFile(declaredUtf16)
                                  .Lon(QStringLiteral("135.5"))
                                  .Lat(QStringLiteral("34.6"))
                                  .AreaCode(QStringLiteral("520"))
                                  .Amp(QStringLiteral("1.1"))
                                  .Pref(QStringLiteral("大阪府"))
                                  .City(QStringLiteral("大阪市"))
                                  .Utf8();
    FFixture->PutSetting(apExpress, before);
    auto form = makeForm();
    // Japanese text is what makes the case telling: the ASCII values of typedPlace would not show
    // whether characters outside ASCII come out as UTF-8.
    form->ui()->PrefBox->setText(QStringLiteral("東京都"));
    form->ui()->CityBox->setText(QStringLiteral("千代田区"));
    form->ui()->ExpressCheckBox->setChecked(true);
    form->ui()->BtnUpdateSetting->click();
    QCOMPARE(FFixture->Boxes().Texts(), QStringList());
    // The declaration must still say utf-16 while the bytes stay UTF-8. Pref and City are set
    // after Place() so that the Japanese values stand and not those of typedPlace.
    QCOMPARE(FFixture->ReadSetting(apExpress),
             TClientSettingFile(declaredUtf16)
                 .Place(typedPlace)
                 .Pref(QStringLiteral("東京都"))
                 .City(QStringLiteral("千代田区"))
                 .Utf8());
    QCOMPARE(ShownUpdateNote(*form), QStringLiteral("SignalNowExpress に書き込みました。"));
}

void TestSettingsUpdate::oddPlace_askedOnce_data()
{
    QTest::addColumn<QString>("longitude");
    QTest::addColumn<QString>("latitude");
    QTest::addColumn<QString>("areaName");
    QTest::addColumn<QString>("areaCode");
    QTest::addColumn<QString>("amplification");
    // The points the question must list, without their bullet; an empty list means that no
    // question may be asked.
    QTest::addColumn<QStringList>("odd");
    // Whether the files are to be written in the end. In rows with a question it is also the
    // answer given.
    QTest::addColumn<bool>("yes");
    const QString emptyCode = QStringLiteral("エリアコードが空です。");
    const QString emptyAmp = QStringLiteral("地盤増幅率が空です。");
    QTest::newRow("straight after start: no area code, no amplification; No writes nothing")
        << "139.6917"
        << "35.6894"
        << ""
        << ""
        << "" << QStringList{emptyCode, emptyAmp} << false;
    QTest::newRow("the same place, Yes: written as it is") << "139.6917"
                                                           << "35.6894"
                                                           << ""
                                                           << ""
                                                           << "" << QStringList{emptyCode, emptyAmp} << true;
    // 2.35 lies outside 122 to 154 and 48.85 outside 20 to 46, yet the question lists the place
    // once, not once per coordinate. The empty area name is no point of its own.
    QTest::newRow("outside Japan, No") << "2.35"
                                       << "48.85"
                                       << ""
                                       << "350"
                                       << "1.23"
                                       << QStringList{QStringLiteral(
                                              "日本の範囲（北緯20〜46度、東経122〜154度）の外の場所です。")}
                                       << false;
    QTest::newRow("a code the area table does not hold, Yes")
        << "139.7"
        << "35.7"
        << ""
        << "999"
        << "1.23" << QStringList{QStringLiteral("エリアコード「999」はエリアの表にありません。")} << true;
    // Name and code are each valid alone; it is the pair that is odd. The last row has the same
    // code 350 with its own name and must pass without a question.
    QTest::newRow("another area's name beside the code, No")
        << "139.7"
        << "35.7" << QStringLiteral("石狩地方北部") << "350"
        << "1.23"
        << QStringList{QStringLiteral(
               "エリア名「石狩地方北部」はエリアコード「350」のエリア名「東京都２３区」と違います。")}
        << false;
    QTest::newRow("a whole place: no question") << "139.7"
                                                << "35.7" << QStringLiteral("東京都２３区") << "350"
                                                << "1.23" << QStringList() << true;
}

// Follows one odd place through the question and its answer: with No both files keep their bytes,
// with Yes the values are written just as they were entered, empty ones included.
void TestSettingsUpdate::oddPlace_askedOnce()
{
    QFETCH(QString, longitude);
    QFETCH(QString, latitude);
    QFETCH(QString, areaName);
    QFETCH(QString, areaCode);
    QFETCH(QString, amplification);
    QFETCH(QStringList, odd);
    QFETCH(bool, yes);
    FFixture->PutSetting(apExpress, settingBefore);
    FFixture->PutSetting(apProfessional, settingBefore);
    auto form = makeForm();
    Ui::PelmorForm* ui = form->ui();
    ui->LongitudeBox->setText(longitude);
    ui->LatitudeBox->setText(latitude);
    // The details entered again for these coordinates.
    for (QLineEdit* box : {ui->PrefBox, ui->CityBox, ui->AmplificationBox}) {
        // The box is cleared first because QLineEdit sends no textChanged when it is given the
        // text it already holds, and the form would not notice the details being entered again.
        const QString text = box->text();
        box->clear();
        box->setText(text);
    }
    // Set after the coordinates and the loop, so that the row's own values, the amplification
    // among them, are the last ones entered.
    ui->AreaNameBox->setText(areaName);
    ui->AreaCodeBox->setText(areaCode);
    ui->AmplificationBox->setText(amplification);
    ui->ExpressCheckBox->setChecked(true);
    ui->ProfessionalCheckBox->setChecked(true);
    FFixture->Boxes().SetAnswer(yes ? QMessageBox::Yes : QMessageBox::NoButton); // no answer: the default, No
    ui->BtnUpdateSetting->click();
    if (odd.isEmpty()) {
        QCOMPARE(FFixture->Boxes().Texts(), QStringList());
    } else {
        QCOMPARE(FFixture->Boxes().Texts().size(), 1); // one question for both editions
        const QString question = FFixture->Boxes().Texts().at(0);
        for (const QString& point : odd) {
            QVERIFY2(question.contains(QStringLiteral("・") + point), qPrintable(question));
        }
        // The loop above shows that the expected points are there, this that there are no others:
        // the first row, with an empty code and an empty amplification, must have exactly two
        // bullets.
        QCOMPARE(question.count(u'・'), odd.size());
    }
    const QByteArray expressAfter = FFixture->ReadSetting(apExpress);
    if (!yes) {
        QCOMPARE(expressAfter, settingBefore);
        QCOMPARE(FFixture->ReadSetting(apProfessional), settingBefore);
        QCOMPARE(ShownUpdateNote(*form), QString());
        return;
    }
    // The tab before and the line end after are part of the match, so the layout is checked with
    // the value. With an empty code the next line looks for <areaCode></areaCode>, a pair of tags
    // with nothing between.
    QVERIFY(expressAfter.contains("\t<lon>" + longitude.toUtf8() + "</lon>\r\n"));
    QVERIFY(expressAfter.contains("\t<areaCode>" + areaCode.toUtf8() + "</areaCode>\r\n"));
    QVERIFY(expressAfter.contains("\t<amp>" + amplification.toUtf8() + "</amp>\r\n"));
    // Only a change is asked for here, as Professional stores shifted coordinates that the rows do
    // not list.
    QVERIFY(FFixture->ReadSetting(apProfessional) != settingBefore);
}

// Digits typed through a Japanese input method must turn into ASCII in the box itself, and reach
// the file with the precision the user gave.
void TestSettingsUpdate::fullWidthInput_writesAsciiDigits()
{
    FFixture->PutSetting(apExpress, settingBefore);
    auto form = makeForm();
    Ui::PelmorForm* ui = form->ui();
    form->show();
    // The click and the focus below need a window that is really on the screen.
    QVERIFY(QTest::qWaitForWindowExposed(form));
    QTest::mouseClick(ui->CheckBox1, Qt::LeftButton); // unlinked: the coordinates can be typed
    // Must hold before the commits: a read-only QLineEdit ignores input method events, and the
    // texts below would then never arrive.
    QVERIFY(!ui->LongitudeBox->isReadOnly());
    // What the input method hands the box when the user confirms full-width digits.
    const auto commit = [](QLineEdit* box, const QString& text) {
        box->setFocus();
        box->clear();
        QInputMethodEvent event;
        event.setCommitString(text);
        // sendEvent() delivers the event before it returns, so it can live on the stack and the
        // box holds its text when commit() ends.
        QApplication::sendEvent(box, &event);
    };
    // The same point as the details were entered for, written with other digits.
    commit(ui->LongitudeBox, QStringLiteral("１３９．７０"));
    commit(ui->LatitudeBox, QStringLiteral("３５．７００"));
    // The trailing zeros stay: 139.70 is not shortened to 139.7, though both are the same number.
    QCOMPARE(ui->LongitudeBox->text(), QStringLiteral("139.70"));
    QCOMPARE(ui->LatitudeBox->text(), QStringLiteral("35.700"));
    ui->ExpressCheckBox->setChecked(true);
    ui->BtnUpdateSetting->click();
    // No question either: 139.70 and 35.700 equal the 139.7 and 35.7 of typedPlace as numbers, so
    // the details still belong to this point.
    QCOMPARE(FFixture->Boxes().Texts(), QStringList());
    const QByteArray after = FFixture->ReadSetting(apExpress);
    QVERIFY2(after.contains("\t<lon>139.70</lon>\r\n\t<lat>35.700</lat>\r\n"), after.constData());
}

// The question must let the user compare old and new for each ticked edition, even where the old
// values cannot be had.
void TestSettingsUpdate::question_showsEachEditionsCurrentAndNewPlace()
{
    FFixture->PutSetting(apExpress, settingBefore);
    // Creates a folder with the setting file's own name, so something exists at the path but
    // cannot be read as a file.
    QVERIFY(QDir().mkpath(FFixture->SettingPath(apProfessional))); // a folder: no place to read
    auto form = makeForm();
    Ui::PelmorForm* ui = form->ui();
    ui->AmplificationBox->clear(); // odd: the question is asked
    ui->ExpressCheckBox->setChecked(true);
    ui->ProfessionalCheckBox->setChecked(true);
    ui->BtnUpdateSetting->click();
    QCOMPARE(FFixture->Boxes().Texts().size(), 1);
    const QString question = FFixture->Boxes().Texts().at(0);
    // The left values come from settingBefore, the right ones from the form. Empty fields, here
    // the area name and the cleared amplification, are shown as （なし） and not as a blank.
    QVERIFY2(question.contains(QStringLiteral("SignalNowExpress（現在 → 新しい値）\n"
                                              "  エリア名: 石狩地方北部 → （なし）\n"
                                              "  エリアコード: 100 → 351\n"
                                              "  経度: 135.5 → 139.7\n"
                                              "  緯度: 34.6 → 35.7\n"
                                              "  地盤増幅率: 1.1 → （なし）")),
             qPrintable(question));
    // （なし） means known to be empty, ？ means not known: with an unreadable file the current side
    // must use the second, and the new side is still shown.
    QVERIFY2(question.contains(QStringLiteral("SignalNowProfessional（現在 → 新しい値）\n"
                                              "  現在の場所は設定ファイルから読めません。\n"
                                              "  エリア名: ？ → （なし）")),
             qPrintable(question));
    QCOMPARE(FFixture->ReadSetting(apExpress), settingBefore); // answered No
}

PELMOR_GUI_TEST_MAIN(TestSettingsUpdate)
#include "TestSettingsUpdate.moc"
