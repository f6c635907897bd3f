#include "map/WebBrowser.h"

#include "bridge/Automation.h"
#include "common/PelmorError.h"
#include "common/TextRules.h"
#include "map/HostScript.h"
#include "map/MapPage.h"

#include <QApplication>
#include <QChildEvent>
#include <QDesktopServices>
#include <QDialog>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWindow>

#include <memory>
#include <optional>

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

// The blank page the map page is written into: about:blank, with a query that tells one load
// from the next, and with whatever fragment the page gave itself.
bool IsBlankAddress(const QUrl& url)
{
    return url.scheme() == QLatin1String("about") && url.path() == QLatin1String("blank");
}

// A navigation or window that follows the user's click on a link this soon is that click's.
constexpr qint64 linkClickWindowMs = 1000;

// The longest text of the page that one of its dialogs shows, and that the log takes.
constexpr qsizetype maxDialogText = 1000;
constexpr qsizetype maxLoggedText = 2000;

// Replaces the document by the text, the channel armed with nonce first (the page's scripts call
// the host while they are written). As an expression its value is true.
QString WriteScript(const QString& html, const QString& nonce)
{
    return ArmHostScript(nonce)
           + QStringLiteral("document.open();document.write(%1);document.close();true;")
                 .arg(ToScriptStringLiteral(html));
}

// In a world of its own, which the page's script cannot reach: remembers the user's last real
// click on a link of the page (its address and when). Installed again after each write, since
// document.open() drops the window's listeners.
const QString linkWatchScript = QStringLiteral(R"js((function () {
  if (window.__pelmorLinkWatch) {
    window.removeEventListener('click', window.__pelmorLinkWatch, true);
  }
  window.__pelmorLastLink = null;
  window.__pelmorLinkWatch = function (event) {
    if (!event.isTrusted || event.button !== 0) {
      return;
    }
    var link = null;
    var path = event.composedPath();
    for (var i = 0; i < path.length && !link; i++) {
      if (path[i] instanceof HTMLAnchorElement && path[i].hasAttribute('href')) {
        link = path[i];
      }
    }
    window.__pelmorLastLink = link ? {href: link.href, at: performance.now()} : null;
  };
  window.addEventListener('click', window.__pelmorLinkWatch, true);
  return true;
})())js");

// When the user's last real click was on a link to the address: how long ago it came (ms), and
// the click is used up; else null. In the watch's world, whose URL parser the page cannot touch.
QString TakeLinkScript(const QUrl& url)
{
    return QStringLiteral("(function (wanted) { var link = window.__pelmorLastLink; if (!link) { return null; }"
                          "var same = false; try { same = new URL(link.href).href === new URL(wanted).href; }"
                          "catch (e) {} if (!same) { return null; } window.__pelmorLastLink = null;"
                          "return performance.now() - link.at; })(%1)")
        .arg(ToScriptStringLiteral(url.toString(QUrl::FullyEncoded)));
}

QString Shortened(const QString& text, qsizetype most)
{
    return text.size() <= most ? text : text.left(most) + QStringLiteral("…");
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

class TWebPage::TDialogGuard : public QObject
{
    Q_DISABLE_COPY_MOVE(TDialogGuard)

public:
    TDialogGuard(QDialog* dialog, QWidget* window)
        : FDialog(dialog)
        , FWindow(window)
    {
        qApp->installEventFilter(this);
    }
    ~TDialogGuard() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Close:
            // The window goes; the dialog goes with it, and the page's script goes on.
            if (FWindow != nullptr && watched == FWindow) {
                FDialog->reject();
            }
            return false;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
        case QEvent::ContextMenu:
        case QEvent::InputMethod:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return !InDialog(watched);
        default:
            return false;
        }
    }

