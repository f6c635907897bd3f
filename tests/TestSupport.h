#pragma once

// Shared pieces of the GUI tests: a main that prepares the browser engine before the
// application exists, and closing of the modal boxes a handler opens.

#include "app/ErrorBox.h"
#include "app/FormSettings.h"
#include "map/WebEngineSetup.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The message box open now: a modal one of the program, or a dialog of the map page (which is
// not modal, so that the window can be closed while it is up); null when none is.
inline QMessageBox* OpenMessageBox()
{
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        return box;
    }
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->objectName() == QLatin1String("PageDialog")) {
            if (auto* box = qobject_cast<QMessageBox*>(widget)) {
                return box;
            }
        }
    }
    return nullptr;
}

// Watches for message boxes while a test runs; records and closes each one.
class TBoxCloser
{
public:
    TBoxCloser()
        : FTimer(std::make_unique<QTimer>())
    {
        FTimer->setInterval(20);
        QObject::connect(FTimer.get(), &QTimer::timeout, [this] {
            if (QMessageBox* box = OpenMessageBox()) {
                FTexts.append(box->text());
                FTitles.append(box->windowTitle());
                QStringList buttons;
                for (QAbstractButton* button : box->buttons()) {
                    buttons.append(button->text());
                }
                buttons.sort();
                FButtons.append(buttons.join(u'|'));
                FDefaults.append(box->defaultButton() != nullptr ? box->defaultButton()->text() : QString());
                FFormats.append(box->textFormat());
                FSizes.append(box->frameGeometry().size());
                if (QAbstractButton* answer = box->button(FAnswer)) {
                    answer->click();
                } else if (QAbstractButton* byDefault = box->defaultButton()) {
                    byDefault->click();
                } else {
                    box->done(QMessageBox::Ok);
                }
            }
        });
        FTimer->start();
    }

    // The button a question is answered with; without one, its default button (No for the
    // program's questions).
    void SetAnswer(QMessageBox::StandardButton answer) { FAnswer = answer; }
    const QStringList& Texts() const { return FTexts; }
    const QStringList& Titles() const { return FTitles; }
    // Each box's button captions, sorted and joined with "|", and the caption of its default button.
    const QStringList& Buttons() const { return FButtons; }
    const QStringList& Defaults() const { return FDefaults; }
    // Each box's text format, and its size on the screen as it was shown.
    const QList<Qt::TextFormat>& Formats() const { return FFormats; }
    const QList<QSize>& Sizes() const { return FSizes; }

private:
    std::unique_ptr<QTimer> FTimer;
    QStringList FTexts;
    QStringList FTitles;
    QStringList FButtons;
    QStringList FDefaults;
    QList<Qt::TextFormat> FFormats;
    QList<QSize> FSizes;
    QMessageBox::StandardButton FAnswer = QMessageBox::NoButton;
};

// Receives the addresses the program hands to the system browser (QDesktopServices::setUrlHandler).
class TUrlRecorder : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> Urls;

public Q_SLOTS:
    void open(const QUrl& url) { Urls.append(url); }
};

// The program's arguments plus the browser engine's: it resolves no host but localhost, so the
// tests never wait on name look-ups (CI has no network).
inline std::vector<char*> OfflineEngineArguments(int argc, char* argv[])
{
    static char engineArgs[] = "--webEngineArgs";
    static char resolver[] = "--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE localhost";
    std::vector<char*> args(argv, argv + argc);
    args.push_back(engineArgs);
    args.push_back(resolver);
    return args;
}

// The note beside "設定更新" as the user sees it: empty while hidden.
inline QString ShownUpdateNote(const QWidget& form)
{
    const auto* label = form.findChild<QLabel*>(QStringLiteral("UpdateNoteLabel"));
    return label != nullptr && !label->isHidden() ? label->text() : QString();
}

// The form's settings for a test: its files in folder; J-SHIS at jshisBase; the map page of that
// kind, the GSI page's services at gsiBase. What is not given is the build's.
inline TFormSettings TestFormSettings(const QString& folder,
                                      const QString& jshisBase = QString(),
                                      std::optional<TMapPageKind> page = std::nullopt,
                                      const QUrl& gsiBase = QUrl())
{
    TFormSettings settings = TFormSettings::InFolder(folder);
    if (!jshisBase.isEmpty()) {
        settings.JShisApiBase = jshisBase;
    }
    if (page) {
        settings.MapPage = *page;
    }
    if (!gsiBase.isEmpty()) {
        settings.MapServices = MapServicesAt(gsiBase);
    }
    return settings;
}

#define PELMOR_GUI_TEST_MAIN(TestObject)                                                                               \
    int main(int argc, char* argv[])                                                                                   \
    {                                                                                                                  \
        PrepareWebEngineEnvironment();                                                                                 \
        QApplication app(argc, argv);                                                                                  \
        InstallMessageBox();                                                                                           \
        InstallBusyCursor();                                                                                           \
        TestObject tc;                                                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&tc, argc, argv);                                                                          \
    }

// A main for tests of the whole form with its browser: engine prepared, the given registration
// (URL schemes must exist before the application does), offline engine arguments, message boxes.
#define PELMOR_FORM_TEST_MAIN(TestObject, registerSchemes)                                                             \
    int main(int argc, char* argv[])                                                                                   \
    {                                                                                                                  \
        PrepareWebEngineEnvironment();                                                                                 \
        registerSchemes;                                                                                               \
        std::vector<char*> args = OfflineEngineArguments(argc, argv);                                                  \
        int appArgc = int(args.size());                                                                                \
        QApplication app(appArgc, args.data());                                                                        \
        InstallMessageBox();                                                                                           \
        InstallBusyCursor();                                                                                           \
        TestObject tc;                                                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&tc, argc, argv);                                                                          \
    }
