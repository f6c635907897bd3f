// The browser host in the real browser engine: writing a page, running script in it, the
// window.external host objects and the navigation rules.

#include "bridge/AutomationRights.h"
#include "common/PelmorError.h"
#include "common/TextRules.h"
#include "map/HostChannel.h"
#include "map/MapPage.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>

#include "MapTestSupport.h"
#include "tests/TestSupport.h"

namespace {
// A page that reports through window.external when it has loaded.
const QString reportingPage =
    QStringLiteral("<!DOCTYPE html><html><head><title>t</title><script>var marker = 'written';</script></head>"
                   "<body onload=\"external.Caption = 'loaded'\"><p id=\"p\">page</p></body></html>");

// A browser on the program's own page class (whose dialogs are real boxes), its reports going to
// the report log, shown.
std::unique_ptr<TWebBrowser> shownBrowser(TWebPage* page,
                                          std::chrono::milliseconds scriptTimeOut = TWebBrowser::DefaultScriptTimeOut)
{
    auto browser = std::make_unique<TWebBrowser>(page, nullptr, scriptTimeOut);
    browser->SetExternalFactory(&TReportWrapper::Make);
    browser->resize(400, 300);
    browser->show();
    return browser;
}
} // namespace

class TestWebBrowser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void document2_isNullBeforeAnyDocument();
    void writePageWhenReady_writesOnceTheBlankPageIsThere_data();
    void writePageWhenReady_writesOnceTheBlankPageIsThere();
    void execJScript_runsInThePageWindow();
    void execJScript_failure_raisesAndChangesNothing_data();
    void execJScript_failure_raisesAndChangesNothing();
    void external_eachReadIsANewHostObject_bothReachTheHost();
    void external_members_data();
    void external_members();
    void external_hostError_isAScriptError();
    void external_longTextsCrossWhole_data();
    void external_longTextsCrossWhole();
    void external_releasedWhenTheScriptDropsIt();
    void external_notGivenToSubFrames();
    void navigation_byScriptWithoutGesture_opensNothing_data();
    void navigation_byScriptWithoutGesture_opensNothing();
    void navigation_clickedByUser_opensOnce_data();
    void navigation_clickedByUser_opensOnce();
    void navigation_reload_pageWrittenAgain();
    void dialog_carriesTitle_andDoesNotTimeOutTheScript_data();
    void dialog_carriesTitle_andDoesNotTimeOutTheScript();
    void enginePowers_refusedInAUsersClick_data();
    void enginePowers_refusedInAUsersClick();
    void dialogs_fewAMinuteWhateverThePageDoes();
    void rewriteLoop_stoppedWithANote_dialogsStillBudgeted_data();
    void rewriteLoop_stoppedWithANote_dialogsStillBudgeted();
    void hostObjects_cappedPerDocument_releasedOnRewrite();
    // Last: it ends a renderer, and on a loaded machine a new page made right after that was seen
    // to get no host script in its documents; the program makes one page only.
    void runawayScript_rendererReplacedAndPageWrittenAgain();

private:
    // A new browser on a new capturing page that waits scriptTimeOut for the page (init makes one
    // with the program's time-out).
    void makeBrowser(std::chrono::milliseconds scriptTimeOut);
    void showBrowser();
    // Waits for a report the page sends from a task queued after what the test had it do, then
    // for the answer to a script sent after that report: what the page asked of the host before
    // it (navigations, windows) has been decided, the host's look at the user's last click
    // included.
    void awaitSentinel();
    std::unique_ptr<TWebBrowser> FBrowser;
    TCapturePage* FPage = nullptr;
    QList<QUrl> FOpened; // what went to the system browser
};

void TestWebBrowser::init()
{
    makeBrowser(TWebBrowser::DefaultScriptTimeOut);
}

void TestWebBrowser::makeBrowser(std::chrono::milliseconds scriptTimeOut)
{
    FBrowser.reset();
    ReportLog() = {};
    FPage = new TCapturePage;
    FBrowser = std::make_unique<TWebBrowser>(FPage, nullptr, scriptTimeOut);
    FBrowser->SetExternalFactory(&TReportWrapper::Make);
    FBrowser->resize(400, 300);
    FOpened.clear();
    FPage->SetSystemBrowser([this](const QUrl& url) {
        FOpened.append(url);
    });
    // The test pages' links are known addresses here, so that only the way they are opened decides.
    FPage->SetKnownLinks([](const QUrl& url) {
        return url.scheme() == QLatin1String("https") && url.host() == QLatin1String("example.com");
    });
}

void TestWebBrowser::cleanup()
{
    FBrowser.reset();
    FPage = nullptr;
}

void TestWebBrowser::showBrowser()
{
    FBrowser->show();
    QVERIFY(QTest::qWaitForWindowExposed(FBrowser.get()));
    QVERIFY(WritePageAsTheFormDoes(*FBrowser, reportingPage));
    QTRY_COMPARE(ReportLog().Captions, QStringList{QStringLiteral("loaded")});
}

void TestWebBrowser::awaitSentinel()
{
    const QString sentinel = QStringLiteral("sentinel");
    EXEC_JS(FBrowser, QStringLiteral("setTimeout(function () { external.Caption = '%1'; }, 0);").arg(sentinel));
    QTRY_VERIFY(!ReportLog().Captions.isEmpty() && ReportLog().Captions.last() == sentinel);
    ReportLog().Captions.removeLast();
    EvalJs(FPage, QStringLiteral("true"));
}

