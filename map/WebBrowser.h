#pragma once

#include "map/WebPage.h"

#include <QTimer>
#include <QWebEngineView>

#include <chrono>
#include <functional>
#include <optional>

class QChildEvent;
class QKeyEvent;

// The browser on the form: shows the map page and is the only path between the form and it.
// No border, no scroll bars; the browser's own context menu, keys and drag and drop.
class TWebBrowser : public QWebEngineView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TWebBrowser)

public:
    using TExternalFactory = ::TExternalFactory;

    // How long ExecJScript and each write wait for the page, unless the browser is made with
    // another time-out. Time the page spends in one of its dialogs does not count.
    static constexpr std::chrono::milliseconds DefaultScriptTimeOut{5000};

    explicit TWebBrowser(QWidget* parent = nullptr, std::chrono::milliseconds scriptTimeOut = DefaultScriptTimeOut);
    // With a page of the caller's class; the browser takes it over.
    TWebBrowser(TWebPage* page, QWidget* parent, std::chrono::milliseconds scriptTimeOut = DefaultScriptTimeOut);
    ~TWebBrowser() override;

    void SetExternalFactory(TExternalFactory factory);
    // Points the browser at about:blank (a later call at about:blank with a query of its own).
    void NavigateBlank();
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
    // How often within RestoreWindowMs the page may be written again after it was lost (by a
    // reload, a navigation of its own, a renderer that had to end) before the host gives up.
    static constexpr int MaxRestores = 3;
    static constexpr qint64 RestoreWindowMs = 60 * 1000;

Q_SIGNALS:
    // The written page was lost (its renderer had to be replaced, or a reload wiped it) and is
    // back: written again and running. Not emitted when it could not be brought back.
    void PageRecovered();
    // The page of WritePageWhenReady is written and running.
    void PageWritten();
    // The page of WritePageWhenReady could not be written, or it was stopped because it kept
    // having itself written again.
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

    // Where the page stands. A write (the first, or one that brings a lost page back) first
    // waits for its blank page, then for the answer of the write itself:
    //   WritePageWhenReady: psFirstBlank -> psFirstWrite -> psWritten (PageWritten)
    //   page lost:          psRestoreBlank -> psRestoreWrite -> psWritten (PageRecovered)
    // A try that fails (no answer, a lost renderer, a replaced document) goes back to its blank
    // state with a new blank page; after the last try the first write reports PageWriteFailed,
    // a restore only logs.
    enum class TPageState
    {
        psNone,         // no document: nothing asked for, or the renderer is gone
        psLoadingBlank, // a blank page is asked for, to stay blank
        psBlank,        // a blank page is there, nothing written into it
        psFirstBlank,   // the first write waits for its blank page
        psFirstWrite,   // the first write is sent, its answer awaited
        psRestoreBlank, // the lost page waits for its blank page
        psRestoreWrite, // the lost page is written again, the answer awaited
        psWritten,      // the page is written and running
        psStoppedBlank, // the page kept having itself written again: a blank page for the note
    };

    // One of the four write states; of the first write's two.
    bool IsWriting() const;
    bool IsFirstWrite() const;

    // Asks for a blank page; the state says what becomes of it.
    void LoadBlank(TPageState waiting);
    // The script that opens the page's document for a write, armed with a new nonce (the channel
    // takes messages of that document only from now on).
    QString NewOpenScript();
    // Ends a page that keeps having itself written again: a blank page that says so, and
    // PageWriteFailed.
    void StopPage();
    void ShowStoppedText();
    void RunScript(const QString& script);
    // Runs script in the world and waits for its value (time in the page's dialogs not counted);
    // nothing when no answer came within the time-out.
    std::optional<QVariant> RunAndWait(const QString& script, quint32 worldId);
    // Ends the renderer; false when there is none to end.
    bool RecoverRenderer();
    void LoadFinished(bool ok);
    void RenderProcessTerminated(QWebEnginePage::RenderProcessTerminationStatus status);
    // Asks the document whether it is still the written page (a reload may have replaced it).
    void CheckPageWritten(int triesLeft);

    // The write, without a nested wait: the first, or bringing the written page back after its
    // document or renderer was lost. Each try loads a new blank page and writes into it; a try
    // whose answer does not come within the time-out ends the renderer, and the next one gets the
    // page.
    void StartRestore();
    void TryWriteAgain(bool first);
    void WriteIntoBlank();
    void WriteAnswered(bool done);
    QString RestoredPageText() const;
    void WriteTimedOut();
    void WriteFailed(bool first, const QString& reason);

    TWebPage* FPage = nullptr;
    TPageState FState = TPageState::psNone;
    QString FPageText;
    QString FWriteNonce; // of the last write; the written document answers to it
    int FBlankLoads = 0;
    std::function<QString()> FRestoredPageSource;
    int FWriteAttempts = 0;   // tries of the write under way
    int FWriteGeneration = 0; // answers and deferred steps of an abandoned try are ignored
    QTimer FWriteTimer;       // runs while a try's answer is awaited
    const std::chrono::milliseconds FScriptTimeOut;
    QList<qint64> FRestoreTimes; // of the writes that brought the page back, on the page's clock
};
