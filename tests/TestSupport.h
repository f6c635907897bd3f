#pragma once

// Shared pieces of the GUI tests: a main that prepares the browser engine before the
// application exists, and closing of the modal boxes a handler opens.

#include "app/ErrorBox.h"
#include "map/WebEngineSetup.h"

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

// Watches for modal message boxes while a test runs; records and closes each one.
class TBoxCloser
{
public:
    TBoxCloser()
        : FTimer(std::make_unique<QTimer>())
    {
        FTimer->setInterval(20);
        QObject::connect(FTimer.get(), &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                FTexts.append(box->text());
                FTitles.append(box->windowTitle());
                box->done(QMessageBox::Ok);
            }
        });
        FTimer->start();
    }

    const QStringList& Texts() const { return FTexts; }
    const QStringList& Titles() const { return FTitles; }

private:
    std::unique_ptr<QTimer> FTimer;
    QStringList FTexts;
    QStringList FTitles;
};

#define PELMOR_GUI_TEST_MAIN(TestObject)                                                                               \
    int main(int argc, char* argv[])                                                                                   \
    {                                                                                                                  \
        PrepareWebEngineEnvironment();                                                                                 \
        QApplication app(argc, argv);                                                                                  \
        InstallMessageBox();                                                                                           \
        TestObject tc;                                                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&tc, argc, argv);                                                                          \
    }