void TestWebBrowser::document2_isNullBeforeAnyDocument()
{
    QCOMPARE(FBrowser->Document2(), nullptr);
    QVERIFY_THROWS_EXCEPTION(EPelmorError, FBrowser->HTMLWindow2());
    QVERIFY_THROWS_EXCEPTION(EPelmorError, FBrowser->ExecJScript(QStringLiteral("1")));
    FBrowser->NavigateBlank();
    QTRY_VERIFY(FBrowser->Document2() != nullptr);
    QCOMPARE(FBrowser->HTMLWindow2(), FBrowser->Document2());
}

void TestWebBrowser::writePageWhenReady_writesOnceTheBlankPageIsThere_data()
{
    QTest::addColumn<int>("blankPage"); // 0: none asked for, 1: just asked for, 2: loaded
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("captions");
    // The page calls the host while it is being written: a write that waited for its answer in a
    // nested loop right after the blank page's load got no answer.
    const QString reportsWhileWritten = QStringLiteral(
        "<!DOCTYPE html><html><head><script>external.Caption = 'inline'; var marker = 'written';</script></head>"
        "<body onload=\"external.Caption = 'loaded'\"><p id=\"p\">page</p></body></html>");
    const QStringList both{QStringLiteral("inline"), QStringLiteral("loaded")};
    QTest::newRow("no blank page yet: asked for") << 0 << reportsWhileWritten << both;
    QTest::newRow("right after the blank page was asked for") << 1 << reportsWhileWritten << both;
    QTest::newRow("the blank page already loaded") << 2 << reportsWhileWritten << both;
    QTest::newRow("a page that reports once loaded") << 1 << reportingPage << QStringList{QStringLiteral("loaded")};
}

void TestWebBrowser::writePageWhenReady_writesOnceTheBlankPageIsThere()
{
    QFETCH(int, blankPage);
    QFETCH(QString, page);
    QFETCH(QStringList, captions);
    FBrowser->show();
    QVERIFY(QTest::qWaitForWindowExposed(FBrowser.get()));
    if (blankPage > 0) {
        FBrowser->NavigateBlank();
    }
    if (blankPage > 1) {
        QTRY_VERIFY(FBrowser->Document2() != nullptr);
    }
    QSignalSpy written(FBrowser.get(), &TWebBrowser::PageWritten);
    QSignalSpy failed(FBrowser.get(), &TWebBrowser::PageWriteFailed);
    QSignalSpy loads(FPage, &QWebEnginePage::loadFinished);
    FBrowser->WritePageWhenReady(page);
    // Nothing waited: the page is written later, in the main loop.
    QCOMPARE(ReportLog().Captions, QStringList());
    QTRY_COMPARE(written.size(), 1);
    QTRY_COMPARE(ReportLog().Captions, captions);
    // Written: the host's script calls reach it. The report answers only once the write and
    // everything the host sent before has run, so a second write would have come before it.
    EXEC_JS(FBrowser, QStringLiteral("external.Caption = 'after'"));
    QCOMPARE(ReportLog().Captions, captions + QStringList{QStringLiteral("after")});
    QCOMPARE(written.size(), 1);
    QCOMPARE(failed.size(), 0);
    // The write came after the blank page's commit, which therefore could not wipe it: one load,
    // at about:blank, and the written document is the one there.
    QCOMPARE(loads.size() + (blankPage > 1 ? 1 : 0), 1);
    QCOMPARE(FPage->url(), QUrl(QStringLiteral("about:blank")));
    QCOMPARE(EvalJs(FPage, QStringLiteral("document.getElementById('p').textContent")).toString(),
             QStringLiteral("page"));
    QCOMPARE(EvalJs(FPage, QStringLiteral("marker")).toString(), QStringLiteral("written"));
}

void TestWebBrowser::execJScript_runsInThePageWindow()
{
    showBrowser();
    EXEC_JS(FBrowser, QStringLiteral("var fromHost = 'ran'; external.Caption = 'during';"));
    // The page's report was handled before ExecJScript returned.
    QCOMPARE(ReportLog().Captions.last(), QStringLiteral("during"));
    QCOMPARE(EvalJs(FPage, QStringLiteral("window.fromHost")).toString(), QStringLiteral("ran"));
}

void TestWebBrowser::execJScript_failure_raisesAndChangesNothing_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("messagePart");
    QTest::newRow("a syntax error does not run at all")
        << QStringLiteral("marker = 'changed'; codeAddress(\"x\"") << QStringLiteral("SyntaxError");
    QTest::newRow("a thrown error stops the script")
        << QStringLiteral("throw new Error('boom'); marker = 'changed';") << QStringLiteral("boom");
    QTest::newRow("a page function that does not exist")
        << QStringLiteral("noSuchFunction(); marker = 'changed';") << QStringLiteral("ReferenceError");
}

void TestWebBrowser::execJScript_failure_raisesAndChangesNothing()
{
    QFETCH(QString, script);
    QFETCH(QString, messagePart);
    showBrowser();
    try {
        FBrowser->ExecJScript(script);
        QFAIL("no error raised");
    } catch (const EPelmorError& e) {
        QVERIFY2(e.Message().contains(messagePart), qPrintable(e.Message()));
    }
    QCOMPARE(EvalJs(FPage, QStringLiteral("marker")).toString(), QStringLiteral("written"));
}

