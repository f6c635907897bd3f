#include "map/WebBrowser.h"

#include "bridge/Automation.h"
#include "common/PelmorError.h"
#include "common/TextRules.h"
#include "map/HostScript.h"
#include "map/MapPage.h"

#include <QChildEvent>
#include <QDesktopServices>
#include <QEventLoop>
#include <QGuiApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

#include <memory>

#ifdef Q_OS_WIN
#define NOMINMAX
#include <windows.h>
#else
#include <signal.h>
#endif

Q_LOGGING_CATEGORY(lcMapHost, "pelmor.map.host")
Q_LOGGING_CATEGORY(lcMapPage, "pelmor.map.page", QtInfoMsg)

namespace {
const QUrl blankUrl()
{
    return QUrl(QStringLiteral("about:blank"));
}

QString NewToken()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    QString token;
    for (const quint32 word : words) {
        token += QStringLiteral("%1").arg(word, 8, 16, QLatin1Char('0'));
    }
    return token;
}

// A navigation or window that follows the user's click or key this soon is the user's.
constexpr qint64 gestureWindowMs = 1000;

// Replaces the document by the text; the marked document tells the host that the map page is
// still the one it wrote. As an expression its value is true.
QString WriteScript(const QString& html)
{
    return QStringLiteral("document.open();document.write(%1);document.close();document.__pelmorPage=true;")
        .arg(ToScriptStringLiteral(html));
}

// Writing the page again after a renderer was lost is tried this often before the host gives up.
constexpr int maxRestoreAttempts = 3;
// How often the host asks a document that gave no answer whether it is still the written page.
constexpr int maxPageChecks = 3;

} // namespace

// ---- TWebPage --------------------------------------------------------------------------------

void OpenInSystemBrowser(const QUrl& url)
{
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto")) {
        QDesktopServices::openUrl(url);
    }
}

class TWebPage::TDialogScope
{
    Q_DISABLE_COPY_MOVE(TDialogScope)

public:
    explicit TDialogScope(TWebPage* page)
        : FPage(page)
    {
        if (FPage->FDialogDepth++ == 0) {
            FPage->FDialogClock.start();
        }
    }
    ~TDialogScope()
    {
        if (--FPage->FDialogDepth == 0) {
            FPage->FDialogTime += FPage->FDialogClock.elapsed();
            FPage->FDialogClock.invalidate();
        }
    }

private:
    TWebPage* FPage;
};

