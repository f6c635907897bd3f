// The preset list below the form: its order and names, each change in the file at once, and a
// file that could not be read or written never losing what the user has.

#include "common/PelmorError.h"
#include "settings/PresetList.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include "tests/support/TestFiles.h"

namespace {
TCurrentPlaceRec placeNumbered(int n)
{
    const QString number = QString::number(n);
    return TCurrentPlaceRec{QStringLiteral("地点") + number,
                            QStringLiteral("139.%1").arg(n),
                            QStringLiteral("35.%1").arg(n),
                            QStringLiteral("東京都千代田区丸の内") + number,
                            QStringLiteral("東京都"),
                            QStringLiteral("千代田区"),
                            QStringLiteral("東京都２３区"),
                            QStringLiteral("350"),
                            QStringLiteral("1.%1").arg(n)};
}

QStringList names(const QList<TCurrentPlaceRec>& places)
{
    QStringList result;
    for (const TCurrentPlaceRec& place : places) {
        result << place.Name;
    }
    return result;
}

// Every field of every preset, so that a comparison names what differs.
QStringList fieldsOf(const QList<TCurrentPlaceRec>& places)
{
    QStringList result;
    for (const TCurrentPlaceRec& p : places) {
        result << QStringList{p.Name,
                              p.Longitude,
                              p.Latitude,
                              p.Address,
                              p.Prefname,
                              p.CityName,
                              p.AreaName,
                              p.AreaCode,
                              p.Amplification}
                      .join(u'|');
    }
    return result;
}

// Gives the message of the EPelmorError thrown by the action, or an empty string when it ended
// normally. Other exceptions pass through and fail the test.
QString messageOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const EPelmorError& e) {
        return e.Message();
    }
    return {};
}
} // namespace

// Most tests compare two views of the same presets: what TPresetList holds, and what InFile()
// reads from the disk behind the list's back.
class TestPresetList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void changes_eachInTheFileAtOnce();
    void randomChanges_fileAlwaysHoldsTheList();
    void rename_oneTrimmedLine_emptyChangesNothing();
    void unreadableFile_everyChangeRefused_fileKept();
    void failedWrite_listKeepsTheChange_endTriesAgain();
    void addedAndDeleted_noFileLeft();
    void copiedFromProgramFolder_saidOnce();

private:
    QString FilesFolder() const { return FDir->filePath(QStringLiteral("files")); }
    QString ProgramFolder() const { return FDir->filePath(QStringLiteral("program")); }
    QString PresetPath() const { return FilesFolder() + QStringLiteral("/CurrentPlace.ini"); }
    // Reads the file anew at each call, so it shows what the next start would see and nothing that
    // is merely held in memory.
    QList<TCurrentPlaceRec> InFile() const { return ReadCurrentPlaces(TPlaceIni(PresetPath())); }

    std::unique_ptr<QTemporaryDir> FDir;
};

void TestPresetList::init()
{
    // A new folder for each test, which leaves no preset file from the one before. Both subfolders
    // exist but are empty, so a test that wants a file must write it itself.
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir().mkpath(FilesFolder()));
    QVERIFY(QDir().mkpath(ProgramFolder()));
}

