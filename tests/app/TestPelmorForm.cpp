/*
 * Checks the settings form from outside, finding its controls by object name: layout and captions,
 * the preset list with its context menu, how it opens, snaps and closes, and its icon. Each test
 * gets a fresh fixture from init, puts needed files in place, then calls Make for the form and
 * usually shows it, because the edition boxes, the window title and the visibility checks depend
 * on show. The map browser is checked only for its place in the panel and never for what it
 * displays. Test functions with a table take their cases from the function of the same name ending
 * in _data.
 */
#include "app/PelmorUnit.h"
#include "common/ErrorLog.h"
#include "map/WebBrowser.h"

#include <QAction>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QFontInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>

#include "tests/TestSupport.h"
#include "tests/support/FormFixture.h"

// Qt Test runs init and cleanup around every row of a _data table, not just once per function. No
// row can therefore lean on the form or the files an earlier row left in its fixture, and rows can
// be reordered or run alone.
class TestPelmorForm : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void componentGeometry_data();
    void componentGeometry();
    void labelledBoxes_data();
    void labelledBoxes();
    void designedStateAndTexts();
    void tabOrder();
    void listColumnsAndMenu();
    void windowMode_data();
    void windowMode();
    void editionCheckBoxes_data();
    void editionCheckBoxes();
    void snapToEdges_data();
    void snapToEdges();
    void closeRunsFormDestroyOnce_data();
    void closeRunsFormDestroyOnce();
    void everyCaptionShowsItsWholeText();
    void wholeWindowOnScreen();
    void menuOffersRowItemsOnlyWithSelectedRow();
    void addItemNamesTheMissingFields_data();
    void addItemNamesTheMissingFields();
    void programIconInEverySize();

private:
    // Gives out the form by reference through Make. Such a reference is good only until the
    // fixture's Close or the reset in cleanup, so a test that calls Close itself must not touch
    // the form afterwards.
    std::unique_ptr<TFormFixture> FFixture;
};

namespace {
// Looks through the whole tree below the form, so controls inside group boxes are found too. A
// missing name and a control of another type than T both end in qFatal, which aborts the whole
// test run. That is why callers use the result without a null check, and why this also works in
// expressions, where QVERIFY could not be used.
template <typename T = QWidget> T* control(QWidget* form, const char* name)
{
    auto* w = form->findChild<T*>(QLatin1String(name));
    if (w == nullptr) {
        qFatal("no control %s", name);
    }
    return w;
}
} // namespace

void TestPelmorForm::init()
{
    // A new object each time, so fields, presets and edition files start afresh for each row. The
    // message box mode is passed here; the one test that expects a box sets up its own TBoxCloser.
    FFixture = std::make_unique<TFormFixture>(TFormFixture::TBoxes::bxLeftOpen);
}

void TestPelmorForm::cleanup()
{
    FFixture.reset();
}

void TestPelmorForm::componentGeometry_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("geometry");
    // Rectangles are x, y, width, height in the parent's coordinates, not the form's. AddressBox
    // at x 48 inside GroupBox4, which starts at 375, is therefore at 423 in the form. Moving a
    // control to another parent needs both the parent name and the numbers changed.
    const struct
    {
        const char* name;
        const char* parent;
        QRect rect;
    } rows[] = {
        {"Label1", "PelmorForm", {376, 4, 305, 13}},
        {"Base", "PelmorForm", {0, 3, 358, 442}},
        {"GroupBox6", "PelmorForm", {375, 67, 320, 54}},
        {"BtnSNGetDetails", "PelmorForm", {449, 24, 75, 25}},
        {"GroupBox4", "PelmorForm", {375, 127, 320, 154}},
        {"GroupBox5", "PelmorForm", {375, 296, 320, 147}},
        {"BtnUpdateSetting", "PelmorForm", {536, 24, 75, 25}},
        {"Button1", "PelmorForm", {624, 24, 75, 25}},
        {"CheckBox1", "PelmorForm", {378, 28, 65, 17}},
        {"ExpressCheckBox", "GroupBox6", {24, 24, 121, 17}},
        {"ProfessionalCheckBox", "GroupBox6", {168, 24, 129, 17}},
        {"AddressBox", "GroupBox4", {48, 46, 215, 21}},
        {"AreaNameBox", "GroupBox4", {48, 94, 81, 21}},
        {"AreaCodeBox", "GroupBox4", {214, 94, 49, 21}},
        {"AmplificationBox", "GroupBox4", {182, 118, 81, 21}},
        {"BtnPosFromAddress", "GroupBox4", {269, 44, 44, 25}},
        {"LongitudeBox", "GroupBox4", {48, 22, 118, 21}},
        {"LatitudeBox", "GroupBox4", {200, 22, 113, 21}},
        {"LinkLabel1", "GroupBox4", {48, 120, 55, 22}},
        {"PrefBox", "GroupBox4", {48, 70, 81, 21}},
        {"CityBox", "GroupBox4", {182, 70, 81, 21}},
        {"ListView1", "GroupBox5", {2, 24, 316, 121}},
    };
    for (const auto& row : rows) {
        QTest::newRow(row.name) << QString::fromLatin1(row.name) << QString::fromLatin1(row.parent) << row.rect;
    }
}