TWebPage::TWebPage(QObject* parent)
    : QWebEnginePage(parent)
    , FChannel(NewToken())
    , FSystemBrowser(OpenInSystemBrowser)
    , FDialogTitle(QGuiApplication::applicationDisplayName())
{
    QWebEngineSettings* s = settings();
    s->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    s->setAttribute(QWebEngineSettings::ShowScrollBars, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    connect(this, &QWebEnginePage::newWindowRequested, this, &TWebPage::NewWindowRequested);

    QWebEngineScript host;
    host.setName(QStringLiteral("pelmor-external"));
    host.setInjectionPoint(QWebEngineScript::DocumentCreation);
    host.setWorldId(QWebEngineScript::MainWorld);
    host.setRunsOnSubFrames(false);
    host.setSourceCode(HostScriptSource(FChannel.Token()));
    scripts().insert(host);
}

TWebPage::~TWebPage()
{
    ReleaseHostObjects();
}

void TWebPage::SetExternalFactory(TExternalFactory factory)
{
    FChannel.SetExternalFactory(std::move(factory));
}

void TWebPage::AllowNavigation(const QUrl& url)
{
    FAllowedNavigation = url;
}

void TWebPage::ReleaseHostObjects()
{
    FChannel.ReleaseHostObjects();
}

void TWebPage::SetSystemBrowser(TSystemBrowser systemBrowser)
{
    FSystemBrowser = std::move(systemBrowser);
}

void TWebPage::NoteUserGesture()
{
    FGestureClock.start();
}

void TWebPage::OpenIfUserAsked(const QUrl& url, const char* what)
{
    // One gesture opens one address: a script that opens several on a click gets the first only.
    const bool userAsked = FGestureClock.isValid() && FGestureClock.elapsed() <= gestureWindowMs;
    if (!userAsked) {
        qCDebug(lcMapHost) << what << "without a user's gesture, not opened:" << url;
        return;
    }
    FGestureClock.invalidate();
    if (FSystemBrowser && !url.isEmpty() && url != blankUrl()) {
        FSystemBrowser(url);
    }
}

qint64 TWebPage::DialogTime() const
{
    return FDialogTime + (FDialogDepth > 0 ? FDialogClock.elapsed() : 0);
}

void TWebPage::javaScriptAlert(const QUrl& securityOrigin, const QString& msg)
{
    Q_UNUSED(securityOrigin);
    Q_EMIT AlertShown(msg);
    const TDialogScope dialog(this);
    QMessageBox box(QMessageBox::NoIcon, FDialogTitle, msg, QMessageBox::Ok, QWebEngineView::forPage(this));
    box.setObjectName(QStringLiteral("PageDialog"));
    if (FDialogFitter) {
        FDialogFitter(box);
    }
    box.exec();
}

bool TWebPage::javaScriptConfirm(const QUrl& securityOrigin, const QString& msg)
{
    Q_UNUSED(securityOrigin);
    const TDialogScope dialog(this);
    QMessageBox box(
        QMessageBox::Question, FDialogTitle, msg, QMessageBox::Ok | QMessageBox::Cancel, QWebEngineView::forPage(this));
    box.setObjectName(QStringLiteral("PageDialog"));
    if (FDialogFitter) {
        FDialogFitter(box);
    }
    return box.exec() == QMessageBox::Ok;
}

bool TWebPage::IsOwnDocument(const QUrl& securityOrigin) const
{
    // The map page is written into about:blank, whose origin is opaque; a frame of any other
    // origin is not ours.
    return url() == blankUrl()
           && (securityOrigin.isEmpty() || securityOrigin == blankUrl()
               || securityOrigin.toString() == QLatin1String("null"));
}

bool TWebPage::javaScriptPrompt(const QUrl& securityOrigin,
                                const QString& msg,
                                const QString& defaultValue,
                                QString* result)
{
    const std::optional<QString> answer = FChannel.Receive(msg, IsOwnDocument(securityOrigin));
    if (!answer) {
        // The page's own prompt.
        const TDialogScope dialog(this);
        QInputDialog box(QWebEngineView::forPage(this));
        box.setObjectName(QStringLiteral("PageDialog"));
        box.setWindowTitle(FDialogTitle);
        box.setLabelText(msg);
        box.setTextValue(defaultValue);
        if (FDialogFitter) {
            FDialogFitter(box);
        }
        if (box.exec() != QDialog::Accepted) {
            return false;
        }
        *result = box.textValue();
        return true;
    }
    if (answer->isNull()) {
        return false;
    }
    *result = *answer;
    return true;
}

void TWebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level,
                                        const QString& message,
                                        int lineNumber,
                                        const QString& sourceID)
{
    // The page's messages can quote the loader's address, which holds the map service key.
    QString text = QStringLiteral("%1:%2 %3").arg(sourceID).arg(lineNumber).arg(message);
    const QString key = MapServiceKey();
    if (!key.isEmpty()) {
        text.replace(key, QStringLiteral("***"));
        text.replace(QString::fromLatin1(QUrl::toPercentEncoding(key)), QStringLiteral("***"));
    }
    if (level == ErrorMessageLevel) {
        qCWarning(lcMapPage).noquote() << text;
    } else {
        qCDebug(lcMapPage).noquote() << text;
    }
}

bool TWebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    if (!isMainFrame) {
        return true;
    }
    if (!FAllowedNavigation.isEmpty() && url == FAllowedNavigation) {
        FAllowedNavigation.clear();
        return true;
    }
    // The map page is never navigated away from; a link the user clicks opens in the system
    // browser, and a navigation the page's script starts on its own opens nothing.
    if (type == NavigationTypeLinkClicked) {
        OpenIfUserAsked(url, "navigation");
    } else {
        qCDebug(lcMapHost) << "navigation refused:" << url;
    }
    return false;
}

void TWebPage::NewWindowRequested(QWebEngineNewWindowRequest& request)
{
    // The engine's own judgement (a click or key made it) and ours must agree.
    if (request.isUserInitiated()) {
        OpenIfUserAsked(request.requestedUrl(), "new window");
    } else {
        qCDebug(lcMapHost) << "new window without a user's gesture, not opened:" << request.requestedUrl();
    }
}

QWebEnginePage* TWebPage::createWindow(WebWindowType type)
{
    // No window of the page's own: the request above has dealt with its address.
    Q_UNUSED(type);
    return nullptr;
}

// ---- TWebBrowser -----------------------------------------------------------------------------

TWebBrowser::TWebBrowser(QWidget* parent)
    : TWebBrowser(new TWebPage, parent)
{
}