private:
    // Input for the dialog, or for a modal box of the program that came up meanwhile.
    bool InDialog(QObject* watched) const
    {
        if (auto* widget = qobject_cast<QWidget*>(watched)) {
            return widget->window() == FDialog || widget->window()->isModal();
        }
        if (auto* window = qobject_cast<QWindow*>(watched)) {
            return window == FDialog->windowHandle() || window->modality() != Qt::NonModal;
        }
        return false;
    }

    QDialog* FDialog;
    QPointer<QWidget> FWindow;
};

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
    , FChannel(NewNonce())
    , FSystemBrowser(OpenInSystemBrowser)
    , FKnownLinks(IsMapPageLink)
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

void TWebPage::SetKnownLinks(TKnownLinks knownLinks)
{
    FKnownLinks = std::move(knownLinks);
}

void TWebPage::SetDocumentNonce(const QString& nonce)
{
    FChannel.SetDocumentNonce(nonce);
}

void TWebPage::OpenIfUserClicked(const QUrl& url, const char* what)
{
    if (!FKnownLinks || !FKnownLinks(url)) {
        qCDebug(lcMapHost) << what << "to an address that is not one of the page's links, not opened:" << url;
        return;
    }
    // Only the watch in its own world can tell a real click on that link from a script's
    // navigation, a script's click, a key or a click elsewhere; its record is used once.
    QPointer<TWebPage> guard(this);
    runJavaScript(TakeLinkScript(url), QWebEngineScript::ApplicationWorld, [guard, url, what](const QVariant& age) {
        if (!guard) {
            return;
        }
        bool isNumber = false;
        const double sinceClick = age.toDouble(&isNumber);
        if (!age.isValid() || !isNumber || sinceClick > double(linkClickWindowMs)) {
            qCDebug(lcMapHost) << what << "without the user's click on that link, not opened:" << url;
            return;
        }
        if (guard->FSystemBrowser) {
            guard->FSystemBrowser(url);
        }
    });
}

qint64 TWebPage::DialogTime() const
{
    return FDialogTime + (FDialogDepth > 0 ? FDialogClock.elapsed() : 0);
}

QString TWebPage::DialogTitle()
{
    return QStringLiteral("地図ページからのメッセージ");
}

bool TWebPage::TakeDialog(const char* what)
{
    if (FDialogsLeft <= 0) {
        qCDebug(lcMapHost) << what << "of the page refused: no dialogs left";
        return false;
    }
    --FDialogsLeft;
    return true;
}

int TWebPage::RunDialog(QDialog& dialog)
{
    // Not modal in Qt's sense: a modal dialog keeps its window from being closed. The guard
    // keeps the user's input to it instead, and closes it when the window is closed.
    QWidget* view = QWebEngineView::forPage(this);
    const TDialogGuard guard(&dialog, view != nullptr ? view->window() : nullptr);
    const TDialogScope scope(this);
    QEventLoop loop;
    connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    dialog.setWindowModality(Qt::NonModal);
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
    loop.exec(QEventLoop::DialogExec);
    return dialog.result();
}

void TWebPage::javaScriptAlert(const QUrl& securityOrigin, const QString& msg)
{
    Q_UNUSED(securityOrigin);
    if (!TakeDialog("alert")) {
        return;
    }
    Q_EMIT AlertShown(msg);
    QMessageBox box(QMessageBox::NoIcon,
                    DialogTitle(),
                    Shortened(msg, maxDialogText),
                    QMessageBox::Ok,
                    QWebEngineView::forPage(this));
    box.setObjectName(QStringLiteral("PageDialog"));
    if (FDialogFitter) {
        FDialogFitter(box);
    }
    box.setTextFormat(Qt::PlainText);
    RunDialog(box);
}

bool TWebPage::javaScriptConfirm(const QUrl& securityOrigin, const QString& msg)
{
    Q_UNUSED(securityOrigin);
    if (!TakeDialog("confirm")) {
        return false;
    }
    QMessageBox box(QMessageBox::Question,
                    DialogTitle(),
                    Shortened(msg, maxDialogText),
                    QMessageBox::Ok | QMessageBox::Cancel,
                    QWebEngineView::forPage(this));
    box.setObjectName(QStringLiteral("PageDialog"));
    if (FDialogFitter) {
        FDialogFitter(box);
    }
    box.setTextFormat(Qt::PlainText);
    return RunDialog(box) == QMessageBox::Ok;
}