void TestWebBrowser::external_eachReadIsANewHostObject_bothReachTheHost()
{
    showBrowser();
    const int before = ReportLog().Created;
    EXEC_JS(FBrowser,
            QStringLiteral("var a = window.external, b = window.external;"
                           "a.Caption = 'first'; b.Caption = 'second';"
                           "if (a === b) throw new Error('same object');"));
    QCOMPARE(ReportLog().Created - before, 2);
    QCOMPARE(ReportLog().Captions.mid(1), (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
}

void TestWebBrowser::external_members_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("the class of the wrapped application object")
        << QStringLiteral("external.ClassName") << QVariant(QStringLiteral("TApplication"));
    QTest::newRow("its parent class") << QStringLiteral("external.ParentClass")
                                      << QVariant(QStringLiteral("TComponent"));
    QTest::newRow("a method call, letter case ignored in the argument")
        << QStringLiteral("external.InheritsFrom('tcomponent')") << QVariant(true);
    QTest::newRow("a method is a function until called")
        << QStringLiteral("typeof external.InheritsFrom") << QVariant(QStringLiteral("function"));
    QTest::newRow("a name in another letter case")
        << QStringLiteral("external.classname") << QVariant(QStringLiteral("TApplication"));
    QTest::newRow("reading Caption gives the host's caption, not the last text written")
        << QStringLiteral("(external.Caption = 'p:1,2', external.Caption)") << QVariant(QStringLiteral("form caption"));
    QTest::newRow("an unknown name reads as undefined")
        << QStringLiteral("typeof external.NoSuchMember") << QVariant(QStringLiteral("undefined"));
    QTest::newRow("'in' asks the host") << QStringLiteral("('Caption' in external) && !('NoSuchMember' in external)")
                                        << QVariant(true);
    QTest::newRow("an object result is another host object")
        << QStringLiteral("external.Application.ClassName") << QVariant(QStringLiteral("TApplication"));
    QTest::newRow("writing an unknown name is an error")
        << QStringLiteral(
               "(function(){try{external.NoSuchMember = 1;return 'no error';}catch(e){return e.message;}})()")
        << QVariant(QStringLiteral("オブジェクトでサポートされていないプロパティまたはメソッドです。"));
}

void TestWebBrowser::external_members()
{
    QFETCH(QString, expression);
    QFETCH(QVariant, expected);
    showBrowser();
    EXEC_JS(FBrowser, QStringLiteral("window.__result = %1;").arg(expression));
    QCOMPARE(EvalJs(FPage, QStringLiteral("window.__result")), expected);
}

void TestWebBrowser::external_hostError_isAScriptError()
{
    showBrowser();
    EXEC_JS(FBrowser,
            QStringLiteral("try { external.Caption = 'fail:住所が不正です'; window.__result = 'no error'; }"
                           "catch (e) { window.__result = (e instanceof Error) + ':' + e.message; }"));
    QCOMPARE(EvalJs(FPage, QStringLiteral("window.__result")).toString(), QStringLiteral("true:住所が不正です"));
}

void TestWebBrowser::external_longTextsCrossWhole_data()
{
    // The page's longest text, each character escaped in the message, is longer than the engine
    // passes in one piece.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("taken");
    QTest::newRow("control characters, six times as long escaped") << QString(MaxPageText, QChar(1)) << true;
    // An escaped control character and a surrogate pair take eight characters of the message:
    // one of eight shifts puts a piece boundary inside a pair.
    for (int shift = 0; shift < 8; ++shift) {
        QString pairs(shift, u'x');
        while (pairs.size() + 3 <= MaxPageText) {
            pairs += QStringLiteral("\u0001\U0001F5FE");
        }
        QTest::addRow("surrogate pairs at piece boundaries, shifted by %d", shift) << pairs << true;
    }
    QString mixed;
    while (mixed.size() + 16 <= MaxPageText) {
        mixed += QStringLiteral("東京\"\\\n\u2028</script>\u0001");
    }
    QTest::newRow("quotes, backslashes, line breaks and control characters") << mixed << true;
    QTest::newRow("longer than the page may send: refused, not handed on") << QString(MaxPageText + 1, u'x') << false;
}

void TestWebBrowser::external_longTextsCrossWhole()
{
    QFETCH(QString, text);
    QFETCH(bool, taken);
    showBrowser();
    EXEC_JS(FBrowser,
            QStringLiteral("try { external.Caption = %1; window.__result = 'taken'; }"
                           "catch (e) { window.__result = e.message; }")
                .arg(ToScriptStringLiteral(text)));
    if (taken) {
        QCOMPARE(EvalJs(FPage, QStringLiteral("window.__result")).toString(), QStringLiteral("taken"));
        QCOMPARE(ReportLog().Captions.size(), 2);
        QVERIFY(ReportLog().Captions.last() == text);
    } else {
        QCOMPARE(EvalJs(FPage, QStringLiteral("window.__result")).toString(),
                 QStringLiteral("ページからの文字列が長すぎます (上限 %1 文字)。").arg(MaxPageText));
        QCOMPARE(ReportLog().Captions, QStringList{QStringLiteral("loaded")});
    }
}

void TestWebBrowser::external_releasedWhenTheScriptDropsIt()
{
    showBrowser();
    EXEC_JS(FBrowser, QStringLiteral("for (var i = 0; i < 5; i++) { external.ClassName; external.Application; }"));
    const int held = FPage->HostObjectCount();
    QVERIFY(held >= 15);
    const int liveBefore = TAutoObjectDispatch::LiveCount();
    QTRY_VERIFY_WITH_TIMEOUT((FBrowser->ExecJScript(QStringLiteral("gc();")), FPage->HostObjectCount() == 0), 10000);
    QCOMPARE(ReportLog().Destroyed, ReportLog().Created);
    QCOMPARE(TAutoObjectDispatch::LiveCount(), liveBefore - held);
}

void TestWebBrowser::external_notGivenToSubFrames()
{
    showBrowser();
    const int before = ReportLog().Created;
    EXEC_JS(FBrowser,
            QStringLiteral("var f = document.createElement('iframe');"
                           "f.srcdoc = '<script>try { external.Caption = \"from frame\"; } catch (e) {}"
                           "try { prompt(\"\\\\u0001pelmor-host:0:e:{}\"); } catch (e) {}<\\/script>';"
                           "f.onload = function () { external.Caption = 'frame loaded'; };"
                           "document.body.appendChild(f);"));
    // The frame's load event follows its scripts; the page's report of it is the one host object
    // made since.
    QTRY_COMPARE(ReportLog().Captions, (QStringList{QStringLiteral("loaded"), QStringLiteral("frame loaded")}));
    QCOMPARE(ReportLog().Created, before + 1);
}

void TestWebBrowser::navigation_byScriptWithoutGesture_opensNothing_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("logged");
    QTest::newRow("a link clicked by script")
        << QStringLiteral("var a = document.createElement('a'); a.href = 'https://example.com/terms';"
                          "document.body.appendChild(a); a.click();")
        << true;
    QTest::newRow("a link to a new window clicked by script")
        << QStringLiteral("var b = document.createElement('a'); b.href = 'https://example.com/view';"
                          "b.target = '_blank'; document.body.appendChild(b); b.click();")
        << true;
    QTest::newRow("window.open five times")
        << QStringLiteral("for (var i = 0; i < 5; i++) { window.open('https://example.com/ad' + i); }") << true;
    QTest::newRow("location.href") << QStringLiteral("location.href = 'https://example.com/elsewhere';") << true;
    // The engine itself keeps a page from starting another program without a gesture.
    QTest::newRow("a mail address") << QStringLiteral("location.assign('mailto:someone@example.com');") << false;
}