TWebBrowser::TWebBrowser(TWebPage* page, QWidget* parent)
    : QWebEngineView(parent)
    , FPage(page)
{
    FPage->setParent(this);
    setPage(FPage);
    connect(FPage, &QWebEnginePage::loadFinished, this, &TWebBrowser::LoadFinished);
    connect(FPage, &QWebEnginePage::renderProcessTerminated, this, &TWebBrowser::RenderProcessTerminated);
    FRestoreTimer.setSingleShot(true);
    connect(&FRestoreTimer, &QTimer::timeout, this, &TWebBrowser::RestoreTimedOut);
}

bool TWebBrowser::eventFilter(QObject* watched, QEvent* event)
{
    // The page's own widget (its menus are windows of their own, with their own keys).
    const auto* watchedWidget = qobject_cast<QWidget*>(watched);
    const bool inPage = watchedWidget != nullptr && !watchedWidget->isWindow();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
        FPage->NoteUserGesture();
        break;
    case QEvent::KeyPress:
        if (inPage && IsTabKey(static_cast<QKeyEvent*>(event))) {
            LeaveByTab(static_cast<QKeyEvent*>(event));
            return true;
        }
        FPage->NoteUserGesture();
        break;
    case QEvent::FocusIn:
        // Entered with Shift+Tab, the page would put its focus on its last control (a link of
        // the map's attribution), where the arrow and zoom keys do nothing: entered as with Tab,
        // the page's first control, the map itself, has the keys.
        if (inPage && static_cast<QFocusEvent*>(event)->reason() == Qt::BacktabFocusReason) {
            QFocusEvent forward(QEvent::FocusIn, Qt::TabFocusReason);
            QCoreApplication::sendEvent(watched, &forward);
            return true;
        }
        break;
    default:
        break;
    }
    return QWebEngineView::eventFilter(watched, event);
}

bool TWebBrowser::IsTabKey(const QKeyEvent* event)
{
    const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    return tab && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

void TWebBrowser::LeaveByTab(const QKeyEvent* event)
{
    // The page would walk its links and map controls first, which show nothing of the form's
    // focus and take many presses; the next (or previous) stop of the window comes at once.
    const bool forward = event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier);
    QWidget::focusNextPrevChild(forward); // NOLINT(bugprone-parent-virtual-call): the window's order, not the page's
}

void TWebBrowser::childEvent(QChildEvent* event)
{
    // The engine draws the page in a child widget, which receives the user's input.
    if (event->added() && event->child()->isWidgetType()) {
        event->child()->installEventFilter(this);
    }
    QWebEngineView::childEvent(event);
}

TWebBrowser::~TWebBrowser()
{
    // The page goes before the view and long before the profile.
    FPage->ReleaseHostObjects();
    delete FPage;
}

void TWebBrowser::SetExternalFactory(TExternalFactory factory)
{
    FPage->SetExternalFactory(std::move(factory));
}

void TWebBrowser::NavigateBlank()
{
    FPage->ReleaseHostObjects();
    FDocState = TDocState::dsLoading;
    FPage->AllowNavigation(blankUrl());
    load(blankUrl());
}

void TWebBrowser::LoadFinished(bool ok)
{
    if (FDocState == TDocState::dsWritten) {
        // A load the host did not start (a reload from the context menu) replaces the written
        // document without asking acceptNavigationRequest; a refused navigation also ends with a
        // (failed) load but leaves the document. Only the document itself can tell.
        CheckPageWritten(maxPageChecks);
        return;
    }
    if (FDocState != TDocState::dsLoading) {
        return;
    }
    FDocState = ok && url() == blankUrl() ? TDocState::dsBlank : TDocState::dsNone;
    if (FRestoring) {
        if (FDocState == TDocState::dsBlank) {
            WriteRestoredPage();
        } else {
            RestoreFailed(QStringLiteral("the blank page did not load"));
        }
    }
}

void TWebBrowser::CheckPageWritten(int triesLeft)
{
    QPointer<TWebBrowser> guard(this);
    FPage->runJavaScript(QStringLiteral("document.__pelmorPage === true"),
                         QWebEngineScript::MainWorld,
                         [guard, triesLeft](const QVariant& written) {
                             if (!guard || guard->FDocState != TDocState::dsWritten) {
                                 return;
                             }
                             if (!written.isValid()) {
                                 // No answer from the document (it was being replaced): ask again.
                                 if (triesLeft > 1) {
                                     guard->CheckPageWritten(triesLeft - 1);
                                 }
                             } else if (!written.toBool()) {
                                 guard->StartRestore();
                             }
                         });
}

