// The client while it runs: it holds its settings in memory and writes its Setting.xml when it
// exits, so a place written meanwhile is overwritten with the old one. Before "設定更新" an
// edition that runs is asked about; afterwards the written files are watched, and a file that
// comes to hold another place is told about once, with the offer to write the place again.
#include "app/RunningClientView.h"

#include "ui_PelmorForm.h"

#include "app/ErrorBox.h"
#include "app/Guarded.h"
#include "app/UpdateNote.h"
#include "bridge/AutomationClasses.h"
#include "location/AreaCodeClass.h"
#include "settings/ClientPlaceWatcher.h"
#include "settings/RunningClient.h"

#include <QEvent>
#include <QLabel>

#include <functional>
#include <utility>

namespace {
// Refreshes what the edition check boxes say just before their tooltip shows, so that the
// processes are looked up only when someone asks.
class TToolTipRefresher : public QObject
{
public:
    TToolTipRefresher(QObject* parent, std::function<void()> refresh)
        : QObject(parent)
        , FRefresh(std::move(refresh))
    {
    }
    TToolTipRefresher(const TToolTipRefresher&) = delete;
    TToolTipRefresher& operator=(const TToolTipRefresher&) = delete;
    ~TToolTipRefresher() override = default;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ToolTip) {
            Guarded(FRefresh);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> FRefresh;
};

QString RunningToolTip(TAppType appType)
{
    return QStringLiteral("%1 は実行中です。終了するときに設定ファイルを上書きするため、"
                          "設定を更新する前に終了してください。")
        .arg(EditionName(appType));
}

QString RunningQuestion(TAppType appType)
{
    return QStringLiteral("%1 は実行中です。\n\n"
                          "%1 は終了するときに、起動中に使っていた設定で設定ファイルを上書きします。"
                          "いま書き込んでも、その変更は %1 の終了時に元に戻ります。\n\n"
                          "%1 を終了してから「設定更新」を押してください。"
                          "このまま書き込む場合は、%1 の再起動が必要です"
                          "（終了時に元の場所に戻されたときは、もう一度書き込むかどうかをお尋ねします）。")
        .arg(EditionName(appType));
}

QString PlaceText(const TClientPlaceRec& place, const TAreaCode& areas)
{
    QString area = QStringLiteral("エリアコードなし");
    if (!place.AreaCode.isEmpty()) {
        const std::optional<QString> name = areas.AreaNameOfCode(place.AreaCode);
        area = name ? QStringLiteral("%1（%2）").arg(*name, place.AreaCode)
                    : QStringLiteral("エリアコード %1").arg(place.AreaCode);
    }
    return QStringLiteral("%1、経度 %2、緯度 %3、地盤増幅率 %4")
        .arg(area,
             place.LongitudeText,
             place.LatitudeText,
             place.Amp.isEmpty() ? QStringLiteral("（なし）") : place.Amp);
}
} // namespace

TRunningClientView::TRunningClientView(QWidget& form,
                                       Ui::PelmorForm& ui,
                                       const TAreaCode& areas,
                                       TUpdateNote& note,
                                       std::function<QString(TAppType)> fileToolTip,
                                       std::function<void()> placesChanged)
    : FUi(ui)
    , FAreas(areas)
    , FNote(note)
    , FFileToolTip(std::move(fileToolTip))
    , FPlacesChanged(std::move(placesChanged))
{
    FClientPlaceWatcher = new TClientPlaceWatcher(&form);
    FClientPlaceWatcher->setObjectName(QStringLiteral("ClientPlaceWatcher"));
    // Not of the design: scripts see no such component.
    KeepOutOfComponents({FClientPlaceWatcher});
    // The markers of the client's places follow its files.
    ConnectGuarded(FClientPlaceWatcher, &TClientPlaceWatcher::FileChanged, &form, [this] {
        if (!FStopped) {
            FPlacesChanged();
        }
    });
    ConnectGuarded(FClientPlaceWatcher,
                   &TClientPlaceWatcher::PlaceChangedBack,
                   &form,
                   std::bind_front(&TRunningClientView::PlaceChangedBack, this));
    auto* refresher = new TToolTipRefresher(&form, [this] {
        ShowRunning(RunningEditions(RunningClients()));
    });
    FUi.ExpressCheckBox->installEventFilter(refresher);
    FUi.ProfessionalCheckBox->installEventFilter(refresher);
}

