/*
 * Routes messages through one process-wide handler, a function-local static built at first use;
 * while it is empty, text goes to Qt's warning log.
 */
#include "common/Messages.h"

#include <QDebug>

namespace {
TMessageHandler& currentHandler()
{
    static TMessageHandler handler;
    return handler;
}
} // namespace

void ShowMessage(const QString& text)
{
    if (currentHandler()) {
        currentHandler()(text);
    } else {
        qWarning().noquote() << text;
    }
}

TMessageHandler SetMessageHandler(TMessageHandler handler)
{
    TMessageHandler previous = std::move(currentHandler());
    currentHandler() = std::move(handler);
    return previous;
}