void TWebBrowser::StartRestore()
{
    if (FPageText.isEmpty()) {
        return;
    }
    if (!FRestoring) {
        FRestoring = true;
        FRestoreAttempts = 0;
    }
    if (++FRestoreAttempts > maxRestoreAttempts) {
        RestoreFailed(QStringLiteral("given up after %1 attempts").arg(maxRestoreAttempts));
        return;
    }
    NavigateBlank();
}

void TWebBrowser::WriteRestoredPage()
{
    // Written without a nested wait: no caller waits for it, and the page's own reports during
    // the write (its onload) are taken by the main loop. A nested wait started here, right after
    // the blank page's load, often got the page's first host call only once the wait had ended;
    // the write then timed out, the new renderer was ended too and the page was lost.
    const int generation = ++FRestoreGeneration;
    QPointer<TWebBrowser> guard(this);
    FPage->runJavaScript(
        WriteScript(RestoredPageText()), QWebEngineScript::MainWorld, [guard, generation](const QVariant& done) {
            if (!guard || !guard->FRestoring || generation != guard->FRestoreGeneration) {
                return;
            }
            guard->FRestoreTimer.stop();
            if (done.toBool()) {
                guard->FRestoring = false;
                guard->FDocState = TDocState::dsWritten;
                if (std::exchange(guard->FFirstWrite, false)) {
                    Q_EMIT guard->PageWritten();
                    return;
                }
                Q_EMIT guard->PageRecovered();
            } else {
                // The write did not reach the document (it was replaced meanwhile): try again.
                guard->StartRestore();
            }
        });
    FRestoreTimer.start(FScriptTimeOut);
}

QString TWebBrowser::RestoredPageText() const
{
    if (FRestoredPageSource) {
        try {
            return FRestoredPageSource();
        } catch (const EPelmorError& e) {
            qCWarning(lcMapHost).noquote() << "page written again as before:" << e.Message();
        }
    }
    return FPageText;
}

void TWebBrowser::RestoreTimedOut()
{
    if (!FRestoring) {
        return;
    }
    ++FRestoreGeneration;
    // The new renderer does not answer either; end it, and the next one gets the page.
    if (!RecoverRenderer()) {
        StartRestore();
    }
}

void TWebBrowser::RestoreFailed(const QString& reason)
{
    FRestoring = false;
    FRestoreTimer.stop();
    ++FRestoreGeneration;
    if (std::exchange(FFirstWrite, false)) {
        Q_EMIT PageWriteFailed(reason);
        return;
    }
    qCWarning(lcMapHost).noquote() << "page not written again:" << reason;
}

void TWebBrowser::WaitForDocument()
{
    if (FDocState != TDocState::dsLoading) {
        return;
    }
    // A write made before the blank page has committed would be wiped by that commit.
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    const QMetaObject::Connection done = connect(FPage, &QWebEnginePage::loadFinished, &loop, &QEventLoop::quit);
    timer.start(FScriptTimeOut);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    disconnect(done);
}

void TWebBrowser::WritePageWhenReady(const QString& html)
{
    // The way a lost page is brought back: no nested wait right after the blank page's load (see
    // WriteRestoredPage), a bounded wait for each write, a new renderer when one does not answer.
    FPageText = html;
    FFirstWrite = true;
    FRestoring = true;
    FRestoreAttempts = 1;
    if (FDocState == TDocState::dsBlank) {
        QTimer::singleShot(0, this, [this] {
            if (FRestoring && FFirstWrite && FDocState == TDocState::dsBlank) {
                WriteRestoredPage();
            }
        });
    } else if (FDocState != TDocState::dsLoading) {
        NavigateBlank();
    }
}

void TWebBrowser::WritePage(const QString& html)
{
    FFirstWrite = false;
    if (FRestoring) {
        // The caller's page takes the place of the one being brought back.
        FRestoring = false;
        FRestoreTimer.stop();
        ++FRestoreGeneration;
    }
    WaitForDocument();
    HTMLWindow2();
    RunScript(WriteScript(html));
    FDocState = TDocState::dsWritten;
    FPageText = html;
}

void TWebBrowser::ExecJScript(const QString& script)
{
    HTMLWindow2();
    RunScript(script);
}

QWebEnginePage* TWebBrowser::Document2() const
{
    return FDocState == TDocState::dsBlank || FDocState == TDocState::dsWritten ? FPage : nullptr;
}