TRunningClientView::~TRunningClientView() = default;

void TRunningClientView::Stop()
{
    FStopped = true;
}

void TRunningClientView::ShowRunning(const QList<TAppType>& running)
{
    // Label1 keeps its designed text: the running editions are said where they are ticked, under
    // the file each one uses.
    const auto toolTip = [this, &running](TAppType appType) {
        QStringList lines{FFileToolTip(appType)};
        if (running.contains(appType)) {
            lines.append(RunningToolTip(appType));
        }
        lines.removeAll(QString());
        return lines.join(QStringLiteral("\n\n"));
    };
    FUi.ExpressCheckBox->setToolTip(toolTip(apExpress));
    FUi.ProfessionalCheckBox->setToolTip(toolTip(apProfessional));
}

bool TRunningClientView::ConfirmEditions(const QList<TAppType>& editions)
{
    FWrittenWhileRunning.clear();
    const QList<TAppType> running = RunningEditions(RunningClients());
    ShowRunning(running);
    for (const TAppType appType : editions) {
        if (!running.contains(EditionOf(appType))) {
            continue;
        }
        if (!AskGoOnOrCancel(RunningQuestion(appType), QStringLiteral("書き込む"))) {
            FWrittenWhileRunning.clear();
            return false;
        }
        FWrittenWhileRunning.append(EditionOf(appType));
    }
    return true;
}

void TRunningClientView::WatchWritten(const QList<TAppType>& written)
{
    QStringList restart;
    for (const TAppType appType : written) {
        FClientPlaceWatcher->Watch(appType);
        if (FWrittenWhileRunning.contains(EditionOf(appType))) {
            restart.append(EditionName(appType));
        }
    }
    FWrittenWhileRunning.clear();
    // The note has one line under the buttons, too short for the names of the editions written
    // and of those to restart: the restart is what the user must still do.
    if (restart.size() == 1) {
        FNote.Show(QStringLiteral("書き込みました（%1 は再起動が必要）").arg(restart.first()));
    } else if (restart.size() > 1) {
        FNote.Show(QStringLiteral("書き込みました（両方の版とも再起動が必要）"));
    }
}

void TRunningClientView::PlaceChangedBack(TAppType appType, const TClientPlaceRec& written, const TClientPlaceRec& now)
{
    if (FStopped) {
        return;
    }
    const QString edition = EditionName(appType);
    const QString question = QStringLiteral("%1 の設定ファイルが、書き込んだ場所とは別の場所に書き換えられました。"
                                            "%1 が終了するときに元の設定を書き戻したと考えられます。\n\n"
                                            "書き込んだ場所: %2\n"
                                            "現在の場所: %3\n\n"
                                            "書き込んだ場所をもう一度書き込みますか？")
                                 .arg(edition, PlaceText(written, FAreas), PlaceText(now, FAreas));
    if (AskYesNo(question)) {
        WritePlaceAgain(appType);
    }
}

void TRunningClientView::WritePlaceAgain(TAppType appType)
{
    const std::optional<TSettingValuesRec> values = FClientPlaceWatcher->WrittenValues(appType);
    if (!values || !ConfirmEditions({appType})) {
        return;
    }
    WriteSettingValues(appType, *values);
    FPlacesChanged();
    FNote.Show(QStringLiteral("%1 に書き込みました。").arg(EditionName(appType)));
    WatchWritten({appType});
}
