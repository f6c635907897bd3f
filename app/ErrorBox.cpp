#include "app/ErrorBox.h"

#include "bridge/Automation.h"
#include "common/Messages.h"
#include "common/NestedWait.h"
#include "common/TextRules.h"

#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QGridLayout>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>
#include <memory>

QString ApplicationTitle()
{
    return QStringLiteral("SignalNow 設定ツール");
}

QIcon PelmorIcon()
{
    // Every size the build carries, named ":/icons/pelmor-<size>.png" (resources/CMakeLists.txt).
    QIcon icon;
    const QDir folder(QStringLiteral(":/icons"));
    const QString prefix = QStringLiteral("pelmor-");
    const QString suffix = QStringLiteral(".png");
    for (const QString& name : folder.entryList({prefix + QLatin1Char('*') + suffix}, QDir::Files)) {
        const int size = name.mid(prefix.size(), name.size() - prefix.size() - suffix.size()).toInt();
        icon.addFile(folder.filePath(name), QSize(size, size));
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

void FitToCaption(QDialog& box)
{
    // A message box sets its own size from its text, over any minimum size: a spacer across its
    // whole grid keeps it as wide as its caption needs.
    auto* grid = qobject_cast<QMessageBox*>(&box) != nullptr ? qobject_cast<QGridLayout*>(box.layout()) : nullptr;
    if (grid != nullptr) {
        grid->addItem(new QSpacerItem(CaptionRoom(box), 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                      grid->rowCount(),
                      0,
                      1,
                      grid->columnCount());
        return;
    }
    box.setMinimumWidth(std::max(box.minimumWidth(), CaptionRoom(box)));
}

namespace {
// Every box of the program is made here. Its text is plain text, whatever it holds: a message
// may quote a page, a service or a file, and a box that read markup would draw it, grow with
// it and open its links. The text is capped (BoxText), so the box keeps a sane size.
std::unique_ptr<QMessageBox>
makeBox(QMessageBox::Icon icon, const QString& text, QMessageBox::StandardButtons buttons, const QString& objectName)
{
    auto box =
        std::make_unique<QMessageBox>(icon, ApplicationTitle(), QString(), buttons, QApplication::activeWindow());
    box->setTextFormat(Qt::PlainText);
    box->setText(BoxText(text));
    box->setObjectName(objectName);
    return box;
}

void execBox(QMessageBox::Icon icon, const QString& text, const QString& objectName)
{
    const std::unique_ptr<QMessageBox> box = makeBox(icon, text, QMessageBox::Ok, objectName);
    FitToCaption(*box);
    box->exec();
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
    const std::unique_ptr<QMessageBox> box =
        makeBox(QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No, QStringLiteral("QuestionBox"));
    box->setDefaultButton(QMessageBox::No);
    box->setEscapeButton(QMessageBox::No);
    FitToCaption(*box);
    return box->exec() == QMessageBox::Yes;
}

bool AskGoOnOrCancel(const QString& text, const QString& goOnText)
{
    const std::unique_ptr<QMessageBox> box =
        makeBox(QMessageBox::Warning, text, QMessageBox::Yes | QMessageBox::Cancel, QStringLiteral("QuestionBox"));
    box->button(QMessageBox::Yes)->setText(goOnText);
    box->button(QMessageBox::Cancel)->setText(QStringLiteral("キャンセル"));
    box->setDefaultButton(QMessageBox::Cancel);
    box->setEscapeButton(QMessageBox::Cancel);
    FitToCaption(*box);
    return box->exec() == QMessageBox::Yes;
}

void InstallMessageBox()
{
    SetMessageHandler([](const QString& text) {
        execBox(QMessageBox::NoIcon, text, QStringLiteral("MessageBox"));
    });
}

void InstallBusyCursor()
{
    SetBusyHandler([](bool busy) {
        if (busy) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
        } else {
            QApplication::restoreOverrideCursor();
        }
    });
}
