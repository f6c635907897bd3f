#include "app/ErrorBox.h"

#include "bridge/Automation.h"
#include "common/Messages.h"

#include <QApplication>
#include <QMessageBox>

QString ApplicationTitle()
{
    return QStringLiteral("SignalNow 設定ツール");
}

void ShowErrorBox(const QString& message)
{
    // A handler that a script ran (a menu item's Click) fails towards the script, not in a box.
    if (PassFailureToScript(message)) {
        return;
    }
    QMessageBox box(QMessageBox::Critical, ApplicationTitle(), message, QMessageBox::Ok, QApplication::activeWindow());
    box.setObjectName(QStringLiteral("ErrorBox"));
    box.exec();
}

bool AskYesNo(const QString& text)
{
    QMessageBox box(QMessageBox::Question,
                    ApplicationTitle(),
                    text,
                    QMessageBox::Yes | QMessageBox::No,
                    QApplication::activeWindow());
    box.setObjectName(QStringLiteral("QuestionBox"));
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void InstallMessageBox()
{
    SetMessageHandler([](const QString& text) {
        QMessageBox box(QMessageBox::NoIcon, ApplicationTitle(), text, QMessageBox::Ok, QApplication::activeWindow());
        box.setObjectName(QStringLiteral("MessageBox"));
        box.exec();
    });
}