void TestPresetList::changes_eachInTheFileAtOnce()
{
    TPresetList list;
    QCOMPARE(list.Load(FilesFolder(), ProgramFolder()), QString());
    QCOMPARE(list.Count(), 0);

    list.AddUnnamed(placeNumbered(1));
    list.AddUnnamed(placeNumbered(2));
    // Unnamed presets share one name and are both kept: presets are told apart by their position
    // and not by their name.
    QCOMPARE(names(InFile()), (QStringList{u"名無し"_qs, u"名無し"_qs}));
    QCOMPARE(InFile().at(1).Amplification, u"1.2"_qs);

    list.Rename(0, u"自宅"_qs);
    list.Overwrite(0, placeNumbered(3)); // the name stays, every other field is the place's
    TCurrentPlaceRec expected = placeNumbered(3);
    expected.Name = u"自宅"_qs;
    // value(0) gives an empty string if the file holds no preset, so a missing record fails the
    // comparison where at(0) would stop the program.
    QCOMPARE(fieldsOf(InFile()).value(0), fieldsOf({expected}).value(0));

    list.Delete(1);
    QCOMPARE(fieldsOf(InFile()), fieldsOf(list.Places()));
    QCOMPARE(names(InFile()), QStringList{u"自宅"_qs});

    // Read again at the next start, the presets are what the list held.
    list.Close();
    TPresetList again;
    again.Load(FilesFolder(), ProgramFolder());
    QCOMPARE(fieldsOf(again.Places()), fieldsOf({expected}));

    // One preset is left, so 0 is the only valid position and 1 is just past the end. The call
    // must throw and leave the list as it was.
    QCOMPARE(messageOf([&] {
                 again.Delete(1);
             }),
             u"プリセットの番号 1 は範囲外です。"_qs);
    QCOMPARE(again.Count(), 1);
}

void TestPresetList::randomChanges_fileAlwaysHoldsTheList()
{
    // Whatever the user does, in whatever order, the file holds the list after every change, and
    // the list is what a plain list of records would be after the same steps.
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    TPresetList list;
    list.Load(FilesFolder(), ProgramFolder());
    // The plain model: each step is done to it and to the list, and both must agree afterwards.
    QList<TCurrentPlaceRec> oracle;
    QStringList steps;
    for (int step = 0; step < 60; ++step) {
        const int action = random.bounded(4);
        const int count = static_cast<int>(oracle.size());
        // With no presets there is no valid row. The -1 is not used, because an empty list leads
        // to the add branch whatever the action drawn.
        const int row = count > 0 ? random.bounded(count) : -1;
        const TCurrentPlaceRec place = placeNumbered(step);
        if (action == 0 || count == 0) {
            steps << u"add"_qs;
            list.AddUnnamed(place);
            TCurrentPlaceRec added = place;
            added.Name = u"名無し"_qs;
            oracle.append(added);
        } else if (action == 1) {
            steps << QStringLiteral("overwrite %1").arg(row);
            list.Overwrite(row, place);
            // The name is saved before the record is replaced, since overwriting a preset must
            // keep the name the user gave it.
            const QString name = oracle.at(row).Name;
            oracle[row] = place;
            oracle[row].Name = name;
        } else if (action == 2) {
            steps << QStringLiteral("delete %1").arg(row);
            list.Delete(row);
            oracle.removeAt(row);
        } else {
            steps << QStringLiteral("rename %1").arg(row);
            // The blanks on both sides are meant to be trimmed, so the model gets the name without
            // them.
            list.Rename(row, QStringLiteral(" 名前%1 ").arg(step));
            oracle[row].Name = QStringLiteral("名前%1").arg(step);
        }
        const QByteArray why = QStringLiteral("seed %1: %2").arg(seed).arg(steps.join(u", ")).toUtf8();
        QVERIFY2(fieldsOf(list.Places()) == fieldsOf(oracle), why.constData());
        // After the last preset is deleted the file may be gone. While presets are left, the file
        // must match the model in every field.
        QVERIFY2(fieldsOf(InFile()) == fieldsOf(oracle) || (oracle.isEmpty() && !QFile::exists(PresetPath())),
                 why.constData());
    }
}

void TestPresetList::rename_oneTrimmedLine_emptyChangesNothing()
{
    TPresetList list;
    list.Load(FilesFolder(), ProgramFolder());
    list.AddUnnamed(placeNumbered(1));
    // A pasted line break is kept by the file as a space; the list holds the name as it will be
    // read at the next start: blanks trimmed, an ideographic space the user typed kept.
    QCOMPARE(list.Rename(0, u"  東京\r\n駅\u3000"_qs), u"東京 駅\u3000"_qs);
    // An empty name is refused quietly: the call gives back the name still in force, which a form
    // can show again.
    QCOMPARE(list.Rename(0, QString()), u"東京 駅\u3000"_qs);
    QCOMPARE(names(InFile()), QStringList{u"東京 駅\u3000"_qs});
}