void TestPelmorForm::componentGeometry()
{
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    TPelmorForm& form = FFixture->Make();
    QWidget* w = form.findChild<QWidget*>(name);
    QVERIFY(w != nullptr);
    // The parent is compared first because the position means nothing without it.
    QCOMPARE(w->parentWidget()->objectName(), parent);
    // Captions grow to their text in this system's font (moving a little left where the room on
    // the right ends); a box gives up a few pixels on its left to its caption; everything else
    // is exactly as designed.
    const bool grows = name == QLatin1String("Label1") || name.contains(QLatin1String("CheckBox"));
    // Three kinds of tolerance. Label1 is designed at x 376, 305 wide, so it ends at pixel 680: it
    // may start anywhere from 364 to 376 and end from 680 to 704 in the 705-pixel form. AddressBox
    // must still end at 262 but may start from 48 to 56. LinkLabel1 is matched by neither name
    // test and is no line edit, so it has to be exact, like buttons and group boxes.
    if (grows) {
        QCOMPARE(w->y(), geometry.y());
        QCOMPARE(w->height(), geometry.height());
        QVERIFY(w->x() <= geometry.x() && w->x() >= geometry.x() - 12);
        QVERIFY(w->geometry().right() >= geometry.right());
        QVERIFY(w->geometry().right() < w->parentWidget()->width());
    } else if (qobject_cast<QLineEdit*>(w) != nullptr) {
        QCOMPARE(w->geometry().right(), geometry.right());
        QCOMPARE(w->y(), geometry.y());
        QCOMPARE(w->height(), geometry.height());
        QVERIFY(w->x() >= geometry.x() && w->x() <= geometry.x() + 8);
    } else {
        QCOMPARE(w->geometry(), geometry);
    }
}

// The width is the designed minimum, not the expected value, since a caption may be wider in the
// system's font. Each label is found through its box's name with "Label" appended, so a renamed
// box needs its label renamed too.
void TestPelmorForm::labelledBoxes_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("labelWidth");
    QTest::newRow("address") << "AddressBox" << QStringLiteral("住所:") << 28;
    QTest::newRow("area name") << "AreaNameBox" << QStringLiteral("エリア名:") << 41;
    QTest::newRow("area code") << "AreaCodeBox" << QStringLiteral("エリアコード:") << 56;
    QTest::newRow("amplification keeps its spelling") << "AmplificationBox" << QStringLiteral("地盤増福率:") << 64;
    QTest::newRow("longitude") << "LongitudeBox" << QStringLiteral("経度:") << 28;
    QTest::newRow("latitude") << "LatitudeBox" << QStringLiteral("緯度:") << 28;
    QTest::newRow("prefecture, dotted") << "PrefBox" << QStringLiteral("都..県:") << 36;
    QTest::newRow("municipality, dotted") << "CityBox" << QStringLiteral("市...:") << 28;
}

