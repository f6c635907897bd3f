#include "map/WebBrowser.h"

#include "common/PelmorError.h"

#include <QUrl>

TWebBrowser::TWebBrowser(QWidget* parent)
    : QWebEngineView(parent)
{
}

TWebBrowser::~TWebBrowser() = default;

void TWebBrowser::SetExternalFactory(TExternalFactory factory)
{
    FExternalFactory = std::move(factory);
}

void TWebBrowser::NavigateBlank()
{
    load(QUrl(QStringLiteral("about:blank")));
}

void TWebBrowser::WritePage(const QString& html)
{
    Q_UNUSED(html);
    throw EPelmorError(QStringLiteral("no document"));
}

void TWebBrowser::ExecJScript(const QString& script)
{
    Q_UNUSED(script);
    throw EPelmorError(QStringLiteral("no document"));
}
