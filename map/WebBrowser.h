#pragma once

#include <QWebEngineView>

#include <functional>

// The browser on the form: shows the map page and is the only path between the form and it.
class TWebBrowser : public QWebEngineView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TWebBrowser)

public:
    // Makes the object the page sees as window.external (a wrapper; the host wraps it in a
    // dispatcher that owns it).
    using TExternalFactory = std::function<QObject*()>;

    explicit TWebBrowser(QWidget* parent = nullptr);
    ~TWebBrowser() override;

    void SetExternalFactory(TExternalFactory factory);
    // Points the browser at about:blank.
    void NavigateBlank();
    // Replaces the current document by the text (clear, write, close). Raises EPelmorError.
    void WritePage(const QString& html);
    // Runs the text in the page's window. Raises EPelmorError when it cannot run.
    void ExecJScript(const QString& script);

private:
    TExternalFactory FExternalFactory;
};