void TestPelmorForm::labelledBoxes()
{
    QFETCH(QString, box);
    QFETCH(QString, caption);
    QFETCH(int, labelWidth);
    TPelmorForm& form = FFixture->Make();
    auto* edit = form.findChild<QLineEdit*>(box);
    auto* label = form.findChild<QLabel*>(box + QStringLiteral("Label"));
    QVERIFY(edit != nullptr && label != nullptr);
    QCOMPARE(label->text(), caption);
    // The buddy ties the caption to its box for keyboard access and for assistive tools; matching
    // names alone would not set it.
    QCOMPARE(label->buddy(), edit);
    // The caption sits to the left of its box, 3 pixels apart, at least as wide as designed and
    // wide enough for its text when there is room.
    QVERIFY(label->geometry().width() >= labelWidth);
    QVERIFY(label->geometry().left() >= 1);
    // A left edge at 1 or 2 means the caption has used up the room to its left, and only then may
    // it be narrower than its text.
    if (label->geometry().left() > 2) {
        QVERIFY(label->geometry().width() >= label->sizeHint().width());
    }
    QCOMPARE(label->geometry().height(), 13);
    // QRect's right() is the last pixel inside, hence the extra 1. With a box at x 48 the
    // caption's last pixel is 44, leaving 45, 46 and 47 free.
    QCOMPARE(label->geometry().right() + 1 + 3, edit->geometry().left());
}

void TestPelmorForm::designedStateAndTexts()
{
    // The form is deliberately not shown here. The title is still the designed one at this point,
    // while windowMode expects a different one after show.
    TPelmorForm& form = FFixture->Make();
    QCOMPARE(form.size(), QSize(705, 451));
    // Equal limits, together with the size above, mean that the user cannot resize the window.
    QCOMPARE(form.minimumSize(), form.maximumSize());
    QCOMPARE(form.windowTitle(), QStringLiteral("PelmorForm"));
    QCOMPARE(form.font().pointSize(), 8);
    QVERIFY(control<QCheckBox>(&form, "CheckBox1")->isChecked());
    QCOMPARE(control<QCheckBox>(&form, "CheckBox1")->text(), QStringLiteral("地図連動"));
    // The state that goes with CheckBox1 being checked at the start: coordinates and the
    // amplification factor are locked, the address and area fields can be edited.
    const std::pair<const char*, bool> readOnly[] = {
        {"AddressBox", false},
        {"AreaNameBox", false},
        {"AreaCodeBox", false},
        {"PrefBox", false},
        {"CityBox", false},
        {"LongitudeBox", true},
        {"LatitudeBox", true},
        {"AmplificationBox", true},
    };
    for (const auto& [name, expected] : readOnly) {
        QVERIFY2(control<QLineEdit>(&form, name)->isReadOnly() == expected, name);
    }
    const std::pair<const char*, QString> captions[] = {
        {"BtnSNGetDetails", QStringLiteral("詳細取得")},
        {"BtnUpdateSetting", QStringLiteral("設定更新")},
        {"Button1", QStringLiteral("閉じる")},
        {"BtnPosFromAddress", QStringLiteral("検索")},
    };
    for (const auto& [name, text] : captions) {
        QCOMPARE(control<QPushButton>(&form, name)->text(), text);
    }
    QCOMPARE(control<QGroupBox>(&form, "GroupBox6")->title(), QStringLiteral("設定ファイル"));
    QCOMPARE(control<QGroupBox>(&form, "GroupBox4")->title(), QStringLiteral("現在地の詳細データ"));
    QCOMPARE(control<QGroupBox>(&form, "GroupBox5")->title(), QStringLiteral("プリセット現在地"));
    QCOMPARE(control<QLabel>(&form, "Label1")->text(),
             QStringLiteral("必ずSignalNowExpress/Professionalを事前に終了させてください。"));
    auto* link = control<QLabel>(&form, "LinkLabel1");
    QVERIFY(link->text().contains(QStringLiteral("j-SHIS版")));
    QCOMPARE(link->toolTip(), QStringLiteral(JSHIS_HOME_PAGE));
    QCOMPARE(control(&form, "ListView1")->toolTip(), QStringLiteral("右クリックで操作"));
    // The browser fills the panel's client area.
    auto* base = control<QFrame>(&form, "Base");
    QCOMPARE(form.WebBrowser1()->parentWidget(), base);
    QCOMPARE(form.WebBrowser1()->geometry(), base->contentsRect().adjusted(1, 1, -1, -1));
    // The panel is 358 by 442. Its frame takes 4 pixels in each direction, leaving 354 by 438, and
    // the one-pixel inset on every side takes 2 more. This fixed size catches a changed frame
    // style, which the relative check before it would follow without complaint.
    QCOMPARE(form.WebBrowser1()->size(), QSize(352, 436));
}

