#include "map/WebPage.h"

#include "common/NestedWait.h"
#include "common/TextRules.h"
#include "map/MapPage.h"
#include "map/PagePowers.h"

#include <QApplication>
#include <QAuthenticator>
#include <QDesktopServices>
#include <QDialog>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPointer>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineQuotaRequest>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWindow>

#include <chrono>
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

// In a world of its own, which the page's script cannot reach, on listeners that come before
// every listener of the page (the host sends it into the written document before the page's
// text, and at the creation of every frame):
// - remembers the user's last real click on a link of the map's attribution: the address it
//   held when the click came, before any handler of the page could change it, and when. Only a
//   small, visible link that the click itself hit counts: a link laid over the map, shown or
//   transparent, is no link the user meant to follow.
// - keeps copy, cut and paste from the page (unless the page's powers grant them): the page's
//   listeners never see them, and no selection is there to copy.
// Installed again after each write, since document.open() drops the window's listeners.
const QString pageGuardScript = QStringLiteral(R"js((function (mayCopy, mayPaste) {
  var w = window;
  if (w.__pelmorGuard) {
    for (var name in w.__pelmorGuard) {
      w.removeEventListener(name, w.__pelmorGuard[name], true);
    }
  }
  w.__pelmorLastLink = null;
  function visible(element) {
    var opacity = 1;
    for (var e = element; e; e = e.parentElement) {
      var style = w.getComputedStyle(e);
      opacity *= parseFloat(style.opacity);
      if (style.display === 'none') {
        return false;
      }
    }
    var own = w.getComputedStyle(element);
    return own.visibility === 'visible' && opacity >= 0.5;
  }
  function attributionLink(event) {
    var path = event.composedPath();
    for (var i = 0; i < path.length; i++) {
      var node = path[i];
      if (node instanceof HTMLAnchorElement && node.hasAttribute('href')) {
        var box = node.getBoundingClientRect();
        var small = box.width <= w.innerWidth / 2 && box.height <= w.innerHeight / 8;
        return small && visible(node) ? node : null;
      }
    }
    return null;
  }
  var guard = {
    click: function (event) {
      if (!event.isTrusted || event.button !== 0) {
        return;
      }
      var link = attributionLink(event);
      w.__pelmorLastLink = link ? {href: link.href, at: performance.now()} : null;
    }
  };
  function refuse(event) {
    event.stopImmediatePropagation();
    var selection = w.getSelection();
    if (selection) {
      selection.removeAllRanges();
    }
    // A text field keeps its selection of its own.
    var field = document.activeElement;
    if (field instanceof HTMLInputElement || field instanceof HTMLTextAreaElement) {
      field.blur();
    }
  }
  if (!mayCopy) {
    guard.copy = refuse;
    guard.cut = refuse;
  }
  if (!mayPaste) {
    guard.paste = function (event) {
      event.stopImmediatePropagation();
      event.preventDefault();
    };
  }
  for (var name in guard) {
    w.addEventListener(name, guard[name], true);
  }
  w.__pelmorGuard = guard;
  return true;
})(%1, %2))js");

QString PageGuardScript()
{
    return pageGuardScript.arg(PageMay(TPagePower::ppClipboardWrite) ? QStringLiteral("true") : QStringLiteral("false"),
                               PageMay(TPagePower::ppClipboardRead) ? QStringLiteral("true") : QStringLiteral("false"));
}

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
    , FClock([] {
        return qint64(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count());
    })
{
    QWebEngineSettings* s = settings();
    s->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    s->setAttribute(QWebEngineSettings::ShowScrollBars, false);
    // Windows the page asks for reach NewWindowRequested, which opens none of its own.
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    connect(this, &QWebEnginePage::newWindowRequested, this, &TWebPage::NewWindowRequested);
    ApplyPagePowers();

    QWebEngineScript host;
    host.setName(QStringLiteral("pelmor-external"));
    host.setInjectionPoint(QWebEngineScript::DocumentCreation);
    host.setWorldId(QWebEngineScript::MainWorld);
    host.setRunsOnSubFrames(false);
    host.setSourceCode(HostScriptSource(FChannel.Token()));
    scripts().insert(host);

    // Every frame is guarded from its start; the written document again before its text.
    QWebEngineScript guard;
    guard.setName(QStringLiteral("pelmor-guard"));
    guard.setInjectionPoint(QWebEngineScript::DocumentCreation);
    guard.setWorldId(QWebEngineScript::ApplicationWorld);
    guard.setRunsOnSubFrames(true);
    guard.setSourceCode(PageGuardScript());
    scripts().insert(guard);
}

