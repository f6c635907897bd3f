#pragma once

#include <QtGlobal>

class QString;
class QTimer;
class QWidget;
class TNoteLabel;

// Beside the buttons: which editions the last "設定更新" wrote; fades after a few seconds.
class TUpdateNote
{
    Q_DISABLE_COPY_MOVE(TUpdateNote)

public:
    explicit TUpdateNote(QWidget& form);
    ~TUpdateNote();

    // Shows text anew at full strength (hidden when it is empty).
    void Show(const QString& text);

private:
    TNoteLabel* FLabel = nullptr;
    QTimer* FTimer = nullptr;
};