void TestPelmorForm::tabOrder()
{
    TPelmorForm& form = FFixture->Make();
    // The browser's own inner widgets join the chain after it, so the check starts behind it.
    const QStringList order = FormTabStops();
    // Compares neighbouring pairs, so what comes after the last stop is not checked. The focus
    // chain is a ring of all the form's widgets, which means the inner loop always ends, at the
    // latest when it comes back round to the starting control.
    for (qsizetype i = 0; i + 1 < order.size(); ++i) {
        QWidget* from = control(&form, qPrintable(order[i]));
        QWidget* next = from->nextInFocusChain();
        // Skip what takes no focus by tab (labels, group boxes) and the inner widgets a compound
        // control brings with it.
        while (next != nullptr && (next->objectName().isEmpty() || !(next->focusPolicy() & Qt::TabFocus))) {
            next = next->nextInFocusChain();
        }
        // The message is built with a guard for a null next, so that a broken chain is reported
        // instead of crashing the test.
        QVERIFY2(next != nullptr && next->objectName() == order[i + 1],
                 qPrintable(QStringLiteral("%1 -> %2").arg(order[i], next ? next->objectName() : QString())));
    }
}

void TestPelmorForm::listColumnsAndMenu()
{
    TPelmorForm& form = FFixture->Make();
    auto* list = control<QTreeWidget>(&form, "ListView1");
    const struct
    {
        QString caption;
        Qt::Alignment alignment;
        int width;
    } columns[] = {
        {QStringLiteral("名前"), Qt::AlignLeft, 50},
        {QStringLiteral("経度"), Qt::AlignRight, 72},
        {QStringLiteral("緯度"), Qt::AlignRight, 72},
        {QStringLiteral("エリア"), Qt::AlignRight, 50},
        {QStringLiteral("地盤"), Qt::AlignRight, 50},
    };
    QCOMPARE(list->columnCount(), 5);
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(list->headerItem()->text(i), columns[i].caption);
        // Only the horizontal part is compared, because the header may carry a vertical flag as
        // well.
        QCOMPARE(Qt::Alignment(list->headerItem()->textAlignment(i)) & Qt::AlignHorizontal_Mask, columns[i].alignment);
        // The widths add up to 294, which fits into the 316-pixel list.
        QCOMPARE(list->header()->sectionSize(i), columns[i].width);
    }
    QCOMPARE(list->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(list->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(list->contextMenuPolicy(), Qt::CustomContextMenu);

    QMenu* menu = form.PopupMenu1();
    QCOMPARE(menu->objectName(), QStringLiteral("PopupMenu1"));
    QStringList names;
    QStringList texts;
    for (QAction* a : menu->actions()) {
        names << a->objectName();
        // A separator with a text draws it as a section title: the designer's "-" showed.
        texts << (a->isSeparator() && a->text().isEmpty() ? QStringLiteral("-") : a->text());
    }
    // Names and texts are in menu order, separators included. The names matter as much as the
    // texts, since other tests find and trigger these actions by object name.
    QCOMPARE(names, (QStringList{"menuAdd", "MenuOverwrite", "N2", "MenuDelete", "MenuEdit", "N1", "MenuDetails"}));
    QCOMPARE(texts,
             (QStringList{QStringLiteral("詳細データを追加"),
                          QStringLiteral("詳細データを上書き"),
                          "-",
                          QStringLiteral("行を削除"),
                          QStringLiteral("名前を編集"),
                          "-",
                          QStringLiteral("詳細データとして表示")}));
}

void TestPelmorForm::windowMode_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("frameless");
    QTest::newRow("no argument: title bar and close button") << QStringList{} << false;
    QTest::newRow("one argument: frameless") << QStringList{QStringLiteral("x")} << true;
    QTest::newRow("two arguments behave like one") << QStringList{QStringLiteral("a"), QStringLiteral("b")} << true;
    // One argument is passed but it is empty, so the form has to look at the content and not just
    // at the count.
    QTest::newRow("a single empty argument counts as none") << QStringList{QString()} << false;
}

void TestPelmorForm::windowMode()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, frameless);
    TPelmorForm& form = FFixture->Make(std::nullopt, arguments);
    form.show();
    // The flags, title and button are read after the window is up. isVisible is false for any
    // control whose window is hidden, so Button1 could not be told apart earlier.
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.windowFlags().testFlag(Qt::FramelessWindowHint), frameless);
    QCOMPARE(form.windowFlags().testFlag(Qt::WindowTitleHint), !frameless);
    QCOMPARE(control(&form, "Button1")->isVisible(), !frameless);
    QCOMPARE(form.windowTitle(), QStringLiteral("SignalNowの設定"));
    QCOMPARE(form.size(), QSize(705, 451));
}

