/*
 * Brings up real widgets and checks the texts and sizes they show: a line edit's standard menu,
 * the context menu of a web view, and the program's message boxes. initTestCase runs first and
 * loads the Qt translations that the later checks of Qt's own texts depend on. The slots ending in
 * _data supply the rows for the test of the same name. The message boxes hold up their caller, so
 * that test looks at them from a timer firing while the box is open.
 */
#include "app/JapaneseTexts.h"
#include "common/Messages.h"
#include "map/MapContextMenu.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "tests/TestSupport.h"

class TestJapaneseTexts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void textFieldMenuIsJapanese();
    void mapMenuOffersOnlySafeItemsInJapanese_data();
    void mapMenuOffersOnlySafeItemsInJapanese();
    void messageBoxFitsCaptionAndText_data();
    void messageBoxFitsCaptionAndText();
};

void TestJapaneseTexts::initTestCase()
{
    // Debian's qt6-translations-l10n; the program depends on finding it.
    QVERIFY(LoadQtTranslations(*QCoreApplication::instance()));
}

void TestJapaneseTexts::textFieldMenuIsJapanese()
{
    QLineEdit edit(QStringLiteral("住所"));
    // The caller owns this menu. Being declared after the line edit, it is destroyed first, while
    // its parent still exists.
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList texts;
    for (QAction* a : menu->actions()) {
        if (!a->isSeparator()) {
            // The shortcut follows a tab.
            texts << a->text().section(u'\t', 0, 0);
        }
    }
    QVERIFY2(texts.contains(QStringLiteral("コピー(&C)")), qPrintable(texts.join(u'|')));
    QVERIFY2(texts.contains(QStringLiteral("貼り付け(&P)")), qPrintable(texts.join(u'|')));
    // Finding the Japanese entries does not rule out English ones beside them, so each text is
    // checked for leftovers as well.
    for (const QString& text : texts) {
        QVERIFY2(!text.contains(QLatin1String("Copy")) && !text.contains(QLatin1String("Paste")), qPrintable(text));
    }
}

void TestJapaneseTexts::mapMenuOffersOnlySafeItemsInJapanese_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("on a link: copy its address") << "link" << QStringList{QStringLiteral("リンクのアドレスをコピー")};
    QTest::newRow("on selected text: copy") << "text" << QStringList{QStringLiteral("コピー")};
    // An empty list stands for a menu without actions, not for a null pointer: the test
    // dereferences what MapContextMenu returns.
    QTest::newRow("on the map itself: no menu (no Back, Reload, View Source)") << "blank" << QStringList{};
}

void TestJapaneseTexts::mapMenuOffersOnlySafeItemsInJapanese()
{
    QFETCH(QString, target);
    QFETCH(QStringList, expected);
    QWebEngineView view;
    view.resize(400, 300);
    UseJapaneseContextMenu(&view);
    QSignalSpy loaded(&view, &QWebEngineView::loadFinished);
    view.setHtml(
        QStringLiteral("<body style='margin:0'><a id='link' href='https://maps.gsi.go.jp/development/ichiran.html'"
                       " style='display:block;height:40px'>地理院タイル</a>"
                       "<p id='text' style='height:40px;margin:0'>東京都千代田区</p>"
                       "<div style='height:200px'></div></body>"),
        QUrl(QStringLiteral("about:blank")));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // wait() reports only a signal that arrives after the call. If the page finished loading while
    // the window was being exposed, the count already recorded decides.
    QVERIFY(loaded.wait(10000) || loaded.count() > 0);

    // With no margins the page stacks by height: link 0 to 40, text 40 to 80, empty block 80 to
    // 280. So y = 20 hits the link, 60 the text and 250 neither.
    QPoint at(200, 250);
    if (target == QLatin1String("link")) {
        at = QPoint(20, 20);
    } else if (target == QLatin1String("text")) {
        at = QPoint(20, 60);
        // The script runs asynchronously, so the right click has to wait until the selection has
        // reached the view. The spy exists before the script starts, so the signal cannot slip
        // past it.
        QSignalSpy ran(&view, &QWebEngineView::selectionChanged);
        view.page()->runJavaScript(QStringLiteral("var r=document.createRange();r.selectNodeContents("
                                                  "document.getElementById('text'));"
                                                  "getSelection().removeAllRanges();getSelection().addRange(r);"));
        QVERIFY(ran.wait(5000) || view.hasSelection());
    }
    // Qt emits this signal only under the custom context menu policy, so its arrival also shows
    // that UseJapaneseContextMenu took effect.
    QSignalSpy requested(&view, &QWidget::customContextMenuRequested);
    // The engine takes mouse input through the view's focus proxy; events sent to the view itself
    // would not reach the page.
    QWidget* input = view.focusProxy();
    QTest::mousePress(input, Qt::RightButton, {}, at);
    QTest::mouseRelease(input, Qt::RightButton, {}, at);
    QVERIFY(requested.wait(5000));
    std::unique_ptr<QMenu> menu(MapContextMenu(&view));
    QStringList texts;
    for (QAction* a : menu->actions()) {
        texts << a->text();
    }
    QCOMPARE(texts, expected);
    // Whatever menu the view showed itself is closed again.
    for (QMenu* shown : view.findChildren<QMenu*>()) {
        shown->close();
    }
}

