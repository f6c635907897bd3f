#include "map/WebPage.h"

#include "common/NestedWait.h"
#include "common/TextRules.h"
#include "map/MapPage.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPointer>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWindow>

#include <optional>

namespace {
// The host's refusals share the browser's category; the page's own messages have one of theirs.
Q_LOGGING_CATEGORY(lcMapHost, "pelmor.map.host")
Q_LOGGING_CATEGORY(lcMapPage, "pelmor.map.page", QtInfoMsg)

// A navigation or window that follows the user's click on a link this soon is that click's.
constexpr qint64 linkClickWindowMs = 1000;

// The longest text of the page that one of its dialogs shows, and that the log takes.
constexpr qsizetype maxDialogText = 1000;
constexpr qsizetype maxLoggedText = 2000;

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
} // namespace

QUrl TWebPage::BlankUrl()
{
    return QUrl(QStringLiteral("about:blank"));
}

bool TWebPage::IsBlankAddress(const QUrl& url)
{
    return url.scheme() == QLatin1String("about") && url.path() == QLatin1String("blank");
}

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

void TWebPage::WatchLinks()
{
    // Sent right after the write, on the same way into the page: it runs once the written
    // document is there, before anything else the host sends.
    runJavaScript(linkWatchScript, QWebEngineScript::ApplicationWorld);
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
    bool finished = false;
    TNestedWait wait(QEventLoop::DialogExec);
    const QMetaObject::Connection done = connect(&dialog, &QDialog::finished, &dialog, [&] {
        finished = true;
        wait.Wake();
    });
    dialog.setWindowModality(Qt::NonModal);
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
    wait.Until([&finished] { return finished; });
    // The dialog outlives this wait.
    disconnect(done);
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
           && (securityOrigin.isEmpty() || securityOrigin == BlankUrl()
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