void TWebPage::ApplyPagePowers()
{
    QWebEngineSettings* s = settings();
    s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, PageMay(TPagePower::ppClipboardWrite));
    s->setAttribute(QWebEngineSettings::JavascriptCanPaste, PageMay(TPagePower::ppClipboardRead));
    s->setAttribute(QWebEngineSettings::LocalStorageEnabled, PageMay(TPagePower::ppLocalStorage));
    s->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, PageMay(TPagePower::ppFullScreen));
    s->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, PageMay(TPagePower::ppScreenCapture));
    s->setAttribute(QWebEngineSettings::PluginsEnabled, PageMay(TPagePower::ppPlugins));
    s->setAttribute(QWebEngineSettings::PdfViewerEnabled, PageMay(TPagePower::ppPlugins));
    s->setAttribute(QWebEngineSettings::AllowGeolocationOnInsecureOrigins, false);
    s->setAttribute(QWebEngineSettings::AllowWindowActivationFromJavaScript, false);

    connect(this, &QWebEnginePage::featurePermissionRequested, this, &TWebPage::FeatureRequested);
    connect(this, &QWebEnginePage::fullScreenRequested, this, [](QWebEngineFullScreenRequest request) {
        if (PageMay(TPagePower::ppFullScreen)) {
            request.accept();
        } else {
            qCDebug(lcMapHost) << "full screen refused";
            request.reject();
        }
    });
    connect(this,
            &QWebEnginePage::registerProtocolHandlerRequested,
            this,
            [](QWebEngineRegisterProtocolHandlerRequest request) {
                if (PageMay(TPagePower::ppProtocolHandler)) {
                    request.accept();
                } else {
                    qCDebug(lcMapHost) << "protocol handler refused:" << request.scheme();
                    request.reject();
                }
            });
    connect(this, &QWebEnginePage::fileSystemAccessRequested, this, [](QWebEngineFileSystemAccessRequest request) {
        if (PageMay(TPagePower::ppFileSystem)) {
            request.accept();
        } else {
            qCDebug(lcMapHost) << "file system access refused";
            request.reject();
        }
    });
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    connect(this, &QWebEnginePage::quotaRequested, this, [](QWebEngineQuotaRequest request) {
        if (PageMay(TPagePower::ppLocalStorage)) {
            request.accept();
        } else {
            request.reject();
        }
    });
    QT_WARNING_POP
    connect(this, &QWebEnginePage::authenticationRequired, this, &TWebPage::AuthenticationRequested);
    connect(this,
            &QWebEnginePage::proxyAuthenticationRequired,
            this,
            [this](const QUrl& url, QAuthenticator* authenticator, const QString&) {
                AuthenticationRequested(url, authenticator);
            });
    connect(profile(), &QWebEngineProfile::downloadRequested, this, &TWebPage::DownloadRequested);
}

void TWebPage::FeatureRequested(const QUrl& securityOrigin, Feature feature)
{
    const auto power = [feature]() -> std::optional<TPagePower> {
        switch (feature) {
        case Notifications:
            return TPagePower::ppNotifications;
        case Geolocation:
            return TPagePower::ppGeolocation;
        case MediaAudioCapture:
            return TPagePower::ppMicrophone;
        case MediaVideoCapture:
            return TPagePower::ppCamera;
        case MouseLock:
            return TPagePower::ppPointerLock;
        case DesktopVideoCapture:
        case DesktopAudioVideoCapture:
            return TPagePower::ppScreenCapture;
        default:
            // Camera and microphone together, and whatever a later engine asks about.
            return std::nullopt;
        }
    }();
    const bool granted = feature == MediaAudioVideoCapture
                             ? PageMay(TPagePower::ppCamera) && PageMay(TPagePower::ppMicrophone)
                             : power && PageMay(*power);
    if (!granted) {
        qCDebug(lcMapHost) << "permission refused:" << feature;
    }
    setFeaturePermission(securityOrigin, feature, granted ? PermissionGrantedByUser : PermissionDeniedByUser);
}

void TWebPage::DownloadRequested(QWebEngineDownloadRequest* download)
{
    // The profile's pages are all map pages, which share one table. (Qt 6.4's
    // QWebEngineDownloadRequest::page() crashes for a download a page's script started.)
    if (download->state() != QWebEngineDownloadRequest::DownloadRequested) {
        return;
    }
    if (PageMay(TPagePower::ppDownload)) {
        download->accept();
        return;
    }
    qCDebug(lcMapHost) << "download refused:" << download->url();
    download->cancel();
}

void TWebPage::AuthenticationRequested(const QUrl& url, QAuthenticator* authenticator)
{
    // A box of the page asking for a password is what a spoof would want; a null authenticator
    // cancels the request.
    Q_UNUSED(url);
    qCDebug(lcMapHost) << "authentication refused";
    *authenticator = QAuthenticator();
}

QStringList
TWebPage::chooseFiles(FileSelectionMode mode, const QStringList& oldFiles, const QStringList& acceptedMimeTypes)
{
    if (PageMay(TPagePower::ppFileChooser)) {
        return QWebEnginePage::chooseFiles(mode, oldFiles, acceptedMimeTypes);
    }
    qCDebug(lcMapHost) << "file chooser refused";
    return {};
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
    // Sent between the host's document.open() and its write, on the same way into the page: its
    // listeners come before any of the written page's.
    runJavaScript(PageGuardScript(), QWebEngineScript::ApplicationWorld);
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
    // A budget per time: writing the page again, or anything else the page makes the host do,
    // gives it no dialogs back.
    const qint64 now = Now();
    while (!FDialogTimes.isEmpty() && now - FDialogTimes.first() >= DialogWindowMs) {
        FDialogTimes.removeFirst();
    }
    if (FDialogTimes.size() < MaxDialogs) {
        FDialogTimes.append(now);
        FAnswerDialog = false;
        return true;
    }
    if (std::exchange(FAnswerDialog, false)) {
        return true;
    }
    qCDebug(lcMapHost) << what << "of the page refused: no dialogs left";
    return false;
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
    wait.Until([&finished] {
        return finished;
    });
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
