#pragma once

// Fixtures of the map tests: the stand-in for the online map service (its JavaScript API served
// in place of the real loader address), a page class that captures alerts, a host object that
// records the page's reports, and a main that starts the browser engine for the tests.

#include "bridge/Automation.h"
#include "map/WebBrowser.h"
#include "map/WebEngineSetup.h"

#include <QApplication>
#include <QStringList>
#include <QTest>
#include <QUrl>
#include <QVariant>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlSchemeHandler>

#include <memory>

class QWebEngineProfile;
class QWebEngineUrlRequestJob;

// Registers the fixture's URL scheme; must run before the application object exists.
void RegisterFakeMapsScheme();

// The online map service's loader address answered by the fake API (tests/map/fake-maps-api.js).
class TFakeMapsService : public QWebEngineUrlRequestInterceptor
{
    Q_OBJECT

public:
    enum class TMode
    {
        fmServe,
        fmUnavailable
    };

    // Installs itself on the profile (the default profile when none is given).
    explicit TFakeMapsService(QWebEngineProfile* profile = nullptr);
    ~TFakeMapsService() override;

    void SetMode(TMode mode) { FMode = mode; }
    // Every loader address the page asked for.
    const QList<QUrl>& LoaderRequests() const { return FLoaderRequests; }

    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

private:
    class THandler;
    QWebEngineProfile* FProfile;
    std::unique_ptr<THandler> FHandler;
    QList<QUrl> FLoaderRequests;
    TMode FMode = TMode::fmServe;
};

// The browser's page with alerts captured instead of shown.
class TCapturePage : public TWebPage
{
    Q_OBJECT

public:
    using TWebPage::TWebPage;

    QStringList Alerts;

protected:
    void javaScriptAlert(const QUrl& securityOrigin, const QString& msg) override;
};

// What the report wrappers of one test saw.
struct TReportLogRec
{
    QStringList Captions; // every text written to Caption, in order
    int Created = 0;      // wrappers made
    int Destroyed = 0;    // wrappers freed
};
TReportLogRec& ReportLog();

// A host object like the program's window.external: it wraps the application object and
// records what the page writes to Caption. A text that starts with "fail:" raises the rest
// instead, as a failing handler of the form would.
class TReportWrapper : public TObjectWrapper
{
    Q_OBJECT
    Q_PROPERTY(QObject* Application READ Application)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)

public:
    Q_INVOKABLE explicit TReportWrapper(QObject* parent = nullptr);
    ~TReportWrapper() override;

    // A new wrapper over the application object (the browser's external factory).
    static QObject* Make();

    QObject* Application() const { return QCoreApplication::instance(); }
    QString Caption() const { return QStringLiteral("form caption"); }
    void SetCaption(const QString& text);
};

// Writes the page the way the program does (a blank page, then WritePageWhenReady) and waits for
// PageWritten; false when PageWriteFailed came instead, or neither within ten seconds. Once it is
// true the link watch sent right after the write has run too.
bool WritePageAsTheFormDoes(TWebBrowser& browser, const QString& html);

// Runs script in the page's main world and waits for its value (test side; no error check).
QVariant EvalJs(QWebEnginePage* page, const QString& script);

// Runs script through the browser host; a raised error fails the test with its message.
#define EXEC_JS(browser, script) QVERIFY_THROWS_NO_EXCEPTION((browser)->ExecJScript(script))

// With PELMOR_SCREENSHOT set to a file name, saves the widget there once it has painted
// (the screenshots in docs/ are made this way).
void SaveScreenshotIfAsked(QWidget& widget);

// The fake API's text.
QByteArray FakeMapsApiScript();

// A main for browser tests: the engine gets --expose-gc (tests force the script's garbage
// collection) and no DNS look-ups (no network in CI).
#define PELMOR_MAP_TEST_MAIN(TestObject)                                                                               \
    int main(int argc, char* argv[])                                                                                   \
    {                                                                                                                  \
        PrepareWebEngineEnvironment();                                                                                 \
        RegisterFakeMapsScheme();                                                                                      \
        std::vector<char*> args(argv, argv + argc);                                                                    \
        char engineArgs[] = "--webEngineArgs";                                                                         \
        char gcFlag[] = "--js-flags=--expose-gc";                                                                      \
        char resolver[] = "--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE localhost";                                 \
        args.push_back(engineArgs);                                                                                    \
        args.push_back(gcFlag);                                                                                        \
        args.push_back(resolver);                                                                                      \
        int appArgc = int(args.size());                                                                                \
        QApplication app(appArgc, args.data());                                                                        \
        TestObject tc;                                                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&tc, argc, argv);                                                                          \
    }
