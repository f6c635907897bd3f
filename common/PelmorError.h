#pragma once

#include <QString>

#include <stdexcept>

// The one failure type of the program: it carries the message the user is shown.
// Handlers let it reach the form's error box; routines that expect a failure catch it themselves.
class EPelmorError : public std::runtime_error
{
public:
    explicit EPelmorError(const QString& message)
        : std::runtime_error(message.toStdString())
        , FMessage(message)
    {
    }

    const QString& Message() const noexcept { return FMessage; }

private:
    QString FMessage;
};