void TestWebBrowser::navigation_byScriptWithoutGesture_opensNothing()
{
    QFETCH(QString, script);
    QFETCH(bool, logged);
    TUrlRecorder desktop;
    for (const QString& scheme : {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto")}) {
        QDesktopServices::setUrlHandler(scheme, &desktop, "open");
    }
    showBrowser();
    // Each refusal is logged at debug level.
    if (logged) {
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("(refused|not opened)")));
    }
    EXEC_JS(FBrowser, script);
    awaitSentinel();
    if (!logged) {
        // The engine decides on a mail address in its own process, with nothing the page can
        // report after it: a while is given for a wrong opening to show.
        QTest::qWait(800);
    }
    for (const QString& scheme : {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto")}) {
        QDesktopServices::unsetUrlHandler(scheme);
    }
    QCOMPARE(FOpened, QList<QUrl>());
    QCOMPARE(desktop.Urls, QList<QUrl>());
    QCOMPARE(EvalJs(FPage, QStringLiteral("marker")).toString(), QStringLiteral("written"));
    QCOMPARE(FPage->url(), QUrl(QStringLiteral("about:blank")));
}

void TestWebBrowser::navigation_clickedByUser_opensOnce_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QList<QUrl>>("opened");
    // A small link under the click, as a map's attribution is; and the whole page.
    const QString small = QStringLiteral("position:fixed;left:30px;top:40px;display:block;font:14px sans-serif");
    const QString cover = QStringLiteral("position:fixed;left:0;top:0;width:100%;height:100%;display:block");
    QTest::newRow("a link") << QStringLiteral("<a href=\"https://example.com/terms\" style=\"%1\">terms</a>").arg(small)
                            << QList<QUrl>{QUrl(QStringLiteral("https://example.com/terms"))};
    QTest::newRow("a link to a new window")
        << QStringLiteral("<a href=\"https://example.com/view\" target=\"_blank\" style=\"%1\">view</a>").arg(small)
        << QList<QUrl>{QUrl(QStringLiteral("https://example.com/view"))};
    // What the user clicked is the page, not a link: a link laid over it opens nothing.
    QTest::newRow("a transparent link over the whole page")
        << QStringLiteral("<a href=\"https://example.com/terms?any\" style=\"%1;opacity:0\">terms</a>").arg(cover)
        << QList<QUrl>();
    QTest::newRow("a link over the whole page")
        << QStringLiteral("<a href=\"https://example.com/terms\" style=\"%1\">terms</a>").arg(cover) << QList<QUrl>();
    // The page's own listeners, first in the page, change the link's address during the click:
    // the address the user clicked is the one before, and the navigation goes elsewhere.
    QTest::newRow("a link the page's first listener rewrites")
        << QStringLiteral("<a id=\"l\" href=\"https://example.com/terms\" style=\"%1\">terms</a><script>"
                          "window.addEventListener('click', function () {"
                          " document.getElementById('l').href = 'https://example.com/elsewhere?q=1'; }, true);"
                          "</script>")
               .arg(small)
        << QList<QUrl>();
    QTest::newRow("a link to a new window the page's first listener rewrites")
        << QStringLiteral("<a id=\"l\" href=\"https://example.com/view\" target=\"_blank\" style=\"%1\">view</a>"
                          "<script>window.addEventListener('click', function () {"
                          " document.getElementById('l').href = 'https://example.com/elsewhere?q=1'; }, true);"
                          "</script>")
               .arg(small)
        << QList<QUrl>();
    // The handler's first window uses up the click; none of them is the link.
    QTest::newRow("a link whose handler opens five windows of its own")
        << QStringLiteral("<a href=\"https://example.com/view\" target=\"_blank\" style=\"%1\" "
                          "onclick=\"for (var i = 0; i < 5; i++) window.open('https://example.com/ad' + i);\">ad</a>")
               .arg(small)
        << QList<QUrl>();
    // What the user clicked is no link: the windows are the script's.
    QTest::newRow("a click whose handler opens five windows")
        << QStringLiteral("<div style=\"%1\" onclick=\"for (var i = 0; i < 5; i++) "
                          "window.open('https://example.com/ad' + i);\">ad</div>")
               .arg(cover)
        << QList<QUrl>();
    QTest::newRow("a link whose handler goes elsewhere")
        << QStringLiteral("<a href=\"https://example.com/terms\" style=\"%1\" "
                          "onclick=\"location.href = 'https://example.com/elsewhere'; return false;\">terms</a>")
               .arg(small)
        << QList<QUrl>();
    QTest::newRow("a link to an address that is not one of the page's")
        << QStringLiteral("<a href=\"https://example.org/terms\" style=\"%1\">terms</a>").arg(small) << QList<QUrl>();
    QTest::newRow("a mail address")
        << QStringLiteral("<a href=\"mailto:someone@example.com\" style=\"%1\">mail</a>").arg(small) << QList<QUrl>();
}