QWebEnginePage* TWebBrowser::HTMLWindow2() const
{
    QWebEnginePage* document = Document2();
    if (document == nullptr) {
        throw EPelmorError(QStringLiteral("ブラウザーに文書がありません。"));
    }
    return document;
}

void TWebBrowser::RunScript(const QString& script)
{
    if (FPage->InHostCall()) {
        // The page waits for the host; a script sent now could only run after the wait.
        throw EPelmorError(QStringLiteral("ページからの呼び出しの処理中はスクリプトを実行できません。"));
    }
    // runJavaScript cannot tell an error from undefined; the wrapper reports how the text ended.
    const QString wrapped =
        QStringLiteral("(function(){try{(0,eval)(%1);return{ok:true};}catch(e){"
                       "return{ok:false,name:String(e&&e.name||''),msg:String(e&&e.message||e)};}})()")
            .arg(ToScriptStringLiteral(script));
    struct TRunState
    {
        bool Done = false;
        QVariant Result;
        QEventLoop* Loop = nullptr;
    };
    // The answer can come after the wait has ended; it then finds no loop.
    auto state = std::make_shared<TRunState>();
    QEventLoop loop;
    state->Loop = &loop;
    FPage->runJavaScript(wrapped, QWebEngineScript::MainWorld, [state](const QVariant& result) {
        state->Done = true;
        state->Result = result;
        if (state->Loop != nullptr) {
            state->Loop->quit();
        }
    });
    if (!state->Done) {
        // Time the page spends in an alert or confirm (the user reading it) is not the script's.
        QElapsedTimer clock;
        clock.start();
        const qint64 dialogTimeAtStart = FPage->DialogTime();
        QTimer timer;
        timer.setSingleShot(true);
        connect(&timer, &QTimer::timeout, &loop, [&] {
            const qint64 used = clock.elapsed() - (FPage->DialogTime() - dialogTimeAtStart);
            if (FPage->InDialog() || used < FScriptTimeOut) {
                timer.start(FPage->InDialog() ? 100 : int(FScriptTimeOut - used));
            } else {
                loop.quit();
            }
        });
        const QMetaObject::Connection gone =
            connect(FPage, &QWebEnginePage::renderProcessTerminated, &loop, &QEventLoop::quit);
        timer.start(FScriptTimeOut);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        disconnect(gone);
    }
    state->Loop = nullptr;
    if (!state->Done) {
        RecoverRenderer();
        throw EPelmorError(QStringLiteral("ページのスクリプトが応答しません。"));
    }
    const QVariantMap answer = state->Result.toMap();
    if (answer.isEmpty()) {
        throw EPelmorError(QStringLiteral("ブラウザーに文書がありません。"));
    }
    if (!answer.value(QStringLiteral("ok")).toBool()) {
        const QString name = answer.value(QStringLiteral("name")).toString();
        const QString msg = answer.value(QStringLiteral("msg")).toString();
        throw EPelmorError(QStringLiteral("スクリプトを実行できません。%1")
                               .arg(name.isEmpty() ? msg : name + QStringLiteral(": ") + msg));
    }
}

bool TWebBrowser::RecoverRenderer()
{
    // A runaway script holds the renderer; only a new one brings the page back.
    const qint64 pid = FPage->renderProcessPid();
    if (pid <= 0) {
        return false;
    }
    qCWarning(lcMapHost) << "renderer" << pid << "does not answer; ending it";
#ifdef Q_OS_WIN
    HANDLE process = ::OpenProcess(PROCESS_TERMINATE, FALSE, DWORD(pid));
    if (process == nullptr) {
        return false;
    }
    const bool ended = ::TerminateProcess(process, 1) != 0;
    ::CloseHandle(process);
    return ended;
#else
    return ::kill(pid_t(pid), SIGKILL) == 0;
#endif
}

void TWebBrowser::RenderProcessTerminated(QWebEnginePage::RenderProcessTerminationStatus status)
{
    qCWarning(lcMapHost) << "renderer ended, status" << status;
    FPage->ReleaseHostObjects();
    FRestoreTimer.stop();
    ++FRestoreGeneration;
    if ((FDocState == TDocState::dsWritten || FRestoring) && !FPageText.isEmpty()) {
        // Not from inside the engine's notice: the new renderer is asked for by a new load.
        FDocState = TDocState::dsNone;
        QTimer::singleShot(0, this, &TWebBrowser::StartRestore);
    } else if (FDocState != TDocState::dsLoading) {
        FDocState = TDocState::dsNone;
    }
}