void TestJapaneseTexts::messageBoxFitsCaptionAndText_data()
{
    QTest::addColumn<int>("kind"); // 0 message, 1 error, 2 question
    QTest::addColumn<QString>("text");
    QTest::newRow("short message") << 0 << QStringLiteral("保存しました。");
    QTest::newRow("network failure with its address")
        << 0
        << QStringLiteral(
               "J-SHIS のサーバー www.j-shis.bosai.go.jp が見つかりません。ネットワークへの接続を確かめてください。"
               "(https://www.j-shis.bosai.go.jp/map/api/sstrct/V2/meshinfo.gml?position=139.691696166992,"
               "35.6894989013672&epsg=4326)");
    QTest::newRow("error box") << 1 << QStringLiteral("ファイルを作成できません。");
    QTest::newRow("question") << 2 << QStringLiteral("書き込みますか?");
}

void TestJapaneseTexts::messageBoxFitsCaptionAndText()
{
    QFETCH(int, kind);
    QFETCH(QString, text);
    QStringList problems;
    bool seen = false;
    QTimer inspect;
    // Findings are collected instead of verified here: a failing QVERIFY would only leave the
    // lambda, with the box still open and the test stuck behind it.
    connect(&inspect, &QTimer::timeout, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // A tick may come before the box is up; the next one, 50 ms later, tries again.
        if (box == nullptr || !box->isVisible()) {
            return;
        }
        seen = true;
        if (box->windowTitle() != ApplicationTitle()) {
            problems << QStringLiteral("caption ") + box->windowTitle();
        }
        if (box->width() < CaptionRoom(*box)) {
            problems << QStringLiteral("box %1 narrower than its caption needs (%2)")
                            .arg(box->width())
                            .arg(CaptionRoom(*box));
        }
        if (const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
            if (label->text() != text) {
                problems << QStringLiteral("text changed");
            }
            // The text is cut when wrapping it at the label's present width needs more height than
            // the label has, for example 60 pixels needed in a label 40 high.
            if (label->heightForWidth(label->width()) > label->height()) {
                problems << QStringLiteral("text cut");
            }
        }
        // Qt's own button texts in Japanese too.
        for (const QAbstractButton* button : box->buttons()) {
            if (button->text().contains(QLatin1String("Yes")) || button->text().contains(QLatin1String("No"))) {
                problems << QStringLiteral("button ") + button->text();
            }
        }
        // Closing the box lets the call that opened it return. The same result code serves all
        // three kinds, as the test ignores the answer.
        box->done(QMessageBox::Ok);
    });
    // Must start before the box opens, because the calls below return only once the box is closed.
    inspect.start(50);
    if (kind == 1) {
        ShowErrorBox(text);
    } else if (kind == 2) {
        AskYesNo(text);
    } else {
        ShowMessage(text);
    }
    // Without this, a box that never appeared would pass, since the list of problems would be
    // empty.
    QVERIFY(seen);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
}

PELMOR_GUI_TEST_MAIN(TestJapaneseTexts)
#include "TestJapaneseTexts.moc"