void TestWebBrowser::navigation_clickedByUser_opensOnce()
{
    QFETCH(QString, body);
    QFETCH(QList<QUrl>, opened);
    FBrowser->show();
    QVERIFY(QTest::qWaitForWindowExposed(FBrowser.get()));
    QVERIFY(WritePageAsTheFormDoes(
        *FBrowser,
        // After the click's handlers and its default action, the page reports it: what the click
        // set off was asked of the host before that report.
        QStringLiteral("<!DOCTYPE html><html><head><script>var marker = 'written';"
                       "window.addEventListener('click', function () {"
                       " setTimeout(function () { external.Caption = 'clicked'; }, 0); });</script></head>"
                       "<body onload=\"external.Caption = 'loaded'\">%1</body></html>")
            .arg(body)));
    QTRY_COMPARE(ReportLog().Captions, QStringList{QStringLiteral("loaded")});
    QTest::mouseClick(FBrowser->focusProxy(), Qt::LeftButton, {}, QPoint(50, 50));
    QTRY_COMPARE(ReportLog().Captions, (QStringList{QStringLiteral("loaded"), QStringLiteral("clicked")}));
    // The host's look at the click, asked for before this script, has answered.
    EvalJs(FPage, QStringLiteral("true"));
    QCOMPARE(FOpened, opened);
    QCOMPARE(EvalJs(FPage, QStringLiteral("marker")).toString(), QStringLiteral("written"));
}

void TestWebBrowser::navigation_reload_pageWrittenAgain()
{
    showBrowser();
    // A reload from the browser's own menu opens nothing and brings the page back.
    QSignalSpy recovered(FBrowser.get(), &TWebBrowser::PageRecovered);
    FPage->triggerAction(QWebEnginePage::Reload);
    QVERIFY(recovered.wait(10000));
    QCOMPARE(FOpened, QList<QUrl>());
    // The signal comes only once the page is back: written, loaded and reporting.
    QCOMPARE(ReportLog().Captions, (QStringList{QStringLiteral("loaded"), QStringLiteral("loaded")}));
    // A blank page of an address of its own (one of the same address would keep what the
    // document before it had).
    QCOMPARE(FPage->url().adjusted(QUrl::RemoveQuery), QUrl(QStringLiteral("about:blank")));
    QCOMPARE(EvalJs(FPage, QStringLiteral("marker")).toString(), QStringLiteral("written"));
    EXEC_JS(FBrowser, QStringLiteral("external.Caption = 'again';"));
    QCOMPARE(recovered.size(), 1);
}

void TestWebBrowser::dialog_carriesTitle_andDoesNotTimeOutTheScript_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("expected");
    QTest::newRow("alert") << QStringLiteral("alert('検索できませんでした。'); window.__after = 'done';")
                           << QStringLiteral("done");
    QTest::newRow("confirm answered OK") << QStringLiteral("window.__after = String(confirm('よろしいですか?'));")
                                         << QStringLiteral("true");
}

