#include "map/WebBrowser.h"

#include "common/NestedWait.h"
#include "common/PelmorError.h"
#include "common/TextRules.h"
#include "map/HostChannel.h"
#include "map/MapContextMenu.h"
#include "map/MapPage.h"

#include <QChildEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>
#include <QWebEngineScript>

#include <memory>
#include <optional>

#ifdef Q_OS_WIN
#define NOMINMAX
#include <windows.h>
#else
#include <signal.h>
#endif

namespace {
Q_LOGGING_CATEGORY(lcMapHost, "pelmor.map.host")

// Opens the document for the write, the channel armed with nonce first (the page's scripts call
// the host while they are written). The host's guard goes in between (TWebPage::WatchLinks).
QString OpenScript(const QString& nonce)
{
    return ArmHostScript(nonce) + QStringLiteral("document.open();true;");
}

// Writes the text into the opened document when the open script armed the channel with nonce.
// As an expression its value is true when written; false (the host's script was not there to be
// armed, as in a document the engine had not yet given it) leaves the document unwritten, and the
// host tries the write again.
QString WriteScript(const QString& html, const QString& nonce)
{
    return QStringLiteral("(function () { if (typeof window.__pelmorArmedWith !== 'function'"
                          " || window.__pelmorArmedWith('%2') !== true) { return false; }"
                          " document.write(%1); document.close(); return true; })();")
        .arg(ToScriptStringLiteral(html), nonce);
}

// What the browser says in place of a page that kept having itself written again.
QString StoppedPageText()
{
    return QStringLiteral("地図ページが読み込み直しを繰り返したため、地図を止めました。");
}

// Writing the page is tried this often (the first try included) before the host gives up.
constexpr int maxWriteAttempts = 3;
// How often the host asks a document that gave no answer whether it is still the written page.
constexpr int maxPageChecks = 3;
} // namespace

TWebBrowser::TWebBrowser(QWidget* parent, std::chrono::milliseconds scriptTimeOut)
    : TWebBrowser(new TWebPage, parent, scriptTimeOut)
{
}

TWebBrowser::TWebBrowser(TWebPage* page, QWidget* parent, std::chrono::milliseconds scriptTimeOut)
    : QWebEngineView(parent)
    , FPage(page)
    , FScriptTimeOut(scriptTimeOut)
{
    FPage->setParent(this);
    setPage(FPage);
    UseJapaneseContextMenu(this);
    connect(FPage, &QWebEnginePage::loadFinished, this, &TWebBrowser::LoadFinished);
    connect(FPage, &QWebEnginePage::renderProcessTerminated, this, &TWebBrowser::RenderProcessTerminated);
    FWriteTimer.setSingleShot(true);
    connect(&FWriteTimer, &QTimer::timeout, this, &TWebBrowser::WriteTimedOut);
}