void TestPresetList::unreadableFile_everyChangeRefused_fileKept()
{
    // A link to itself is there but cannot be read.
    QVERIFY(QFile::link(PresetPath(), PresetPath()));
    TPresetList list;
    QVERIFY(messageOf([&] {
                list.Load(FilesFolder(), ProgramFolder());
            }).startsWith(u"ファイル "_qs + PresetPath() + u" は開けません。"_qs));
    const QString refused =
        QStringLiteral("プリセットのファイル %1 を読み込めなかったため、プリセットは変更できません。")
            .arg(PresetPath());
    QCOMPARE(messageOf([&] {
                 list.AddUnnamed(placeNumbered(1));
             }),
             refused);
    // The refused preset must not enter the list either, or the user would see something that will
    // not be saved.
    QCOMPARE(list.Count(), 0);
    // Closing is a second chance to write, so it too must leave the file alone after a failed
    // load. The link still pointing to itself shows that nothing replaced it.
    list.Close();
    QCOMPARE(QFileInfo(PresetPath()).symLinkTarget(), PresetPath());
}

void TestPresetList::failedWrite_listKeepsTheChange_endTriesAgain()
{
    WriteBytes(PresetPath(), "[CP0]\r\nName=x\r\nLongitude=139\r\nLatitude=35\r\n");
    TPresetList list;
    list.Load(FilesFolder(), ProgramFolder());
    // A folder in the file's place: the write cannot replace it, root or not.
    QVERIFY(QFile::remove(PresetPath()));
    QVERIFY(QDir().mkdir(PresetPath()));
    const QString message = messageOf([&] {
        list.AddUnnamed(placeNumbered(1));
    });
    QVERIFY2(message.startsWith(u"ファイル \""_qs + PresetPath() + u"\" を作成できません。"_qs), qPrintable(message));
    // The add threw, yet the new preset is in the list: a failed write reports the error but
    // doesn't take back what the user entered.
    QCOMPARE(names(list.Places()), (QStringList{u"x"_qs, u"名無し"_qs}));

    QVERIFY(QDir().rmdir(PresetPath()));
    // Close() writes the change that is still pending, now that the way is free, and the preset
    // read at the start is kept beside the new one.
    list.Close();
    QCOMPARE(names(InFile()), (QStringList{u"x"_qs, u"名無し"_qs}));
}

void TestPresetList::addedAndDeleted_noFileLeft()
{
    TPresetList list;
    list.Load(FilesFolder(), ProgramFolder());
    list.AddUnnamed(placeNumbered(1));
    QVERIFY(QFile::exists(PresetPath()));
    list.Delete(0);
    // The file has to be gone after closing. An emptied list leaves no file behind, so the next
    // start finds the same state as before the first preset.
    list.Close();
    QVERIFY(!QFile::exists(PresetPath()));
}

void TestPresetList::copiedFromProgramFolder_saidOnce()
{
    const QByteArray left = "[CP0]\r\nName=beside\r\nLongitude=139\r\nLatitude=35\r\n";
    WriteBytes(ProgramFolder() + QStringLiteral("/CurrentPlace.ini"), left);
    TPresetList list;
    const QString note = list.Load(FilesFolder(), ProgramFolder());
    // Load() returns a note for the user when it copied a file, and that note names the new place
    // in the platform's own path style.
    QVERIFY2(note.contains(QDir::toNativeSeparators(PresetPath())), qPrintable(note));
    QCOMPARE(names(list.Places()), QStringList{u"beside"_qs});
    // Compared byte for byte: the file is copied as it is, not read and written anew in the list's
    // own form.
    QCOMPARE(ReadBytes(PresetPath()), left);

    TPresetList again;
    // The preset file now exists in the files folder, so nothing is copied again and the note
    // stays empty.
    QCOMPARE(again.Load(FilesFolder(), ProgramFolder()), QString());
}

// The preset list is tested without the form that shows it, so no graphical application is
// started.
QTEST_GUILESS_MAIN(TestPresetList)
#include "TestPresetList.moc"