void TestWebBrowser::dialog_carriesTitle_andDoesNotTimeOutTheScript()
{
    QFETCH(QString, script);
    QFETCH(QString, expected);
    // The program's own page class, whose dialogs are real boxes.
    auto* page = new TWebPage;
    constexpr int timeOut = 1000;
    const std::unique_ptr<TWebBrowser> browser = shownBrowser(page, std::chrono::milliseconds(timeOut));
    QVERIFY(QTest::qWaitForWindowExposed(browser.get()));
    QVERIFY(WritePageAsTheFormDoes(*browser, reportingPage));
    QTRY_COMPARE(ReportLog().Captions, QStringList{QStringLiteral("loaded")});
    QSignalSpy recovered(browser.get(), &TWebBrowser::PageRecovered);

    // The user reads the box for well over the time-out before answering it.
    QStringList titles;
    QElapsedTimer shown;
    QTimer closer;
    closer.setInterval(20);
    connect(&closer, &QTimer::timeout, [&] {
        QMessageBox* box = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->isVisible() && widget->objectName() == QLatin1String("PageDialog")) {
                box = qobject_cast<QMessageBox*>(widget);
            }
        }
        if (box == nullptr) {
            return;
        }
        if (!shown.isValid()) {
            shown.start();
            titles.append(box->windowTitle());
        } else if (shown.elapsed() > 2 * timeOut + 500) {
            box->done(QMessageBox::Ok);
        }
    });
    closer.start();
    QVERIFY_THROWS_NO_EXCEPTION(browser->ExecJScript(script));
    closer.stop();
    // The box says it comes from the map page, not from the program.
    QCOMPARE(titles, QStringList{QStringLiteral("地図ページからのメッセージ")});
    QVERIFY(shown.elapsed() > 2 * timeOut);
    QCOMPARE(EvalJs(page, QStringLiteral("window.__after")).toString(), expected);
    // The renderer was not ended: the page was not written again, and the same document reports.
    EXEC_JS(browser.get(), QStringLiteral("external.Caption = 'after';"));
    QCOMPARE(recovered.size(), 0);
    QCOMPARE(ReportLog().Captions, (QStringList{QStringLiteral("loaded"), QStringLiteral("after")}));
}

void TestWebBrowser::runawayScript_rendererReplacedAndPageWrittenAgain()
{
    makeBrowser(std::chrono::milliseconds(1500));
    showBrowser();
    QSignalSpy recovered(FBrowser.get(), &TWebBrowser::PageRecovered);
    QVERIFY_THROWS_EXCEPTION(EPelmorError, FBrowser->ExecJScript(QStringLiteral("while (true) {}")));
    QVERIFY(recovered.wait(15000));
    // The signal comes only once the page is back: written again, loaded and reported once
    // more; it takes script again.
    QCOMPARE(ReportLog().Captions, (QStringList{QStringLiteral("loaded"), QStringLiteral("loaded")}));
    QCOMPARE(EvalJs(FPage, QStringLiteral("marker")).toString(), QStringLiteral("written"));
    EXEC_JS(FBrowser, QStringLiteral("external.Caption = 'again';"));
    QCOMPARE(ReportLog().Captions.last(), QStringLiteral("again"));
}

void TestWebBrowser::enginePowers_refusedInAUsersClick_data()
{
    // What the page's script asks of the engine inside the user's real click (which the engine
    // takes as the user's consent); done(text) reports how it ended.
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<int>("downloadsAsked");
    QTest::newRow("a file chooser")
        << QStringLiteral("<input type=\"file\" id=\"f\">")
        << QStringLiteral("var f = document.getElementById('f'); f.onchange = function () { done('chosen'); };"
                          "f.addEventListener('cancel', function () { done('none'); }); f.click();"
                          "setTimeout(function () { done('none'); }, 1000);")
        << QStringLiteral("none") << 0;
    QTest::newRow("copy of a selection, with the page's copy handler")
        << QStringLiteral("<p id=\"secret\">the page's text</p>")
        << QStringLiteral("document.addEventListener('copy', function (e) {"
                          " e.clipboardData.setData('text/plain', 'set by the page'); e.preventDefault(); });"
                          "var r = document.createRange(); r.selectNodeContents(document.getElementById('secret'));"
                          "getSelection().removeAllRanges(); getSelection().addRange(r);"
                          "document.execCommand('copy'); done('asked');")
        << QStringLiteral("asked") << 0;
    QTest::newRow("cut of a text field")
        << QStringLiteral("<input id=\"t\" value=\"the page's text\">")
        << QStringLiteral("var t = document.getElementById('t'); t.focus(); t.select(); document.execCommand('cut');"
                          "done('asked');")
        << QStringLiteral("asked") << 0;
    QTest::newRow("the asynchronous clipboard, written")
        << QString()
        << QStringLiteral("if (!navigator.clipboard) { done('refused'); } else {"
                          " navigator.clipboard.writeText('set by the page').then(function () { done('written'); },"
                          " function () { done('refused'); }); }")
        << QStringLiteral("refused") << 0;
    QTest::newRow("paste, and the asynchronous clipboard read")
        << QString()
        << QStringLiteral("var pasted = document.execCommand('paste');"
                          "if (!navigator.clipboard) { done('refused ' + pasted); } else {"
                          " navigator.clipboard.readText().then(function (t) { done('read ' + t); },"
                          " function () { done('refused ' + pasted); }); }")
        << QStringLiteral("refused false") << 0;
    QTest::newRow("where the computer is")
        << QString()
        << QStringLiteral("navigator.geolocation.getCurrentPosition(function () { done('known'); },"
                          " function (e) { done('error ' + e.code); });")
        << QStringLiteral("error 1") << 0;
    QTest::newRow("notifications") << QString()
                                   << QStringLiteral(
                                          "Notification.requestPermission().then(function (p) { done(p); });")
                                   << QStringLiteral("denied") << 0;
    QTest::newRow("the mouse pointer locked")
        << QString()
        << QStringLiteral("document.addEventListener('pointerlockerror', function () { done('refused'); });"
                          "document.addEventListener('pointerlockchange', function () {"
                          " done(document.pointerLockElement ? 'locked' : 'released'); });"
                          "document.body.requestPointerLock();")
        << QStringLiteral("refused") << 0;
    QTest::newRow("full screen")
        << QString()
        << QStringLiteral("document.documentElement.requestFullscreen().then(function () { done('full'); },"
                          " function () { done('refused'); });")
        << QStringLiteral("refused") << 0;
    QTest::newRow("a download")
        << QString()
        << QStringLiteral("var a = document.createElement('a'); a.href = 'data:text/plain,the%20page%27s%20text';"
                          "a.download = 'page.txt'; document.body.appendChild(a); a.click(); done('asked');")
        << QStringLiteral("asked") << 1;
}

