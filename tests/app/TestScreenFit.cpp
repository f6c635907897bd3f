// The form on the screen it is on, in the desktop's font: the fit of the design computed alone,
// the real form grown with a larger application font, and the real form with its browser and the
// GSI page (on a local stand-in) wholly inside the screen, its map's attribution too. Run once
// on the ordinary test display and once on a small one (1024x600 at a scale factor of 1.5).

#include "ui_PelmorForm.h"

#include "app/PelmorUnit.h"
#include "map/WebBrowser.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QScreen>
#include <QTreeWidget>

#include "tests/TestSupport.h"
#include "tests/map/MapTestSupport.h"
#include "tests/support/FormFixture.h"

namespace {
const QSize designedSize(705, 451);
constexpr int designedMapWidth = 358;
constexpr int minimumMapWidth = 160;
const QString designedFamily = QStringLiteral("Noto Sans CJK JP");

QString describe(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}
} // namespace

class TestScreenFit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void fitOfTheDesign_data();
    void fitOfTheDesign();
    void desktopFontGrowth_data();
    void desktopFontGrowth();
    void largerFontGrowsTheWholeForm_data();
    void largerFontGrowsTheWholeForm();
    void wholeFormOnTheScreen_data();
    void wholeFormOnTheScreen();

private:
    std::unique_ptr<TFormFixture> FFixture;
    QFont FApplicationFont;
};

void TestScreenFit::initTestCase()
{
    FApplicationFont = QApplication::font();
}

void TestScreenFit::init()
{
    FFixture = std::make_unique<TFormFixture>(TFormFixture::TBoxes::bxLeftOpen);
}

void TestScreenFit::cleanup()
{
    FFixture.reset();
    QApplication::setFont(FApplicationFont);
}

void TestScreenFit::fitOfTheDesign_data()
{
    QTest::addColumn<double>("fontGrowth");
    QTest::addColumn<QSize>("room");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<int>("mapShrink");
    QTest::newRow("roomy screen: the design as it is") << 1.0 << QSize(1272, 992) << 1.0 << 0;
    QTest::newRow("larger font: the whole grows by its ratio") << 1.5 << QSize(1272, 992) << 1.5 << 0;
    QTest::newRow("narrow screen: the map gives up width") << 1.0 << QSize(632, 480) << 1.0 << 73;
    // 1024x600 at 1.5: 683x400 logical pixels, less the frame.
    QTest::newRow("low screen: the whole scaled to its height") << 1.0 << QSize(675, 368) << 368.0 / 451 << 0;
    QTest::newRow("larger font on a low screen: scaled to its height") << 1.5 << QSize(675, 368) << 368.0 / 451 << 0;
    QTest::newRow("too narrow for the smallest map: the controls shrink too")
        << 1.0 << QSize(400, 992) << (400.0 - minimumMapWidth - 1) / (705 - designedMapWidth) << 86;
    QTest::newRow("larger font, a little too wide: the map gives first") << 1.5 << QSize(1000, 992) << 1.5 << 58;
}

void TestScreenFit::fitOfTheDesign()
{
    QFETCH(double, fontGrowth);
    QFETCH(QSize, room);
    QFETCH(double, zoom);
    QFETCH(int, mapShrink);
    const TScreenFitRec fit = FitDesignToScreen(designedSize, designedMapWidth, fontGrowth, room, minimumMapWidth);
    QVERIFY2(qAbs(fit.Zoom - zoom) < 1e-9, qPrintable(QString::number(fit.Zoom)));
    QCOMPARE(fit.MapShrink, mapShrink);
    // Whatever the row, the result fits the room and the map stays usable.
    const QRect whole = ScaledRect(QRect(QPoint(0, 0), designedSize), fit.Zoom);
    QVERIFY(whole.width() - fit.MapShrink <= room.width());
    QVERIFY(whole.height() <= room.height());
    QVERIFY(ScaledRect(QRect(0, 0, designedMapWidth, 1), fit.Zoom).width() - fit.MapShrink >= minimumMapWidth);
}