void TestPelmorForm::editionCheckBoxes_data()
{
    QTest::addColumn<bool>("express");
    QTest::addColumn<bool>("professional");
    QTest::newRow("neither exists") << false << false;
    QTest::newRow("only Professional") << false << true;
    QTest::newRow("both") << true << true;
}

void TestPelmorForm::editionCheckBoxes()
{
    QFETCH(bool, express);
    QFETCH(bool, professional);
    // Writes an empty file, since its existence alone is to tick the box. A failing QVERIFY in
    // here leaves only the lambda: the failure is recorded, but the test function goes on.
    const auto make = [this](const char* edition, bool exists) {
        if (!exists) {
            return;
        }
        const QString folder = FFixture->AppData().FilePath(QLatin1String(edition));
        QDir().mkpath(folder);
        QFile f(folder + QStringLiteral("/Setting.xml"));
        QVERIFY(f.open(QIODevice::WriteOnly));
    };
    // Before the first show, because that is when the boxes are set.
    make("SignalNowExpress", express);
    make("SignalNowProfessional", professional);
    TPelmorForm& form = FFixture->Make();
    form.show();
    QCOMPARE(control<QCheckBox>(&form, "ExpressCheckBox")->isChecked(), express);
    QCOMPARE(control<QCheckBox>(&form, "ProfessionalCheckBox")->isChecked(), professional);
    // Every show looks again.
    form.hide();
    // Real news only in the rows where Express was absent, turning its box from unchecked to
    // checked. In the row "both" the file is merely emptied and the box has to stay checked.
    make("SignalNowExpress", true);
    form.show();
    QVERIFY(control<QCheckBox>(&form, "ExpressCheckBox")->isChecked());
}

// Each axis is judged by itself and 30 pixels still count as near. A frame at 25,30 goes to 0,0,
// while 31,31 stays. At x 560 the right side is at 560 + 705 = 1265, 15 short of 1280, so x
// becomes 1280 - 705 = 575. At y 500 the bottom is at 980, 20 short of 1000, so y becomes 520. A
// frame 20 pixels beyond the left edge is brought back to 0.
void TestPelmorForm::snapToEdges_data()
{
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QPoint>("expected");
    // Screen area 0,0 1280x1000; the window is 705x480.
    QTest::newRow("near the top left corner snaps to it") << QRect(25, 30, 705, 480) << QPoint(0, 0);
    QTest::newRow("31 pixels away stays") << QRect(31, 31, 705, 480) << QPoint(31, 31);
    QTest::newRow("near the right edge snaps") << QRect(560, 200, 705, 480) << QPoint(575, 200);
    QTest::newRow("near the bottom edge snaps") << QRect(200, 500, 705, 480) << QPoint(200, 520);
    QTest::newRow("off the left edge comes back") << QRect(-20, 200, 705, 480) << QPoint(0, 200);
}

void TestPelmorForm::snapToEdges()
{
    QFETCH(QRect, frame);
    QFETCH(QPoint, expected);
    QCOMPARE(SnapToEdges(frame, QRect(0, 0, 1280, 1000), 30), expected);
}

void TestPelmorForm::closeRunsFormDestroyOnce_data()
{
    QTest::addColumn<bool>("byButton");
    QTest::newRow("closed by 閉じる") << true;
    QTest::newRow("closed by the title bar") << false;
}

