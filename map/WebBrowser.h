#pragma once

#include "map/HostScript.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <functional>
#include <optional>

class QChildEvent;
class QDialog;
class QKeyEvent;
class QWebEngineNewWindowRequest;

// Opens an address in the system browser. Tests put a recorder in its place.
using TSystemBrowser = std::function<void(const QUrl& url)>;
// The system browser of the desktop: http, https and mailto addresses only.
void OpenInSystemBrowser(const QUrl& url);
// Tells whether an address is one of the page's own links that may open in the system browser.
using TKnownLinks = std::function<bool(const QUrl& url)>;

// The page behind the browser: hands window.external host objects to the map page in the main
// frame (only to the document the host wrote, recognised by the nonce of that write), keeps the
// map page from being navigated away, and sends a link of the page that the user clicked to the
// system browser when it is one of the page's known addresses (IsMapPageLink). Navigations and
// windows that the page's script starts open nothing. Its dialogs say that they come from the map
// page, a few at a time; its own prompt() is refused.
class TWebPage : public QWebEnginePage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TWebPage)

public:
    explicit TWebPage(QObject* parent = nullptr);
    ~TWebPage() override;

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
    // Caption of the page's alert and confirm boxes: they come from the map page, not from the
    // program.
    static QString DialogTitle();
    // How many dialogs the page may show before the host's next call into it (a user's search or
    // request of an address) or the next write; the rest are refused.
    static constexpr int MaxDialogs = 3;
    // Gives the page its dialogs back (the host calls into it, or writes it).
    void AllowDialogs() { FDialogsLeft = MaxDialogs; }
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

private:
    // Counts the time a dialog of the page is open.
    class TDialogScope;
    // Keeps the user's input from the rest of the program while a dialog of the page is open,
    // and closes the dialog when its window is closed.
    class TDialogGuard;

    bool IsOwnDocument(const QUrl& securityOrigin) const;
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
    int FDialogsLeft = MaxDialogs;
    std::function<void(QDialog&)> FDialogFitter;
    int FDialogDepth = 0;
    QElapsedTimer FDialogClock;
    qint64 FDialogTime = 0;
};

// The browser on the form: shows the map page and is the only path between the form and it.
// No border, no scroll bars; the browser's own context menu, keys and drag and drop.
class TWebBrowser : public QWebEngineView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TWebBrowser)

public:
    using TExternalFactory = ::TExternalFactory;

    explicit TWebBrowser(QWidget* parent = nullptr);
    // With a page of the caller's class; the browser takes it over.
    TWebBrowser(TWebPage* page, QWidget* parent);
    ~TWebBrowser() override;

    void SetExternalFactory(TExternalFactory factory);
    // Points the browser at about:blank (a later call at about:blank with a query of its own).
    void NavigateBlank();
    // Replaces the current document by the text (clear, write, close). Raises EPelmorError.
    void WritePage(const QString& html);
    // Writes the page into the blank page once that has committed, without waiting for it: the
    // page starts in the main loop, and PageWritten follows. The text is that of the restored-page
    // source at the moment of writing, when there is one, else html. A write that gets no answer is
    // tried again as a lost page is; PageWriteFailed when it cannot be done.
    void WritePageWhenReady(const QString& html);
    // Runs the text in the page's window. Raises EPelmorError when it cannot run: no document,
    // a syntax error, an exception, or no answer within the time-out (then the hung renderer is
    // replaced and the page written again).
    void ExecJScript(const QString& script);

    // The current document, or null while there is none. Never fails.
    QWebEnginePage* Document2() const;
    // The window of the current document. Raises EPelmorError when there is no document.
    QWebEnginePage* HTMLWindow2() const;

    // Where the text of a page written again comes from (the form's page, opening at the place it
    // holds now); without one, or when it fails, the text last written.
    void SetRestoredPageSource(std::function<QString()> source) { FRestoredPageSource = std::move(source); }

    TWebPage* WebPage() const { return FPage; }
    // How long ExecJScript and WritePage wait for the page (milliseconds). Time the page spends
    // in one of its dialogs does not count.
    void SetScriptTimeOut(int milliseconds) { FScriptTimeOut = milliseconds; }

Q_SIGNALS:
    // The written page was lost (its renderer had to be replaced, or a reload wiped it) and is
    // back: written again and running. Not emitted when it could not be brought back.
    void PageRecovered();
    // The page of WritePageWhenReady is written and running.
    void PageWritten();
    // The page of WritePageWhenReady could not be written.
    void PageWriteFailed(const QString& reason);

protected:
    // The page's keys: Tab leaves the browser (see IsTabKey).
    bool eventFilter(QObject* watched, QEvent* event) override;
    void childEvent(QChildEvent* event) override;

private:
    // Tab and Shift+Tab: the browser is one stop of its window's Tab order; the page's own links
    // and controls are not stops of it.
    static bool IsTabKey(const QKeyEvent* event);
    void LeaveByTab(const QKeyEvent* event);

    enum class TDocState
    {
        dsNone,
        dsLoading,
        dsBlank,
        dsWritten
    };

    void SetUpPage();
    void WaitForDocument();
    // The script that writes text into the page's window, armed with a new nonce (the channel
    // takes messages of that document only from now on).
    QString NewWriteScript(const QString& text);
    // Watches the written document for the user's clicks on its links (see OpenIfUserClicked).
    void WatchLinks();
    void RunScript(const QString& script);
    // Runs script in the world and waits for its value (time in the page's dialogs not counted);
    // nothing when no answer came within the time-out.
    std::optional<QVariant> RunAndWait(const QString& script, quint32 worldId);
    // Ends the renderer; false when there is none to end.
    bool RecoverRenderer();
    void LoadFinished(bool ok);
    void RenderProcessTerminated(QWebEnginePage::RenderProcessTerminationStatus status);
    // Bringing the written page back after its document or renderer was lost: a new blank
    // page, then the page written into it without a nested wait.
    void CheckPageWritten(int triesLeft);
    void StartRestore();
    void WriteRestoredPage();
    QString RestoredPageText() const;
    void RestoreTimedOut();
    void RestoreFailed(const QString& reason);

    TWebPage* FPage = nullptr;
    TDocState FDocState = TDocState::dsNone;
    QString FPageText;
    QString FWriteNonce; // of the last write; the written document answers to it
    int FBlankLoads = 0;
    std::function<QString()> FRestoredPageSource;
    bool FRestoring = false;
    bool FFirstWrite = false; // the write under way is that of WritePageWhenReady
    int FRestoreAttempts = 0;
    int FRestoreGeneration = 0; // answers of an abandoned write are ignored
    QTimer FRestoreTimer;
    int FScriptTimeOut = 5000;
};
