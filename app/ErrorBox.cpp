#include "app/ErrorBox.h"

#include "bridge/Automation.h"
#include "common/Messages.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>

QString ApplicationTitle()
{
    return QStringLiteral("SignalNow 設定ツール");
}

QIcon PelmorIcon()
{
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        icon.addFile(QStringLiteral(":/icons/pelmor-%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

int CaptionRoom(const QWidget& box)
{
    // The title bar holds the caption beside the window manager's icon and buttons; its font is
    // not Qt's to know, so the box's own font stands in, in bold, as most title bars draw it.
    QFont font = box.font();
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(box.windowTitle()) + captionButtonsRoom;
}

namespace {
// QMessageBox sizes itself to its text alone, so a short message cut the caption off: a spacer
// across the whole grid keeps the box as wide as its caption needs.
void fitCaption(QMessageBox& box)
{
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        grid->addItem(new QSpacerItem(CaptionRoom(box), 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
}

void execBox(QMessageBox::Icon icon, const QString& text, const QString& objectName)
{
    QMessageBox box(icon, ApplicationTitle(), text, QMessageBox::Ok, QApplication::activeWindow());
    box.setObjectName(objectName);
    fitCaption(box);
    box.exec();
}
} // namespace

void ShowErrorBox(const QString& message)
{
    // A handler that a script ran (a menu item's Click) fails towards the script, not in a box.
    if (PassFailureToScript(message)) {
        return;
    }
    execBox(QMessageBox::Critical, message, QStringLiteral("ErrorBox"));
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
    fitCaption(box);
    return box.exec() == QMessageBox::Yes;
}

bool AskGoOnOrCancel(const QString& text, const QString& goOnText)
{
    QMessageBox box(QMessageBox::Warning,
                    ApplicationTitle(),
                    text,
                    QMessageBox::Yes | QMessageBox::Cancel,
                    QApplication::activeWindow());
    box.setObjectName(QStringLiteral("QuestionBox"));
    box.button(QMessageBox::Yes)->setText(goOnText);
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("キャンセル"));
    box.setDefaultButton(QMessageBox::Cancel);
    box.setEscapeButton(QMessageBox::Cancel);
    fitCaption(box);
    return box.exec() == QMessageBox::Yes;
}

void InstallMessageBox()
{
    SetMessageHandler([](const QString& text) { execBox(QMessageBox::NoIcon, text, QStringLiteral("MessageBox")); });
}
