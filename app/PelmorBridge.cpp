/*
 * Passes an application wrapper's requests on to the QCoreApplication instance and, for the
 * caption, to the form PelmorForm points to.
 */
#include "app/PelmorUnit.h"

#include <QApplication>

TApplicationWrapper* TApplicationWrapper::ForApplication()
{
    auto* wrapper = new TApplicationWrapper;
    wrapper->Connect(QCoreApplication::instance());
    return wrapper;
}

QObject* TApplicationWrapper::Application() const
{
    return QCoreApplication::instance();
}

QString TApplicationWrapper::Caption() const
{
    return PelmorForm != nullptr ? PelmorForm->windowTitle() : QString();
}

void TApplicationWrapper::SetCaption(const QString& text)
{
    // Without a form the text is dropped, not kept for later.
    if (PelmorForm != nullptr) {
        PelmorForm->CaptionChanged(text);
    }
}