bool TWebBrowser::eventFilter(QObject* watched, QEvent* event)
{
    // The page's own widget (its menus are windows of their own, with their own keys).
    const auto* watchedWidget = qobject_cast<QWidget*>(watched);
    const bool inPage = watchedWidget != nullptr && !watchedWidget->isWindow();
    switch (event->type()) {
    case QEvent::KeyPress:
        if (inPage && IsTabKey(static_cast<QKeyEvent*>(event))) {
            LeaveByTab(static_cast<QKeyEvent*>(event));
            return true;
        }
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

bool TWebBrowser::IsWriting() const
{
    return FState == TPageState::psFirstBlank || FState == TPageState::psFirstWrite
           || FState == TPageState::psRestoreBlank || FState == TPageState::psRestoreWrite;
}

bool TWebBrowser::IsFirstWrite() const
{
    return FState == TPageState::psFirstBlank || FState == TPageState::psFirstWrite;
}

void TWebBrowser::NavigateBlank()
{
    // A write under way goes on in the new blank page.
    if (IsWriting()) {
        LoadBlank(IsFirstWrite() ? TPageState::psFirstBlank : TPageState::psRestoreBlank);
    } else {
        LoadBlank(TPageState::psLoadingBlank);
    }
}

void TWebBrowser::LoadBlank(TPageState waiting)
{
    FPage->ReleaseHostObjects();
    // The try under way, if any, is abandoned: its answer would speak of the old document.
    FWriteTimer.stop();
    ++FWriteGeneration;
    FState = waiting;
    // A blank page loaded over a blank page of the same address is a reload, which keeps that
    // document's content security policy (the written page's, or one a navigation of the page
    // inherited): the page written into it could not run. Each later load has an address of its
    // own.
    const QUrl blank =
        FBlankLoads++ == 0 ? TWebPage::BlankUrl() : QUrl(QStringLiteral("about:blank?%1").arg(FBlankLoads));
    FPage->AllowNavigation(blank);
    load(blank);
}

void TWebBrowser::LoadFinished(bool ok)
{
    const bool blank = ok && TWebPage::IsBlankAddress(url());
    switch (FState) {
    case TPageState::psWritten:
        // A load the host did not start (a reload from the context menu) replaces the written
        // document without asking acceptNavigationRequest; a refused navigation also ends with a
        // (failed) load but leaves the document. Only the document itself can tell.
        CheckPageWritten(maxPageChecks);
        break;
    case TPageState::psLoadingBlank:
        FState = blank ? TPageState::psBlank : TPageState::psNone;
        break;
    case TPageState::psStoppedBlank:
        if (blank) {
            ShowStoppedText();
        } else {
            FState = TPageState::psNone;
        }
        break;
    case TPageState::psFirstBlank:
    case TPageState::psRestoreBlank:
        if (blank) {
            WriteIntoBlank();
        } else {
            const bool first = FState == TPageState::psFirstBlank;
            FState = TPageState::psNone;
            WriteFailed(first, QStringLiteral("the blank page did not load"));
        }
        break;
    default:
        break;
    }
}

QString TWebBrowser::NewOpenScript()
{
    FWriteNonce = NewNonce();
    FPage->SetDocumentNonce(FWriteNonce);
    return OpenScript(FWriteNonce);
}

void TWebBrowser::CheckPageWritten(int triesLeft)
{
    // Only the host script of the written document knows the nonce of the write; a document that
    // a navigation put in its place (about:blank, about:srcdoc) has a host script of its own,
    // never armed, and cannot claim to be the written page.
    QPointer<TWebBrowser> guard(this);
    FPage->runJavaScript(QStringLiteral("typeof window.__pelmorArmedWith === 'function'"
                                        " && window.__pelmorArmedWith('%1') === true")
                             .arg(FWriteNonce),
                         QWebEngineScript::MainWorld,
                         [guard, triesLeft](const QVariant& written) {
                             if (!guard || guard->FState != TPageState::psWritten) {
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

void TWebBrowser::WritePageWhenReady(const QString& html)
{
    FPageText = html;
    FWriteAttempts = 1;
    switch (FState) {
    case TPageState::psLoadingBlank:
    case TPageState::psFirstBlank:
    case TPageState::psRestoreBlank:
        // The blank page on its way is the one to write into.
        FState = TPageState::psFirstBlank;
        return;
    case TPageState::psNone:
    case TPageState::psWritten:
        LoadBlank(TPageState::psFirstBlank);
        return;
    default:
        break;
    }
    // The blank page is there: written from the main loop, as after its load.
    FState = TPageState::psFirstBlank;
    const int generation = ++FWriteGeneration;
    QTimer::singleShot(0, this, [this, generation] {
        if (FState == TPageState::psFirstBlank && generation == FWriteGeneration) {
            WriteIntoBlank();
        }
    });
}

void TWebBrowser::StartRestore()
{
    if (FPageText.isEmpty()) {
        return;
    }
    // A page that keeps making the host write it again (it navigates, or ends its renderer) is
    // stopped after a few writes rather than written for ever.
    const qint64 now = FPage->Now();
    while (!FRestoreTimes.isEmpty() && now - FRestoreTimes.first() >= RestoreWindowMs) {
        FRestoreTimes.removeFirst();
    }
    if (FRestoreTimes.size() >= MaxRestores) {
        StopPage();
        return;
    }
    FRestoreTimes.append(now);
    FWriteAttempts = 0;
    TryWriteAgain(false);
}

void TWebBrowser::StopPage()
{
    qCWarning(lcMapHost) << "page stopped: written again" << MaxRestores << "times within" << RestoreWindowMs << "ms";
    FPageText.clear();
    LoadBlank(TPageState::psStoppedBlank);
    Q_EMIT PageWriteFailed(StoppedPageText());
}

void TWebBrowser::ShowStoppedText()
{
    // In the host's own world, into a blank page the map page never ran in.
    FState = TPageState::psBlank;
    FPage->runJavaScript(
        QStringLiteral("document.body.textContent = %1;"
                       "document.body.style.cssText = 'margin:16px;font:13px/1.6 sans-serif;color:#222';")
            .arg(ToScriptStringLiteral(StoppedPageText())),
        QWebEngineScript::ApplicationWorld);
}

void TWebBrowser::TryWriteAgain(bool first)
{
    if (++FWriteAttempts > maxWriteAttempts) {
        WriteFailed(first, QStringLiteral("given up after %1 attempts").arg(maxWriteAttempts));
        return;
    }
    LoadBlank(first ? TPageState::psFirstBlank : TPageState::psRestoreBlank);
}

void TWebBrowser::WriteIntoBlank()
{
    // Written without a nested wait: no caller waits for it, and the page's own reports during
    // the write (its onload) are taken by the main loop. A nested wait started here, right after
    // the blank page's load, often got the page's first host call only once the wait had ended;
    // the write then timed out, the new renderer was ended too and the page was lost.
    FState = IsFirstWrite() ? TPageState::psFirstWrite : TPageState::psRestoreWrite;
    const int generation = ++FWriteGeneration;
    QPointer<TWebBrowser> guard(this);
    // Three scripts, run in this order: the document opened (which drops every listener), the
    // host's guard, whose listeners thus come before any of the page's, and the page's text.
    FPage->runJavaScript(NewOpenScript(), QWebEngineScript::MainWorld);
    FPage->WatchLinks();
    FPage->runJavaScript(WriteScript(RestoredPageText(), FWriteNonce),
                         QWebEngineScript::MainWorld,
                         [guard, generation](const QVariant& done) {
                             if (guard && generation == guard->FWriteGeneration) {
                                 guard->WriteAnswered(done.toBool());
                             }
                         });
    FWriteTimer.start(FScriptTimeOut);
}

void TWebBrowser::WriteAnswered(bool done)
{
    if (FState != TPageState::psFirstWrite && FState != TPageState::psRestoreWrite) {
        return;
    }
    FWriteTimer.stop();
    const bool first = FState == TPageState::psFirstWrite;
    if (!done) {
        // The write did not reach the document (it was replaced meanwhile): try again.
        TryWriteAgain(first);
        return;
    }
    FState = TPageState::psWritten;
    if (first) {
        Q_EMIT PageWritten();
    } else {
        Q_EMIT PageRecovered();
    }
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

void TWebBrowser::WriteTimedOut()
{
    if (FState != TPageState::psFirstWrite && FState != TPageState::psRestoreWrite) {
        return;
    }
    ++FWriteGeneration;
    // The new renderer does not answer either; end it, and the next one gets the page.
    if (!RecoverRenderer()) {
        TryWriteAgain(FState == TPageState::psFirstWrite);
    }
}

void TWebBrowser::WriteFailed(bool first, const QString& reason)
{
    FWriteTimer.stop();
    ++FWriteGeneration;
    // What is left is a blank page, or nothing.
    if (FState == TPageState::psFirstWrite || FState == TPageState::psRestoreWrite) {
        FState = TPageState::psBlank;
    } else if (IsWriting()) {
        FState = TPageState::psNone;
    }
    if (first) {
        Q_EMIT PageWriteFailed(reason);
        return;
    }
    qCWarning(lcMapHost).noquote() << "page not written again:" << reason;
}

void TWebBrowser::ExecJScript(const QString& script)
{
    HTMLWindow2();
    // The form calls into the page on the user's request: the page may answer it in a dialog.
    FPage->AllowAnswerDialog();
    RunScript(script);
}

QWebEnginePage* TWebBrowser::Document2() const
{
    switch (FState) {
    case TPageState::psBlank:
    case TPageState::psFirstWrite:
    case TPageState::psRestoreWrite:
    case TPageState::psWritten:
        return FPage;
    default:
        return nullptr;
    }
}

QWebEnginePage* TWebBrowser::HTMLWindow2() const
{
    QWebEnginePage* document = Document2();
    if (document == nullptr) {
        throw EPelmorError(QStringLiteral("ブラウザーに文書がありません。"));
    }
    return document;
}

std::optional<QVariant> TWebBrowser::RunAndWait(const QString& script, quint32 worldId)
{
    struct TRunState
    {
        bool Done = false;
        QVariant Result;
        TNestedWait* Wait = nullptr;
    };
    // The answer can come after the wait has ended; it then finds no wait.
    auto state = std::make_shared<TRunState>();
    TNestedWait wait(QEventLoop::ExcludeUserInputEvents);
    state->Wait = &wait;
    FPage->runJavaScript(script, worldId, [state](const QVariant& result) {
        state->Done = true;
        state->Result = result;
        if (state->Wait != nullptr) {
            state->Wait->Wake();
        }
    });
    // Time the page spends in an alert or confirm (the user reading it) is not the script's.
    QElapsedTimer clock;
    clock.start();
    const qint64 dialogTimeAtStart = FPage->DialogTime();
    bool timedOut = false;
    bool rendererGone = false;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &timer, [&] {
        const qint64 used = clock.elapsed() - (FPage->DialogTime() - dialogTimeAtStart);
        if (FPage->InDialog() || used < FScriptTimeOut.count()) {
            timer.start(FPage->InDialog() ? 100 : int(FScriptTimeOut.count() - used));
        } else {
            timedOut = true;
            wait.Wake();
        }
    });
    connect(FPage, &QWebEnginePage::renderProcessTerminated, &timer, [&] {
        rendererGone = true;
        wait.Wake();
    });
    timer.start(FScriptTimeOut);
    wait.Until([&] {
        return state->Done || timedOut || rendererGone;
    });
    state->Wait = nullptr;
    if (!state->Done) {
        return std::nullopt;
    }
    return state->Result;
}

void TWebBrowser::RunScript(const QString& script)
{
    if (FPage->InHostCall()) {
        // The page waits for the host; a script sent now could only run after the wait.
        throw EPelmorError(QStringLiteral("ページからの呼び出しの処理中はスクリプトを実行できません。"));
    }
    // runJavaScript cannot tell an error from undefined; the try statement's value tells how the
    // text ended. The text runs as it is, at the window's top level: the page's policy lets no
    // string be evaluated, and the host needs no exception from it.
    const QString wrapped =
        QStringLiteral("try {\n%1\n;({ok: true});} catch (e) {"
                       "({ok: false, name: String(e && e.name || ''), msg: String(e && e.message || e)});}")
            .arg(script);
    const std::optional<QVariant> result = RunAndWait(wrapped, QWebEngineScript::MainWorld);
    if (!result) {
        RecoverRenderer();
        throw EPelmorError(QStringLiteral("ページのスクリプトが応答しません。"));
    }
    const QVariantMap answer = result->toMap();
    if (answer.isEmpty()) {
        // Either the text could not be compiled, and nothing of it ran, or there is no document:
        // the host's own world, which the page's policy does not bind, compiles it to tell.
        const std::optional<QVariant> compiled = RunAndWait(
            QStringLiteral("(function (code) { try { new Function(code); return ''; } catch (e) {"
                           " return String(e && e.name || '') + ': ' + String(e && e.message || e); } })(%1)")
                .arg(ToScriptStringLiteral(script)),
            QWebEngineScript::ApplicationWorld);
        const QString error = compiled ? compiled->toString() : QString();
        if (!error.isEmpty()) {
            throw EPelmorError(QStringLiteral("スクリプトを実行できません。%1").arg(error));
        }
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
    FWriteTimer.stop();
    const int generation = ++FWriteGeneration;
    if (FPageText.isEmpty() || (FState != TPageState::psWritten && !IsWriting())) {
        if (FState != TPageState::psLoadingBlank) {
            FState = TPageState::psNone;
        }
        return;
    }
    // Not from inside the engine's notice: the new renderer is asked for by a new load. A write
    // under way tries again; a written page is brought back.
    const bool written = FState == TPageState::psWritten;
    const bool first = IsFirstWrite();
    FState = TPageState::psNone;
    QTimer::singleShot(0, this, [this, written, first, generation] {
        if (generation != FWriteGeneration || FState != TPageState::psNone) {
            return;
        }
        if (written) {
            StartRestore();
        } else {
            TryWriteAgain(first);
        }
    });
}