// Counts saves through their failure. With a folder at the preset path each save brings up one
// message box, so the number of boxes after the form is gone tells how many times the saving on
// destruction ran.
void TestPelmorForm::closeRunsFormDestroyOnce()
{
    QFETCH(bool, byButton);
    TPelmorForm* form = &FFixture->Make();
    const QString presets = FFixture->PresetPath();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    // One preset, and a folder where the preset file should be: every save shows one box.
    for (const char* name : {"LongitudeBox", "LatitudeBox", "AreaCodeBox", "AmplificationBox"}) {
        control<QLineEdit>(form, name)->setText(QStringLiteral("1"));
    }
    form->findChild<QAction*>(QStringLiteral("menuAdd"))->trigger();
    QCOMPARE(control<QTreeWidget>(form, "ListView1")->topLevelItemCount(), 1);
    // The add wrote the file at once; a folder takes its place.
    QVERIFY(QFile::remove(presets));
    QVERIFY(QDir().mkpath(presets));

    // Created after the preset was added, so it can only have collected boxes from the closing
    // onwards.
    const TBoxCloser boxes;
    if (byButton) {
        QTest::mouseClick(control(form, "Button1"), Qt::LeftButton);
    } else {
        form->close();
    }
    QTRY_VERIFY(!form->isVisible());
    // Closing merely hides the window: no save has been tried yet and the global pointer still
    // holds the form. Both change only with the fixture's Close. A save moved into the close event
    // would show up here as an early box.
    QVERIFY(boxes.Texts().isEmpty());
    QVERIFY(PelmorForm == form);
    FFixture->Close();
    QVERIFY(PelmorForm == nullptr);
    QCOMPARE(boxes.Texts().size(), 1);
    QVERIFY2(boxes.Texts().first().contains(QStringLiteral("を作成できません")), qPrintable(boxes.Texts().first()));
}

void TestPelmorForm::everyCaptionShowsItsWholeText()
{
    TPelmorForm& form = FFixture->Make();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Measured as shipped: 96 dots per inch, the form's font present on the system.
    QCOMPARE(form.logicalDpiX(), 96);
    // QFontInfo reports the font really in use. If the wanted family were missing, a substitute
    // would be measured and the widths below would say nothing about the real form.
    QCOMPARE(QFontInfo(form.font()).family(), form.font().family());

    // Problems are gathered as texts and checked once at the end, so a single run lists every
    // caption that is cut or covered instead of stopping at the first.
    QStringList cut;
    const auto check = [&cut](const QWidget* w, const QString& text, int needed, int room) {
        if (needed > room) {
            cut << QStringLiteral("%1 \"%2\": needs %3, has %4").arg(w->objectName(), text).arg(needed).arg(room);
        }
    };
    // Compares siblings only, as their rectangles share one coordinate system. Hidden ones and
    // separate windows such as menus cover nothing and are skipped.
    const auto overlaps = [&cut](const QWidget* w) {
        for (const QObject* o : w->parentWidget()->children()) {
            const auto* other = qobject_cast<const QWidget*>(o);
            if (other != nullptr && other != w && other->isVisible() && !other->isWindow()
                && other->geometry().intersects(w->geometry())) {
                cut << QStringLiteral("%1 overlaps %2").arg(w->objectName(), other->objectName());
            }
        }
    };
    int labels = 0;
    for (const QLabel* label : form.findChildren<QLabel*>()) {
        if (label->objectName().isEmpty() || !label->isVisible()) {
            continue;
        }
        ++labels;
        check(label, label->text(), label->sizeHint().width(), label->width());
        // Allows 3 pixels of the font's line height to be missing: a label 13 high passes with a
        // font up to 16 high.
        check(label, label->text(), label->fontMetrics().height() - 3, label->height());
        // The right edge counted from the parent's left side. Label1 as designed needs 681 of the
        // form's 705.
        check(label, label->text(), label->geometry().right() + 1, label->parentWidget()->width());
        overlaps(label);
    }
    // Guards against a loop that skips everything and so passes. The ten are the eight field
    // captions, Label1 and LinkLabel1.
    QVERIFY2(labels >= 10, qPrintable(QString::number(labels))); // and the map's loading note while it shows
    for (const QPushButton* button : form.findChildren<QPushButton*>()) {
        const QStyle* style = button->style();
        const int frame = style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
        const int margin = style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
        check(button,
              button->text(),
              button->fontMetrics().horizontalAdvance(button->text()) + 2 * (frame + margin),
              button->width());
    }
    for (const QCheckBox* box : form.findChildren<QCheckBox*>()) {
        check(box, box->text(), box->sizeHint().width(), box->width());
        check(box, box->text(), box->geometry().right() + 1, box->parentWidget()->width());
        overlaps(box);
    }
    for (const QGroupBox* group : form.findChildren<QGroupBox*>()) {
        check(group, group->title(), group->fontMetrics().horizontalAdvance(group->title()) + 2 * 8, group->width());
    }
    const QHeaderView* header = control<QTreeWidget>(&form, "ListView1")->header();
    const int headerMargin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    for (int i = 0; i < header->count(); ++i) {
        const QString caption = control<QTreeWidget>(&form, "ListView1")->headerItem()->text(i);
        check(header,
              caption,
              header->fontMetrics().horizontalAdvance(caption) + 2 * headerMargin,
              header->sectionSize(i));
    }
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'\n')));
}

