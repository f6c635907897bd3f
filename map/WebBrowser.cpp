#include "map/WebBrowser.h"

#include "common/PelmorError.h"
#include "common/TextRules.h"
#include "map/Automation.h"
#include "map/HostScript.h"
#include "map/MapPage.h"

#include <QDesktopServices>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

#include <cmath>
#include <limits>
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

// A script message longer than this (the pieces added up) is refused; no page of ours sends one.
constexpr qsizetype maxHostMessage = 16 * 1024 * 1024;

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

// The system browser takes the addresses the page opens; nothing else is opened.
void OpenExternally(const QUrl& url)
{
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto")) {
        QDesktopServices::openUrl(url);
    }
}

// What the script sees when a host call fails: the member's error message, or the words the
// browser's own script engine uses for the result code.
QString HostErrorText(HRESULT code, const TExcepInfo& excepInfo)
{
    if (code == DISP_E_EXCEPTION && !excepInfo.Description.isEmpty()) {
        return excepInfo.Description;
    }
    if (code == DISP_E_UNKNOWNNAME || code == DISP_E_MEMBERNOTFOUND) {
        return QStringLiteral("オブジェクトでサポートされていないプロパティまたはメソッドです。");
    }
    if (code == DISP_E_BADPARAMCOUNT) {
        return QStringLiteral("引数の数が正しくありません。");
    }
    return QStringLiteral("ホスト オブジェクトのエラーです (0x%1)。").arg(quint32(code), 8, 16, QLatin1Char('0'));
}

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

QJsonObject Failure(const QString& message)
{
    return QJsonObject{{QStringLiteral("e"), message}};
}

// A page that stands for a window the map page opens: its first address goes to the system
// browser, then it goes away.
class TExternalWindowPage : public QWebEnginePage
{
public:
    TExternalWindowPage(QWebEngineProfile* profile, QObject* parent)
        : QWebEnginePage(profile, parent)
    {
        QTimer::singleShot(30000, this, &QObject::deleteLater);
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        Q_UNUSED(type);
        if (isMainFrame && url != blankUrl()) {
            OpenExternally(url);
            deleteLater();
        }
        return false;
    }
};
} // namespace

// ---- TWebPage --------------------------------------------------------------------------------

TWebPage::TWebPage(QObject* parent)
    : QWebEnginePage(parent)
    , FToken(NewToken())
{
    QWebEngineSettings* s = settings();
    s->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    s->setAttribute(QWebEngineSettings::ShowScrollBars, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);

    QWebEngineScript host;
    host.setName(QStringLiteral("pelmor-external"));
    host.setInjectionPoint(QWebEngineScript::DocumentCreation);
    host.setWorldId(QWebEngineScript::MainWorld);
    host.setRunsOnSubFrames(false);
    host.setSourceCode(HostScriptSource(FToken));
    scripts().insert(host);
}

TWebPage::~TWebPage()
{
    ReleaseHostObjects();
}

void TWebPage::SetExternalFactory(TExternalFactory factory)
{
    FExternalFactory = std::move(factory);
}

void TWebPage::AllowNavigation(const QUrl& url)
{
    FAllowedNavigation = url;
}

void TWebPage::ReleaseHostObjects()
{
    const QHash<int, TAutoObjectDispatch*> objects = std::exchange(FHostObjects, {});
    for (TAutoObjectDispatch* dispatch : objects) {
        dispatch->Release();
    }
    FPendingMessage.clear();
}

void TWebPage::javaScriptAlert(const QUrl& securityOrigin, const QString& msg)
{
    Q_EMIT AlertShown(msg);
    QWebEnginePage::javaScriptAlert(securityOrigin, msg);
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
    const QStringView prefix(HostMessagePrefix);
    if (!msg.startsWith(prefix)) {
        return QWebEnginePage::javaScriptPrompt(securityOrigin, msg, defaultValue, result);
    }
    // prefix, token, ":", piece mark ("m" more follows, "e" end), ":", data
    const QStringView rest = QStringView(msg).mid(prefix.size());
    if (!rest.startsWith(FToken) || rest.size() < FToken.size() + 3 || rest[FToken.size()] != u':'
        || rest[FToken.size() + 2] != u':' || !IsOwnDocument(securityOrigin)) {
        qCWarning(lcMapHost) << "host call refused from" << securityOrigin;
        return false;
    }
    const QChar mark = rest[FToken.size() + 1];
    const QStringView data = rest.mid(FToken.size() + 3);
    if (FPendingMessage.size() + data.size() > maxHostMessage) {
        FPendingMessage.clear();
        *result = QString::fromUtf8(QJsonDocument(Failure(QStringLiteral("too long"))).toJson(QJsonDocument::Compact));
        return true;
    }
    FPendingMessage += data;
    if (mark == u'm') {
        result->clear();
        return true;
    }
    const QString text = std::exchange(FPendingMessage, QString());
    ++FHostCallDepth;
    QJsonObject answer;
    try {
        answer = HandleHostMessage(text);
    } catch (const EPelmorError& e) {
        answer = Failure(e.Message());
    } catch (const std::exception& e) {
        answer = Failure(QString::fromLocal8Bit(e.what()));
    }
    --FHostCallDepth;
    *result = QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact));
    return true;
}