void TestWebBrowser::enginePowers_refusedInAUsersClick()
{
    QFETCH(QString, body);
    QFETCH(QString, script);
    QFETCH(QString, outcome);
    QFETCH(int, downloadsAsked);
    const QString before = QStringLiteral("the user's own text");
    QGuiApplication::clipboard()->setText(before);
    // A file dialog the engine opens for the page is recorded and closed.
    QStringList fileDialogs;
    QTimer dialogCloser;
    dialogCloser.setInterval(20);
    connect(&dialogCloser, &QTimer::timeout, [&fileDialogs] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog != nullptr && dialog->isVisible()) {
                fileDialogs.append(dialog->windowTitle());
                dialog->reject();
            }
        }
    });
    dialogCloser.start();
    // Where a download stands once the program has had its say.
    QList<QWebEngineDownloadRequest::DownloadState> downloads;
    const QMetaObject::Connection downloadSeen = connect(
        FPage->profile(), &QWebEngineProfile::downloadRequested, this, [&downloads](QWebEngineDownloadRequest* d) {
            downloads.append(d->state());
        });
    const auto stopWatching = qScopeGuard([downloadSeen] {
        disconnect(downloadSeen);
    });
    FBrowser->show();
    QVERIFY(QTest::qWaitForWindowExposed(FBrowser.get()));
    QVERIFY(WritePageAsTheFormDoes(
        *FBrowser,
        QStringLiteral("<!DOCTYPE html><html><head><script>var reported = false;"
                       "function done(text) { if (!reported) { reported = true; external.Caption = 'done: ' + text; } }"
                       "window.addEventListener('click', function (e) { if (e.isTrusted) { %1 } });</script></head>"
                       "<body onload=\"external.Caption = 'loaded'\" style=\"margin:0;height:100%\">%2"
                       "<div style=\"position:fixed;left:0;top:100px;width:100%;height:100px\">click</div>"
                       "</body></html>")
            .arg(script, body)));
    QTRY_COMPARE(ReportLog().Captions, QStringList{QStringLiteral("loaded")});
    QTest::mouseClick(FBrowser->focusProxy(), Qt::LeftButton, {}, QPoint(200, 150));
    QTRY_COMPARE_WITH_TIMEOUT(ReportLog().Captions.size(), 2, 10000);
    dialogCloser.stop();
    QCOMPARE(ReportLog().Captions.last(), QStringLiteral("done: ") + outcome);
    QTRY_COMPARE(downloads.size(), downloadsAsked);
    QCOMPARE(fileDialogs, QStringList());
    QCOMPARE(QGuiApplication::clipboard()->text(), before);
    for (const QWebEngineDownloadRequest::DownloadState state : downloads) {
        QCOMPARE(state, QWebEngineDownloadRequest::DownloadCancelled);
    }
    // The page itself is still the one written.
    QCOMPARE(EvalJs(FPage, QStringLiteral("reported")), QVariant(true));
}

namespace {
QStringList pageDialogTexts(const TBoxCloser& boxes)
{
    return boxes.Texts();
}
} // namespace

void TestWebBrowser::dialogs_fewAMinuteWhateverThePageDoes()
{
    // The program's own page class, whose dialogs are real boxes, on a clock of the test's.
    auto* page = new TWebPage;
    qint64 now = 1000000;
    page->SetClock([&now] {
        return now;
    });
    const std::unique_ptr<TWebBrowser> browser = shownBrowser(page);
    QVERIFY(QTest::qWaitForWindowExposed(browser.get()));
    QVERIFY(WritePageAsTheFormDoes(*browser, reportingPage));
    const TBoxCloser boxes;
    // A burst of its own, from a timer of the page: three boxes; the confirm beyond them is
    // answered "no" without one.
    const auto burst = [&](const QString& tag) {
        QVERIFY_THROWS_NO_EXCEPTION(browser->ExecJScript(
            QStringLiteral("setTimeout(function () { for (var i = 0; i < 5; i++) { alert('%1 ' + i); }"
                           " window.__answer = confirm('%1?'); external.Caption = 'burst %1'; }, 0)")
                .arg(tag)));
        QTRY_VERIFY(ReportLog().Captions.contains(QStringLiteral("burst ") + tag));
    };
    burst(QStringLiteral("a"));
    QCOMPARE(pageDialogTexts(boxes).size(), 3);
    QCOMPARE(EvalJs(page, QStringLiteral("window.__answer")), QVariant(false));
    // Half a minute on, and after the page had itself written again: nothing new.
    now += 30000;
    browser->NavigateBlank();
    QVERIFY(WritePageAsTheFormDoes(*browser, reportingPage));
    // Only the one box a call of the host gives the page to answer it (the user's search).
    burst(QStringLiteral("b"));
    QCOMPARE(pageDialogTexts(boxes).size(), 4);
    // A minute after the first box the window has moved on: three again.
    now += 30001;
    burst(QStringLiteral("c"));
    QCOMPARE(pageDialogTexts(boxes).size(), 7);
    QCOMPARE(boxes.Titles(), QStringList(7, QStringLiteral("地図ページからのメッセージ")));
}