void TestPelmorForm::wholeWindowOnScreen()
{
    // Also run with QT_SCALE_FACTOR=2 on a 1280-pixel-wide screen: 640 logical pixels, fewer
    // than the form is wide.
    TPelmorForm& form = FFixture->Make();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QRect area = form.screen()->availableGeometry();
    // Retried because the window system may place or resize the window only some time after it is
    // exposed. The frame is used, not the client area, so the title bar has to be on the screen as
    // well.
    QTRY_VERIFY2(area.contains(form.frameGeometry()),
                 qPrintable(QStringLiteral("frame %1,%2 %3x%4 on %5x%6")
                                .arg(form.frameGeometry().x())
                                .arg(form.frameGeometry().y())
                                .arg(form.frameGeometry().width())
                                .arg(form.frameGeometry().height())
                                .arg(area.width())
                                .arg(area.height())));
    // Every control inside the window, none over the map.
    const QRect map = control(&form, "Base")->geometry();
    // The panel is designed 358 wide and may give up width on a small screen, but not so much that
    // the map becomes useless.
    QVERIFY(map.width() >= 160);
    // Direct children only: their rectangles are in the form's coordinates, whereas those of
    // deeper controls are relative to a group box and could not be compared with the form or the
    // map.
    for (QWidget* child : form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isWindow() || child->objectName().isEmpty()) {
            continue;
        }
        QVERIFY2(form.rect().contains(child->geometry()), qPrintable(child->objectName()));
        if (child != control(&form, "Base")) {
            QVERIFY2(!child->geometry().intersects(map), qPrintable(child->objectName()));
        }
    }
    QCOMPARE(form.WebBrowser1()->geometry(), control<QFrame>(&form, "Base")->contentsRect().adjusted(1, 1, -1, -1));
}

void TestPelmorForm::menuOffersRowItemsOnlyWithSelectedRow()
{
    TPelmorForm& form = FFixture->Make();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto* list = control<QTreeWidget>(&form, "ListView1");
    QMenu* menu = form.PopupMenu1();
    // Opens the menu as a right click would, returns what can be chosen and closes it again.
    // Disabled items are left out, so a greyed item shows as a missing name. If the menu does not
    // open or close in time, a one-word-list result makes the caller's comparison fail with that
    // reason.
    const auto openMenu = [&]() -> QStringList {
        QContextMenuEvent event(
            QContextMenuEvent::Mouse, QPoint(20, 20), list->viewport()->mapToGlobal(QPoint(20, 20)));
        // Relies on the menu being shown without blocking. One run with exec would hold this call
        // until it was closed, and the closing comes only further down.
        QApplication::sendEvent(list->viewport(), &event);
        if (!QTest::qWaitFor([&] {
                return menu->isVisible();
            })) {
            return {QStringLiteral("no menu")};
        }
        QStringList offered;
        for (QAction* a : menu->actions()) {
            if (a->isSeparator()) {
                // A real separator: no text, cannot be chosen.
                offered << QStringLiteral("|");
            } else if (a->isEnabled()) {
                offered << a->objectName();
            }
        }
        menu->close();
        // Waits for it to be gone, otherwise the next call could take this menu for its own.
        if (!QTest::qWaitFor([&] {
                return !menu->isVisible();
            })) {
            return {QStringLiteral("menu stays open")};
        }
        return offered;
    };
    const QStringList rowItems{"menuAdd", "MenuOverwrite", "|", "MenuDelete", "MenuEdit", "|", "MenuDetails"};

    // Adding needs the four fields: greyed like the row items while one is empty.
    QCOMPARE(openMenu(), (QStringList{"|", "|"}));
    for (const char* name : {"LongitudeBox", "LatitudeBox", "AreaCodeBox", "AmplificationBox"}) {
        control<QLineEdit>(&form, name)->setText(QStringLiteral("1"));
    }
    QCOMPARE(openMenu(), (QStringList{"menuAdd", "|", "|"}));
    form.findChild<QAction*>(QStringLiteral("menuAdd"))->trigger();
    // Adding a preset does not select its row, so the row items stay greyed until the selection
    // below.
    QCOMPARE(openMenu(), (QStringList{"menuAdd", "|", "|"}));
    list->setCurrentItem(list->topLevelItem(0));
    QCOMPARE(openMenu(), rowItems);
    // The last row deleted: the row items go again.
    form.findChild<QAction*>(QStringLiteral("MenuDelete"))->trigger();
    QCOMPARE(list->topLevelItemCount(), 0);
    // The four fields are still filled, so adding remains possible although no row is left.
    QCOMPARE(openMenu(), (QStringList{"menuAdd", "|", "|"}));
}