void TestScreenFit::desktopFontGrowth_data()
{
    QTest::addColumn<QFont>("application");
    QTest::addColumn<double>("growth");
    QTest::newRow("Qt's own font where the desktop sets none") << QFont(QStringLiteral("Sans Serif"), 9) << 1.0;
    QTest::newRow("the designed font") << QFont(designedFamily, 8) << 1.0;
    QTest::newRow("a smaller font leaves the design") << QFont(designedFamily, 6) << 1.0;
    QTest::newRow("a desktop's 9 points") << QFont(QStringLiteral("DejaVu Sans"), 9) << 9.0 / 8;
    QTest::newRow("a desktop's 12 points") << QFont(QStringLiteral("Cantarell"), 12) << 1.5;
    QFont pixels(designedFamily);
    pixels.setPixelSize(16); // 12 points at 96 pixels per inch
    QTest::newRow("a font given in pixels") << pixels << 1.5;
}

void TestScreenFit::desktopFontGrowth()
{
    QFETCH(QFont, application);
    QFETCH(double, growth);
    QCOMPARE(DesktopFontGrowth(application, QFont(designedFamily, 8)), growth);
}

void TestScreenFit::largerFontGrowsTheWholeForm_data()
{
    QTest::addColumn<double>("points");
    QTest::newRow("designed 8 points: as designed") << 8.0;
    QTest::newRow("10 points") << 10.0;
    QTest::newRow("12 points") << 12.0;
}

void TestScreenFit::largerFontGrowsTheWholeForm()
{
    QFETCH(double, points);
    const double ratio = points / 8;
    QFont font(designedFamily);
    font.setPointSizeF(points);
    QApplication::setFont(font);
    TPelmorForm& form = FFixture->Make();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QRect area = form.screen()->availableGeometry();
    if (area.width() < designedSize.width() * ratio + 8 || area.height() < designedSize.height() * ratio + 32) {
        QSKIP("the screen is too small for the grown form (the fit to the screen is tested apart)");
    }
    QCOMPARE(form.size(), ScaledRect(QRect(QPoint(0, 0), designedSize), ratio).size());
    QCOMPARE(form.font().pointSizeF(), points);
    QCOMPARE(form.font().family(), designedFamily);
    // Every component at its designed place and size times the ratio (captions grow to their
    // text, boxes give up a little on their left to them, as at the designed font).
    const struct
    {
        const char* name;
        QRect designed;
    } kept[] = {
        {"Base", {0, 3, 358, 442}},
        {"GroupBox6", {375, 67, 320, 54}},
        {"GroupBox4", {375, 127, 320, 154}},
        {"GroupBox5", {375, 296, 320, 147}},
        {"BtnSNGetDetails", {449, 24, 75, 25}},
        {"BtnUpdateSetting", {536, 24, 75, 25}},
        {"Button1", {624, 24, 75, 25}},
        {"BtnPosFromAddress", {269, 44, 44, 25}},
        {"ListView1", {2, 24, 316, 121}},
        {"UpdateNoteLabel", {376, 51, 323, 15}},
    };
    for (const auto& row : kept) {
        const auto* w = form.findChild<QWidget*>(QLatin1String(row.name));
        QVERIFY2(w != nullptr, row.name);
        QVERIFY2(w->geometry() == ScaledRect(row.designed, ratio),
                 qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(row.name), describe(w->geometry()))));
    }
    const QRect address = form.ui()->AddressBox->geometry();
    QCOMPARE(address.right(), ScaledRect({48, 46, 215, 21}, ratio).right());
    QCOMPARE(address.y(), ScaledRect({48, 46, 215, 21}, ratio).y());
    // The list's columns grow with it; every caption shows its whole text.
    QCOMPARE(form.ui()->ListView1->header()->sectionSize(1), int(std::lround(72 * ratio)));
    for (const QLabel* label : form.findChildren<QLabel*>()) {
        if (label->buddy() != nullptr || label == form.ui()->Label1) {
            QVERIFY2(label->sizeHint().width() <= label->width(), qPrintable(label->objectName()));
            QVERIFY2(label->geometry().right() < label->parentWidget()->width(), qPrintable(label->objectName()));
        }
    }
    QCOMPARE(form.WebBrowser1()->geometry(), form.ui()->Base->contentsRect().adjusted(1, 1, -1, -1));
}

