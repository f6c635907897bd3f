#pragma once

#include "map/HostChannel.h"

#include <QElapsedTimer>
#include <QWebEnginePage>

#include <functional>

class QAuthenticator;
class QDialog;
class QWebEngineDownloadRequest;
class QWebEngineNewWindowRequest;

// Opens an address in the system browser. Tests put a recorder in its place.
using TSystemBrowser = std::function<void(const QUrl& url)>;
// The system browser of the desktop: http, https and mailto addresses only.
void OpenInSystemBrowser(const QUrl& url);
// Tells whether an address is one of the page's own links that may open in the system browser.
using TKnownLinks = std::function<bool(const QUrl& url)>;
// Milliseconds on a steady clock (the page's dialog budget counts with it; tests give their own).
using TMilliClock = std::function<qint64()>;

// The page behind the browser: hands window.external host objects to the map page in the main
// frame (only to the document the host wrote, recognised by the nonce of that write), keeps the
// map page from being navigated away, and sends a link of the page that the user clicked to the
// system browser when it is one of the page's known addresses (IsMapPageLink). Navigations and
// windows that the page's script starts open nothing. Its dialogs say that they come from the map
// page, a few a minute; its own prompt() is refused. What else the engine could do for the page
// (files, downloads, the clipboard, permissions, full screen...) is refused unless PagePowers
// grants it.
class TWebPage : public QWebEnginePage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TWebPage)

public:
    explicit TWebPage(QObject* parent = nullptr);
    ~TWebPage() override;

    // The blank page the map page is written into: about:blank, with a query that tells one load
    // from the next, and with whatever fragment the page gave itself.
    static QUrl BlankUrl();
    static bool IsBlankAddress(const QUrl& url);

    void SetExternalFactory(TExternalFactory factory);
    // Host objects the page's script holds right now.
    int HostObjectCount() const { return FChannel.HostObjectCount(); }
    // True while a call of the page's script into the host runs; the page waits for it.
    bool InHostCall() const { return FChannel.InHostCall(); }
    // Lets the next main-frame navigation to url through (the host's own navigations).
    void AllowNavigation(const QUrl& url);
    // Gives every host object back: the window that held them is gone.
    void ReleaseHostObjects();

    void SetSystemBrowser(TSystemBrowser systemBrowser);
    // Which addresses may open in the system browser (the map pages' links unless changed).
    void SetKnownLinks(TKnownLinks knownLinks);
    // Arms the channel for the document about to be written: only messages that carry nonce are
    // taken from now on.
    void SetDocumentNonce(const QString& nonce);
    // Guards the written document: watches for the user's clicks on its links (see
    // OpenIfUserClicked) and keeps the clipboard from it. Sent between document.open() and the
    // write, so that its listeners come before the page's; document.open() drops them.
    void WatchLinks();
    // Caption of the page's alert and confirm boxes: they come from the map page, not from the
    // program.
    static QString DialogTitle();
    // How many dialogs the page may show within DialogWindowMs, however often it is written or
    // called; the rest are refused.
    static constexpr int MaxDialogs = 3;
    static constexpr qint64 DialogWindowMs = 60 * 1000;
    // The host calls into the page on the user's request (a search, an address): the page may
    // answer it with one dialog beyond the budget. Not kept for later calls.
    void AllowAnswerDialog() { FAnswerDialog = true; }
    // The clock of the dialog budget (a steady clock unless a test gives its own).
    void SetClock(TMilliClock clock) { FClock = std::move(clock); }
    qint64 Now() const { return FClock(); }
    // Sizes each of the page's dialogs before it shows (the form keeps its caption whole).
    void SetDialogFitter(std::function<void(QDialog&)> fitter) { FDialogFitter = std::move(fitter); }
    // True while one of the page's dialogs is open.
    bool InDialog() const { return FDialogDepth > 0; }
    // Time spent in the page's dialogs so far, the open one included (milliseconds).
    qint64 DialogTime() const;

Q_SIGNALS:
    // The page's script showed an alert.
    void AlertShown(const QString& message);

protected:
    void javaScriptAlert(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptPrompt(const QUrl& securityOrigin,
                          const QString& msg,
                          const QString& defaultValue,
                          QString* result) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level,
                                  const QString& message,
                                  int lineNumber,
                                  const QString& sourceID) override;
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
    // No file dialog for the page (unless PagePowers grants it): it gets no file.
    QStringList
    chooseFiles(FileSelectionMode mode, const QStringList& oldFiles, const QStringList& acceptedMimeTypes) override;

private:
    // Counts the time a dialog of the page is open.
    class TDialogScope;
    // Keeps the user's input from the rest of the program while a dialog of the page is open,
    // and closes the dialog when its window is closed.
    class TDialogGuard;

    bool IsOwnDocument(const QUrl& securityOrigin) const;
    // The engine's settings and requests, as PagePowers grants them.
    void ApplyPagePowers();
    void FeatureRequested(const QUrl& securityOrigin, Feature feature);
    void DownloadRequested(QWebEngineDownloadRequest* download);
    void AuthenticationRequested(const QUrl& url, QAuthenticator* authenticator);
    void NewWindowRequested(QWebEngineNewWindowRequest& request);
    // Opens url in the system browser when it is a known address and the user's last click in
    // the page, just before, was a real one on a link to that very address.
    void OpenIfUserClicked(const QUrl& url, const char* what);
    // Takes one of the page's dialogs; false (and logged) when none is left.
    bool TakeDialog(const char* what);
    // Shows a dialog of the page without blocking its window's close; the dialog's result.
    int RunDialog(QDialog& dialog);

    THostChannel FChannel;
    QUrl FAllowedNavigation;
    TSystemBrowser FSystemBrowser;
    TKnownLinks FKnownLinks;
    TMilliClock FClock;
    QList<qint64> FDialogTimes; // of the page's dialogs within the last DialogWindowMs
    bool FAnswerDialog = false;
    std::function<void(QDialog&)> FDialogFitter;
    int FDialogDepth = 0;
    QElapsedTimer FDialogClock;
    qint64 FDialogTime = 0;
};
