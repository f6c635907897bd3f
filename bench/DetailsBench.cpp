// "詳細取得" overhead: the time from the address report's arrival in the form to the end of the
// handler with all fields filled, the local J-SHIS stand-in answering at once. The real form,
// the GSI page in the real browser host, and local servers for the GSI services and J-SHIS.
#include "ui_PelmorForm.h"

#include "app/ErrorBox.h"
#include "app/PelmorUnit.h"
#include "common/ErrorLog.h"
#include "location/AmplificationQuery.h"
#include "map/MapPage.h"
#include "map/WebEngineSetup.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "tests/TestSupport.h"
#include "tests/map/GsiServer.h"
#include "tests/support/LocalHttpServer.h"

int main(int argc, char* argv[])
{
    PrepareWebEngineEnvironment();
    std::vector<char*> args = OfflineEngineArguments(argc, argv);
    // QApplication keeps a reference to this count and uses the pointers in args, so both must
    // outlive it.
    int appArgc = int(args.size());
    QApplication application(appArgc, args.data());
    InstallMessageBox();

    TGsiServer gsi;
    gsi.SetReverseAnswer(TGsiServer::Reply(R"({"results":{"muniCd":"13101","lv01Nm":"千代田"}})"));
    TLocalHttpServer jshis;
    // The 1.43 given here is the text each run later expects in AmplificationBox; change both
    // together.
    jshis.Answer(200, "<jshis:ARV>1.43</jshis:ARV>");

    QTemporaryDir exeDir;
    TFormSettings settings = TFormSettings::InFolder(exeDir.path());
    settings.JShisApiBase = jshis.Base();
    settings.MapPage = TMapPageKind::mpGsi;
    settings.MapServices = MapServicesAt(gsi.Base());
    TPelmorForm form(QStringList{}, settings);
    form.show();
    Ui::PelmorForm* ui = form.ui();
    // The first position report fills LongitudeBox, which shows that the page is loaded and
    // talking to the form. Waiting up to 20 s here keeps the page's loading out of the timings.
    if (!QTest::qWaitFor(
            [ui] {
                return !ui->LongitudeBox->text().isEmpty();
            },
            20000)) {
        std::fputs("the map page never reported\n", stderr);
        return 1;
    }

    // The count comes from the program's own argv. Text that is no number gives 0, which is raised
    // to 1, so the vectors below are never empty.
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 30;
    std::vector<double> overheads;
    std::vector<double> totals;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        qint64 addressAt = -1;
        // Only the first non-empty text is timed. textChanged fires only on a real change, so from
        // the second run on this relies on the box being emptied before it is filled again.
        const auto watch = QObject::connect(ui->AddressBox, &QLineEdit::textChanged, [&](const QString& text) {
            if (!text.isEmpty() && addressAt < 0) {
                addressAt = clock.nsecsElapsed();
            }
        });
        clock.start();
        // click() runs the connected handler before it returns, so the time read next is the
        // handler's end.
        ui->BtnSNGetDetails->click();
        const qint64 endedAt = clock.nsecsElapsed();
        // The lambda refers to this round's clock and addressAt, so it must be gone before they
        // are.
        QObject::disconnect(watch);
        if (addressAt < 0 || ui->AmplificationBox->text() != QLatin1String("1.43")) {
            std::fputs("a run did not fill the fields\n", stderr);
            return 1;
        }
        overheads.push_back(double(endedAt - addressAt) / 1e6);
        totals.push_back(double(endedAt) / 1e6);
    }
    std::sort(overheads.begin(), overheads.end());
    std::sort(totals.begin(), totals.end());
    // Takes a sorted, non-empty list and rounds the rank down: with 30 runs, 0.5 gives 14.5 and so
    // element 14, and 0.9 gives 26.1 and so element 26.
    const auto at = [](const std::vector<double>& v, double q) {
        return v[std::size_t(q * double(v.size() - 1))];
    };
    std::printf("詳細取得 over %d runs (GSI page, local services answering at once)\n", runs);
    std::printf("  address report -> all fields filled: median %.2f ms, 90th %.2f ms, max %.2f ms (goal <= 20 ms)\n",
                at(overheads, 0.5),
                at(overheads, 0.9),
                overheads.back());
    std::printf("  whole handler (reverse geocoding included): median %.2f ms\n", at(totals, 0.5));
    return 0;
}