void TestWebBrowser::rewriteLoop_stoppedWithANote_dialogsStillBudgeted_data()
{
    // Each written page shows three boxes, then once loaded tries to have itself written again.
    QTest::addColumn<QString>("trick");
    QTest::addColumn<bool>("stops");
    QTest::newRow("navigates its window to a blank page") << QStringLiteral("location.href = 'about:blank';") << true;
    QTest::newRow("a new blank document in the same window")
        << QStringLiteral("window.open('about:blank', '_self');") << true;
    // The page cannot unsay the host's arming: its document stays the written one.
    QTest::newRow("arms the channel itself and starts a navigation the host refuses")
        << QStringLiteral("window.__armed = window.__pelmorArm('0123'); location.href = 'https://example.com/again';")
        << false;
}

void TestWebBrowser::rewriteLoop_stoppedWithANote_dialogsStillBudgeted()
{
    QFETCH(QString, trick);
    QFETCH(bool, stops);
    auto* page = new TWebPage;
    const std::unique_ptr<TWebBrowser> browser = shownBrowser(page);
    QVERIFY(QTest::qWaitForWindowExposed(browser.get()));
    const TBoxCloser boxes;
    QSignalSpy failed(browser.get(), &TWebBrowser::PageWriteFailed);
    QSignalSpy loads(page, &QWebEnginePage::loadFinished);
    QVERIFY(WritePageAsTheFormDoes(
        *browser,
        QStringLiteral("<!DOCTYPE html><html><head><script>for (var i = 0; i < 3; i++) { alert('written ' + i); }"
                       "</script></head><body onload=\"external.Caption = 'loaded';"
                       " setTimeout(function () { external.Caption = 'trick'; %1 }, 0);\"><p>page</p></body></html>")
            .arg(trick)));
    const auto written = [] {
        return ReportLog().Captions.count(QStringLiteral("loaded"));
    };
    if (stops) {
        // Written again a few times, then stopped, with a note where the map was.
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 30000);
        const QString note = QStringLiteral("地図ページが読み込み直しを繰り返したため、地図を止めました。");
        QCOMPARE(failed.first().first().toString(), note);
        QTRY_COMPARE(EvalJs(page, QStringLiteral("document.body ? document.body.textContent : ''")).toString(), note);
        QCOMPARE(written(), 1 + TWebBrowser::MaxRestores);
        QVERIFY_THROWS_EXCEPTION(EPelmorError, browser->ExecJScript(QStringLiteral("external.Caption = 'after';")));
    } else {
        QTRY_VERIFY(ReportLog().Captions.contains(QStringLiteral("trick")));
        QCOMPARE(EvalJs(page, QStringLiteral("window.__armed")), QVariant(false));
        // The refused navigation's load has come, and the host's look at the document after it has
        // answered.
        QTRY_VERIFY(loads.size() >= 2);
        EvalJs(page, QStringLiteral("true"));
        EvalJs(page, QStringLiteral("true"));
        QVERIFY(browser->Document2() != nullptr);
        EXEC_JS(browser.get(), QStringLiteral("external.Caption = 'after';"));
        QCOMPARE(written(), 1);
        QCOMPARE(failed.size(), 0);
    }
    // However often it was written, the page had its few boxes.
    QCOMPARE(boxes.Texts().size(), TWebPage::MaxDialogs);
}

void TestWebBrowser::hostObjects_cappedPerDocument_releasedOnRewrite()
{
    makeBrowser(std::chrono::milliseconds(120000));
    showBrowser();
    const int cap = THostChannel::MaxHostObjects;
    // The page keeps every object it reads.
    EXEC_JS(FBrowser,
            QStringLiteral("window.__kept = []; window.__error = '';"
                           "try { for (var i = 0; i < %1; i++) { __kept.push(external); } }"
                           " catch (e) { __error = e.message; }")
                .arg(cap + 10));
    QCOMPARE(FPage->HostObjectCount(), cap);
    // (The page's own report on load may still hold one.)
    QVERIFY(EvalJs(FPage, QStringLiteral("__kept.length")).toInt() >= cap - 1);
    QCOMPARE(EvalJs(FPage, QStringLiteral("__error")).toString(),
             QStringLiteral("ページが保持しているホスト オブジェクトが多すぎます (上限 %1 個)。").arg(cap));
    // Once it lets them go, it reads again.
    QTRY_VERIFY_WITH_TIMEOUT(
        (FBrowser->ExecJScript(QStringLiteral("__kept = []; gc();")), FPage->HostObjectCount() < cap / 2), 10000);
    EXEC_JS(FBrowser, QStringLiteral("__kept.push(external); external.Caption = 'again';"));
    QCOMPARE(ReportLog().Captions.last(), QStringLiteral("again"));
    // Written again: every object of the document before is given back.
    EXEC_JS(FBrowser, QStringLiteral("for (var i = 0; i < 100; i++) { __kept.push(external.Application); }"));
    const int liveBefore = TAutoObjectDispatch::LiveCount();
    const int heldBefore = FPage->HostObjectCount();
    QVERIFY(heldBefore >= 100);
    QVERIFY(WritePageAsTheFormDoes(*FBrowser, reportingPage));
    QTRY_COMPARE(ReportLog().Captions.last(), QStringLiteral("loaded"));
    QVERIFY(FPage->HostObjectCount() <= 1);
    QVERIFY(TAutoObjectDispatch::LiveCount() <= liveBefore - heldBefore + 1);
}

PELMOR_MAP_TEST_MAIN(TestWebBrowser)
#include "TestWebBrowser.moc"
