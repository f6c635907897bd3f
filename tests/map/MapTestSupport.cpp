/*
 * Lets browser tests load a local script in place of the online maps API and collects what the
 * page does. The interceptor redirects the loader request to a custom scheme, whose handler serves
 * the script or fails it, depending on the service's mode; other http and https requests are
 * blocked. Alerts, captions and wrapper counts are gathered for the tests to read. The page
 * helpers wait in an event loop, so signals and callbacks keep running during the call.
 */
#include "MapTestSupport.h"

#include "common/PelmorError.h"

#include <QBuffer>
#include <QFile>
#include <QSignalSpy>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace {
const QByteArray fakeScheme = QByteArrayLiteral("pelmorfake");
} // namespace

void RegisterFakeMapsScheme()
{
    QWebEngineUrlScheme scheme(fakeScheme);
    // With path syntax the address has no host part, as in "pelmorfake:/maps/api/js".
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

QByteArray FakeMapsApiScript()
{
    QFile file(QStringLiteral(PELMOR_TEST_DATA "/fake-maps-api.js"));
    if (!file.open(QIODevice::ReadOnly)) {
        qFatal("fake-maps-api.js missing");
    }
    return file.readAll();
}

class TFakeMapsService::THandler : public QWebEngineUrlSchemeHandler
{
public:
    explicit THandler(TFakeMapsService* owner)
        : FOwner(owner)
    {
    }

    void requestStarted(QWebEngineUrlRequestJob* job) override
    {
        // The mode is read for each request, so SetMode() takes effect from the next load.
        if (FOwner->FMode == TMode::fmUnavailable) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        // The job reads the buffer after this method has returned. As the job's child, it lives
        // just as long as the job.
        auto* body = new QBuffer(job);
        body->setData(FakeMapsApiScript());
        job->reply(QByteArrayLiteral("text/javascript"), body);
    }

private:
    TFakeMapsService* FOwner;
};

TFakeMapsService::TFakeMapsService(QWebEngineProfile* profile)
    : FProfile(profile != nullptr ? profile : QWebEngineProfile::defaultProfile())
    , FHandler(std::make_unique<THandler>(this))
{
    FProfile->installUrlSchemeHandler(fakeScheme, FHandler.get());
    FProfile->setUrlRequestInterceptor(this);
}

TFakeMapsService::~TFakeMapsService()
{
    // The profile outlives this object and holds plain pointers to it and to the handler, so both
    // are taken out before they are freed.
    FProfile->setUrlRequestInterceptor(nullptr);
    FProfile->removeUrlSchemeHandler(FHandler.get());
}

void TFakeMapsService::interceptRequest(QWebEngineUrlRequestInfo& info)
{
    const QUrl url = info.requestUrl();
    if (url.host() == QLatin1String("maps.googleapis.com") && url.path() == QLatin1String("/maps/api/js")) {
        // Recorded before the redirect, whose address no longer carries the query of the original.
        FLoaderRequests.append(url);
        info.redirect(QUrl(QString::fromLatin1(fakeScheme) + QStringLiteral(":/maps/api/js")));
    } else if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) {
        info.block(true);
    }
}

void TCapturePage::javaScriptAlert(const QUrl& securityOrigin, const QString& msg)
{
    Q_UNUSED(securityOrigin);
    Alerts.append(msg);
    Q_EMIT AlertShown(msg);
}

TReportLogRec& ReportLog()
{
    // One log serves the whole process, so counts and captions carry over between tests until a
    // test resets them.
    static TReportLogRec log;
    return log;
}

TReportWrapper::TReportWrapper(QObject* parent)
    : TObjectWrapper(parent)
{
    ++ReportLog().Created;
}

TReportWrapper::~TReportWrapper()
{
    ++ReportLog().Destroyed;
}

QObject* TReportWrapper::Make()
{
    // The wrapper has no parent, so whoever receives it must see to its lifetime.
    auto* wrapper = new TReportWrapper;
    wrapper->Connect(QCoreApplication::instance());
    return wrapper;
}

void TReportWrapper::SetCaption(const QString& text)
{
    // "fail:abc" throws "abc", the text after the five characters of the mark, and leaves the log
    // untouched.
    if (text.startsWith(QLatin1String("fail:"))) {
        throw EPelmorError(text.mid(5));
    }
    ReportLog().Captions.append(text);
}

bool WritePageAsTheFormDoes(TWebBrowser& browser, const QString& html)
{
    // Both spies are in place before the write starts, so a signal sent during these calls is not
    // missed.
    QSignalSpy written(&browser, &TWebBrowser::PageWritten);
    QSignalSpy failed(&browser, &TWebBrowser::PageWriteFailed);
    browser.NavigateBlank();
    browser.WritePageWhenReady(html);
    // The spy's own event loop: a polling wait starves the engine's start-up of the main thread.
    // A failed write is reported at once; the spy then waits out its time, which only a failing
    // test pays.
    if (!written.wait(10000)) {
        qWarning("the page was not written: %s",
                 failed.isEmpty() ? "no answer within ten seconds" : qPrintable(failed.first().first().toString()));
        return false;
    }
    // Scripts run in the order they were sent: an answer to this one comes after the link watch.
    EvalJs(browser.page(), QStringLiteral("true"));
    return true;
}

QVariant EvalJs(QWebEnginePage* page, const QString& script)
{
    // Shared with the callback, which may still run after the wait has timed out, when a local
    // variable would be gone.
    auto result = std::make_shared<std::pair<bool, QVariant>>(false, QVariant());
    page->runJavaScript(script, QWebEngineScript::MainWorld, [result](const QVariant& value) {
        *result = {true, value};
    });
    if (!QTest::qWaitFor(
            [&] {
                return result->first;
            },
            10000)) {
        qWarning("script gave no answer: %s", qPrintable(script));
    }
    // After a timeout this is an invalid QVariant, so a caller sees an empty string, false or 0.
    return result->second;
}

void SaveScreenshotIfAsked(QWidget& widget)
{
    const QString shot = qEnvironmentVariable("PELMOR_SCREENSHOT");
    if (!shot.isEmpty()) {
        QTest::qWait(500);
        QVERIFY(widget.grab().save(shot));
    }
}