// The expected text names exactly the empty ones among longitude, latitude, area code and
// amplification factor, in that order and joined by "・". AddressBox is filled in the second row to
// show that it has no influence.
void TestPelmorForm::addItemNamesTheMissingFields_data()
{
    QTest::addColumn<QStringList>("filled");
    QTest::addColumn<QString>("toolTip"); // empty: the item is offered
    QTest::newRow("all empty") << QStringList{}
                               << QStringLiteral("経度・緯度・エリアコード・地盤増幅率が空のため追加できません。");
    QTest::newRow("offline: no amplification factor")
        << QStringList{"LongitudeBox", "LatitudeBox", "AreaCodeBox", "AddressBox"}
        << QStringLiteral("地盤増幅率が空のため追加できません。");
    QTest::newRow("coordinates only") << QStringList{"LongitudeBox", "LatitudeBox"}
                                      << QStringLiteral("エリアコード・地盤増幅率が空のため追加できません。");
    QTest::newRow("the four it needs") << QStringList{"LongitudeBox", "LatitudeBox", "AreaCodeBox", "AmplificationBox"}
                                       << QString();
}

void TestPelmorForm::addItemNamesTheMissingFields()
{
    QFETCH(QStringList, filled);
    QFETCH(QString, toolTip);
    TPelmorForm& form = FFixture->Make();
    for (const QString& name : filled) {
        form.findChild<QLineEdit*>(name)->setText(QStringLiteral("1"));
    }
    auto* add = form.findChild<QAction*>(QStringLiteral("menuAdd"));
    // An empty expected text doubles as "the item is enabled", here and in the row count below.
    QCOMPARE(add->isEnabled(), toolTip.isEmpty());
    // QMenu hides its actions' tooltips by default; without this setting the explanation would
    // exist but never appear.
    QVERIFY(form.PopupMenu1()->toolTipsVisible());
    if (!toolTip.isEmpty()) {
        QCOMPARE(add->toolTip(), toolTip);
    }
    // Greyed, it adds nothing, even when triggered from elsewhere.
    add->trigger();
    QCOMPARE(control<QTreeWidget>(&form, "ListView1")->topLevelItemCount(), toolTip.isEmpty() ? 1 : 0);
    // Emptying a field greys it again.
    form.findChild<QLineEdit*>(QStringLiteral("LatitudeBox"))->clear();
    QVERIFY(!add->isEnabled());
    QVERIFY(add->toolTip().contains(QStringLiteral("緯度")));
}

void TestPelmorForm::programIconInEverySize()
{
    // The window icon: the same drawing as the installed icon, in the sizes title bars and task
    // switchers ask for.
    const QIcon icon = PelmorIcon();
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        // Asking for a pixmap is not enough: QIcon scales a larger image down, so a missing 24
        // would be made from the 32 and still have the right size. The list of available sizes
        // reveals the gap.
        QVERIFY2(icon.availableSizes().contains(QSize(size, size)), qPrintable(QString::number(size)));
        const QImage image = icon.pixmap(QSize(size, size)).toImage();
        QCOMPARE(image.size(), QSize(size, size));
        // Drawn, not blank: the pin's red shows in the middle.
        const QColor middle = image.pixelColor(size / 2, size * 55 / 100);
        QVERIFY2(middle.red() > 150 && middle.green() < 120, qPrintable(middle.name()));
    }
}

// The class with Q_OBJECT is declared in a .cpp, so the moc output has to be included here, after
// the class, or its meta-object would be missing at link time.
PELMOR_GUI_TEST_MAIN(TestPelmorForm)
#include "TestPelmorForm.moc"