void TestScreenFit::wholeFormOnTheScreen_data()
{
    QTest::addColumn<double>("points");
    QTest::newRow("designed font") << 8.0;
    QTest::newRow("12 points") << 12.0;
}

void TestScreenFit::wholeFormOnTheScreen()
{
    QFETCH(double, points);
    QFont font(designedFamily);
    font.setPointSizeF(points);
    QApplication::setFont(font);
    TPelmorForm& form = FFixture->Make(TMapPageKind::mpGsi);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(QTest::qWaitFor(
        [&form] {
            return form.IsMapUp();
        },
        30000));
    const QRect area = form.screen()->availableGeometry();
    QTRY_VERIFY2(area.contains(form.frameGeometry()),
                 qPrintable(describe(form.frameGeometry()) + QStringLiteral(" on ") + describe(area)));
    // What the user needs to see, each whole inside the window and the screen.
    for (const char* name : {"ListView1",
                             "BtnUpdateSetting",
                             "Button1",
                             "BtnSNGetDetails",
                             "CheckBox1",
                             "ExpressCheckBox",
                             "ProfessionalCheckBox",
                             "AmplificationBox",
                             "LinkLabel1"}) {
        const auto* w = form.findChild<QWidget*>(QLatin1String(name));
        QVERIFY2(w != nullptr, name);
        const QRect global(w->mapToGlobal(QPoint(0, 0)), w->size());
        QVERIFY2(area.contains(global), qPrintable(QLatin1String(name) + u' ' + describe(global)));
        QVERIFY2(form.rect().contains(QRect(w->mapTo(&form, QPoint(0, 0)), w->size())), name);
    }
    const QRect map = form.ui()->Base->geometry();
    QVERIFY(map.width() >= minimumMapWidth);
    for (QWidget* child : form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!child->isWindow() && child != form.ui()->Base && child->isVisible()) {
            QVERIFY2(!child->geometry().intersects(map), qPrintable(child->objectName()));
        }
    }
    // The tile provider's attribution, in the page's pixels, inside the browser and the screen.
    TWebBrowser* browser = form.WebBrowser1();
    QCOMPARE(browser->geometry(), form.ui()->Base->contentsRect().adjusted(1, 1, -1, -1));
    const QVariantList box =
        EvalJs(browser->page(),
               QStringLiteral("(function(){var a=document.querySelector('.leaflet-control-attribution');"
                              "if(!a||!a.textContent)return [];var r=a.getBoundingClientRect();"
                              "return [r.left,r.top,r.width,r.height];})()"))
            .toList();
    QCOMPARE(box.size(), 4);
    const double zoom = browser->zoomFactor();
    // The page is drawn at the form's scale: it grows and shrinks with the form.
    QVERIFY2(qAbs(form.font().pointSizeF() - 8 * zoom) < 0.01, qPrintable(QString::number(zoom)));
    const double pageScale = EvalJs(browser->page(), QStringLiteral("window.devicePixelRatio")).toDouble();
    QVERIFY2(qAbs(pageScale - zoom * browser->devicePixelRatioF()) < 0.02, qPrintable(QString::number(pageScale)));
    const QRect inBrowser(QPoint(int(std::floor(box[0].toDouble() * zoom)), int(std::floor(box[1].toDouble() * zoom))),
                          QSize(int(std::ceil(box[2].toDouble() * zoom)), int(std::ceil(box[3].toDouble() * zoom))));
    QVERIFY(!inBrowser.isEmpty());
    QVERIFY2(browser->rect().contains(inBrowser), qPrintable(describe(inBrowser) + u' ' + describe(browser->rect())));
    const QRect attribution(browser->mapToGlobal(inBrowser.topLeft()), inBrowser.size());
    QVERIFY2(area.contains(attribution), qPrintable(describe(attribution)));
    SaveScreenshotIfAsked(form);
    // The form stays as large as the screen allows: a larger font is not made smaller than the
    // design where the design fits.
    if (area.height() >= designedSize.height() + 32 && area.width() >= designedSize.width() + 8) {
        QVERIFY(form.font().pointSizeF() >= 8);
    }
}

PELMOR_FORM_TEST_MAIN(TestScreenFit, (void)0)

#include "TestScreenFit.moc"
