#pragma once

#include <QString>

#include <functional>

// A plain message to the user with an OK button. The application installs the box that shows
// it; until then (logic tests without a GUI) the text goes to the log.
void ShowMessage(const QString& text);

using TMessageHandler = std::function<void(const QString&)>;
// Installs the handler and returns the previous one.
TMessageHandler SetMessageHandler(TMessageHandler handler);