bool TWebPage::IsOwnDocument(const QUrl& securityOrigin) const
{
    // The map page is written into about:blank, whose origin is opaque; a frame of any other
    // origin is not ours. A fragment (#x) leaves the document as it is.
    return IsBlankAddress(url())
           && (securityOrigin.isEmpty() || securityOrigin == blankUrl()
               || securityOrigin.toString() == QLatin1String("null"));
}

bool TWebPage::javaScriptPrompt(const QUrl& securityOrigin,
                                const QString& msg,
                                const QString& defaultValue,
                                QString* result)
{
    Q_UNUSED(defaultValue);
    const std::optional<QString> answer = FChannel.Receive(msg, IsOwnDocument(securityOrigin));
    if (!answer) {
        // The page's own prompt: nothing of ours asks the user through the page, and a box that
        // collects what the user types is what a spoof would want.
        qCDebug(lcMapHost) << "prompt of the page refused";
        return false;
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
    // The page decides how long its messages are; the log takes the start of each.
    text = Shortened(text, maxLoggedText);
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
    // The map page is never navigated away from; a link of the page the user clicks opens in the
    // system browser, and a navigation the page's script starts opens nothing.
    if (type == NavigationTypeLinkClicked) {
        OpenIfUserClicked(url, "navigation");
    } else {
        qCDebug(lcMapHost) << "navigation refused:" << url;
    }
    return false;
}

void TWebPage::NewWindowRequested(QWebEngineNewWindowRequest& request)
{
    // The engine's own judgement (a click or key made it) and ours must agree.
    if (request.isUserInitiated()) {
        OpenIfUserClicked(request.requestedUrl(), "new window");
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

void TWebBrowser::NavigateBlank()
{
    FPage->ReleaseHostObjects();
    FDocState = TDocState::dsLoading;
    // A blank page loaded over a blank page of the same address is a reload, which keeps that
    // document's content security policy (the written page's, or one a navigation of the page
    // inherited): the page written into it could not run. Each later load has an address of its
    // own.
    const QUrl blank = FBlankLoads++ == 0 ? blankUrl() : QUrl(QStringLiteral("about:blank?%1").arg(FBlankLoads));
    FPage->AllowNavigation(blank);
    load(blank);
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
    FDocState = ok && IsBlankAddress(url()) ? TDocState::dsBlank : TDocState::dsNone;
    if (FRestoring) {
        if (FDocState == TDocState::dsBlank) {
            WriteRestoredPage();
        } else {
            RestoreFailed(QStringLiteral("the blank page did not load"));
        }
    }
}

QString TWebBrowser::NewWriteScript(const QString& text)
{
    FWriteNonce = NewNonce();
    FPage->SetDocumentNonce(FWriteNonce);
    FPage->AllowDialogs();
    return WriteScript(text, FWriteNonce);
}

void TWebBrowser::WatchLinks()
{
    // Sent right after the write, on the same way into the page: it runs once the written
    // document is there, before anything else the host sends.
    FPage->runJavaScript(linkWatchScript, QWebEngineScript::ApplicationWorld);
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
        NewWriteScript(RestoredPageText()), QWebEngineScript::MainWorld, [guard, generation](const QVariant& done) {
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
    WatchLinks();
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
    RunScript(NewWriteScript(html));
    // Waited for, so that the user's first click on the page already finds it.
    RunAndWait(linkWatchScript, QWebEngineScript::ApplicationWorld);
    FDocState = TDocState::dsWritten;
    FPageText = html;
}

void TWebBrowser::ExecJScript(const QString& script)
{
    HTMLWindow2();
    // The form calls into the page on the user's request: what the page has to say about it may
    // be said in a dialog again.
    FPage->AllowDialogs();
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

std::optional<QVariant> TWebBrowser::RunAndWait(const QString& script, quint32 worldId)
{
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
    FPage->runJavaScript(script, worldId, [state](const QVariant& result) {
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
