#include "ui_PelmorForm.h"

#include "app/ClientFilesView.h"
#include "app/ClientPlacesView.h"
#include "app/ErrorBox.h"
#include "app/FormControls.h"
#include "app/Guarded.h"
#include "app/PelmorUnit.h"
#include "app/RunningClientView.h"
#include "app/UpdateNote.h"
#include "common/Messages.h"
#include "common/NumberFormat.h"
#include "location/Place.h"
#include "location/PlaceCheck.h"
#include "settings/SignalNowSetting.h"

#include <QFileInfo>
#include <QLabel>
#include <QTimer>

namespace {

// Takes what is shown with ShowMessage while it lives.
class TMessageCollector
{
public:
    explicit TMessageCollector(QStringList& into)
        : FShown(SetMessageHandler([&into](const QString& text) {
            into.append(text);
        }))
    {
    }
    ~TMessageCollector() { SetMessageHandler(std::move(FShown)); }
    TMessageCollector(const TMessageCollector&) = delete;
    TMessageCollector& operator=(const TMessageCollector&) = delete;
    TMessageCollector(TMessageCollector&&) = delete;
    TMessageCollector& operator=(TMessageCollector&&) = delete;

private:
    TMessageHandler FShown;
};

QString UpdateQuestion(const QStringList& notes, const QString& comparison)
{
    QString text = QStringLiteral("書き込む場所について、次の点を確かめてください。\n");
    for (const QString& note : notes) {
        text += QStringLiteral("\n・") + note;
    }
    return text + comparison + QStringLiteral("\n\nこのまま設定を更新しますか？");
}

QString NothingTickedMessage()
{
    return QStringLiteral("設定を更新する版（SignalNowExpress / SignalNowProfessional）にチェックが入っていません。");
}

// Writes the place taken for this "設定更新" into one edition.
void UpdateSignalNowSetting(TAppType appType, const TPlaceRec& place)
{
    const TPlaceDetailsRec& details = place.Details;
    if (appType == apExpress) {
        WriteSettingFile(apExpress,
                         place.LongitudeText,
                         place.LatitudeText,
                         details.AreaCode,
                         details.Amplification,
                         details.Pref,
                         details.City);
        return;
    }
    // The client's files take a dot whatever the desktop's locale.
    const TLonLatRec tokyo = ConvertToTokyoDatum(TLonLatRec{place.Point.Longitude, place.Point.Latitude});
    WriteSettingFile(appType,
                     FloatToText(tokyo.Longitude),
                     FloatToText(tokyo.Latitude),
                     details.AreaCode,
                     details.Amplification,
                     details.Pref,
                     details.City);
}
} // namespace

void TPelmorForm::BtnUpdateSettingClick()
{
    QList<TAppType> editions;
    if (FUi->ExpressCheckBox->isChecked()) {
        editions.append(apExpress);
    }
    if (FUi->ProfessionalCheckBox->isChecked()) {
        editions.append(apProfessional);
    }
    if (editions.isEmpty()) {
        if (FClientFiles->NoneToWrite()) {
            FClientFiles->ShowNotFound();
        } else {
            ShowMessage(NothingTickedMessage());
        }
        return;
    }
    // An edition with several files found is written only to the one the user chooses.
    if (!FClientFiles->Chosen(editions)) {
        return;
    }
    // The place is taken once: checked, shown in the question and written to every edition as it
    // is now. A report arriving while the question is open changes the form, not what is written.
    // Every check comes before the first file is opened: a place refused is written nowhere.
    const TPlaceRec place = FPlace->Snapshot();
    const QStringList odd = OddPlaceNotes(place, *AreaCode);
    if (!odd.isEmpty() && !AskYesNo(UpdateQuestion(odd, FClientPlaces->Comparison(place, editions)))) {
        return;
    }
    // The client writes its file when it exits: an edition that runs is asked about.
    if (!FRunningClient->ConfirmEditions(editions)) {
        return;
    }
    // Express first. Each edition's file is the client's own: a failure of one leaves the other
    // to be written. When one fails, one box names what became of each edition.
    QStringList written;
    QList<TAppType> writtenEditions;
    QStringList outcomes;
    QStringList notes; // what the writes told (elements a file lacks), shown after them
    bool failed = false;
    for (const TAppType appType : editions) {
        QStringList told;
        try {
            const TMessageCollector collector(told);
            UpdateSignalNowSetting(appType, place);
            written.append(EditionName(appType));
            writtenEditions.append(appType);
            outcomes.append(
                (QStringList{QStringLiteral("%1: 書き込みました。").arg(EditionName(appType))} + told).join(u'\n'));
        } catch (const EPelmorError& e) {
            failed = true;
            outcomes.append(QStringLiteral("%1: %2").arg(EditionName(appType), e.Message()));
        }
        notes += told;
    }
    // The markers of the client's places move to what the files hold now.
    ShowClientPlacesNow();
    FUpdateNote->Show(written.isEmpty()
                          ? QString()
                          : QStringLiteral("%1 に書き込みました。").arg(written.join(QStringLiteral("、"))));
    // From now on a client that writes its old place back is noticed.
    FRunningClient->WatchWritten(writtenEditions);
    if (failed) {
        throw EPelmorError(outcomes.join(QStringLiteral("\n\n")));
    }
    for (const QString& note : std::as_const(notes)) {
        ShowMessage(note);
    }
}