QJsonObject TWebPage::HandleHostMessage(const QString& text)
{
    const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
    const QString op = message.value(QStringLiteral("op")).toString();
    if (op == QLatin1String("external")) {
        return GetExternal();
    }
    const int id = message.value(QStringLiteral("id")).toInt();
    if (op == QLatin1String("release")) {
        if (TAutoObjectDispatch* dispatch = FHostObjects.take(id)) {
            dispatch->Release();
        }
        return {};
    }
    TAutoObjectDispatch* found = FindHostObject(id);
    if (found == nullptr) {
        return Failure(QStringLiteral("ホスト オブジェクトは解放されています。"));
    }
    // Held for the call: what the member does may release the page's own reference.
    const TDispatchRef dispatch(found);
    QList<int> dispIds;
    const HRESULT resolved = dispatch->GetIDsOfNames({message.value(QStringLiteral("name")).toString()}, &dispIds);
    TExcepInfo excepInfo;
    QVariant value;
    HRESULT code = resolved;
    if (op == QLatin1String("get")) {
        if (resolved < 0 || dispIds.isEmpty()) {
            return QJsonObject{{QStringLiteral("u"), true}};
        }
        if (dispatch->MemberKind(dispIds.first()) == TMemberKind::mkMethod) {
            return QJsonObject{{QStringLiteral("m"), true}};
        }
        if (message.value(QStringLiteral("test")).toBool()) {
            return {};
        }
        code = dispatch->Invoke(dispIds.first(), DISPATCH_PROPERTYGET, {}, &value, &excepInfo);
    } else if (op == QLatin1String("put") && resolved >= 0) {
        TDispParams params;
        params.Named.append({DISPID_PROPERTYPUT, ToHostValue(message.value(QStringLiteral("value")))});
        code = dispatch->Invoke(dispIds.first(), DISPATCH_PROPERTYPUT, params, &value, &excepInfo);
    } else if (op == QLatin1String("call") && resolved >= 0) {
        TDispParams params;
        const QJsonArray args = message.value(QStringLiteral("args")).toArray();
        for (const QJsonValue& arg : args) {
            params.Positional.append(ToHostValue(arg));
        }
        code = dispatch->Invoke(dispIds.first(), DISPATCH_METHOD, params, &value, &excepInfo);
    } else if (resolved >= 0) {
        return Failure(QStringLiteral("unknown host call"));
    }
    if (code < 0) {
        return Failure(HostErrorText(code, excepInfo));
    }
    return ToScriptValue(value);
}

QJsonObject TWebPage::GetExternal()
{
    if (!FExternalFactory) {
        return {};
    }
    QObject* wrapper = FExternalFactory();
    if (wrapper == nullptr) {
        return {};
    }
    auto* dispatch = new TAutoObjectDispatch(wrapper, true);
    dispatch->AddRef();
    return QJsonObject{{QStringLiteral("h"), AddHostObject(dispatch)}};
}

TAutoObjectDispatch* TWebPage::FindHostObject(int id) const
{
    return FHostObjects.value(id, nullptr);
}

int TWebPage::AddHostObject(TAutoObjectDispatch* dispatch)
{
    const int id = FNextHostId++;
    FHostObjects.insert(id, dispatch);
    return id;
}

QVariant TWebPage::ToHostValue(const QJsonValue& value) const
{
    const QJsonObject arg = value.toObject();
    if (arg.contains(QStringLiteral("h"))) {
        TAutoObjectDispatch* dispatch = FindHostObject(arg.value(QStringLiteral("h")).toInt());
        return dispatch != nullptr ? QVariant::fromValue(TDispatchRef(dispatch)) : QVariant();
    }
    if (arg.contains(QStringLiteral("n"))) {
        const QString text = arg.value(QStringLiteral("n")).toString();
        if (text == QLatin1String("NaN")) {
            return std::numeric_limits<double>::quiet_NaN();
        }
        return text.startsWith(u'-') ? -std::numeric_limits<double>::infinity()
                                     : std::numeric_limits<double>::infinity();
    }
    const QJsonValue v = arg.value(QStringLiteral("v"));
    switch (v.type()) {
    case QJsonValue::Bool:
        return v.toBool();
    case QJsonValue::Double: {
        // The script engine hands whole numbers over as integers, other numbers as doubles.
        const double d = v.toDouble();
        if (std::trunc(d) == d && d >= std::numeric_limits<int>::min() && d <= std::numeric_limits<int>::max()
            && !(d == 0 && std::signbit(d))) {
            return int(d);
        }
        return d;
    }
    case QJsonValue::String:
        return v.toString();
    default:
        return {};
    }
}

QJsonObject TWebPage::ToScriptValue(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<TDispatchRef>()) {
        TDispatchRef ref = value.value<TDispatchRef>();
        if (!ref) {
            return QJsonObject{{QStringLiteral("v"), QJsonValue::Null}};
        }
        return QJsonObject{{QStringLiteral("h"), AddHostObject(ref.detach())}};
    }
    if (!value.isValid()) {
        return QJsonObject{{QStringLiteral("v"), QJsonValue::Null}};
    }
    return QJsonObject{{QStringLiteral("v"), QJsonValue::fromVariant(value)}};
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
    // The map page is never navigated away from; a link the user follows opens elsewhere.
    if (type == NavigationTypeLinkClicked) {
        OpenExternally(url);
    }
    return false;
}

QWebEnginePage* TWebPage::createWindow(WebWindowType type)
{
    Q_UNUSED(type);
    return new TExternalWindowPage(profile(), this);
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

void TWebBrowser::WritePage(const QString& html)
{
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
        QTimer timer;
        timer.setSingleShot(true);
        connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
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
