// The handlers that fill the location details: map reports, address search, "詳細取得".
#include "ui_PelmorForm.h"

#include "app/Guarded.h"
#include "app/PelmorUnit.h"
#include "app/PlaceBoxes.h"
#include "common/Messages.h"
#include "common/NestedWait.h"
#include "common/NumberFormat.h"
#include "common/TextRules.h"
#include "location/AmplificationQuery.h"
#include "location/AreaCodeClass.h"
#include "location/Place.h"
#include "location/PlaceCheck.h"
#include "map/MapPage.h"
#include "map/PageProtocol.h"
#include "map/WebBrowser.h"
#include "map/WebPage.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLocale>
#include <QScopeGuard>
#include <QUrl>

namespace {
// What the user can do when J-SHIS gave no factor.
QString AmplificationNextStep(TArvFailureKind kind)
{
    QString step;
    switch (kind) {
    case TArvFailureKind::afUnreachable:
        step = QStringLiteral("インターネットへの接続を確かめて、もう一度「詳細取得」を押してください。");
        break;
    case TArvFailureKind::afServer:
    case TArvFailureKind::afAnswer:
    case TArvFailureKind::afNone:
        step = QStringLiteral(
            "J-SHIS のサービスに問題があるようです。しばらく待ってから、もう一度「詳細取得」を押してください。");
        break;
    }
    return step
           + QStringLiteral(
               "\n地盤増幅率は、J-SHIS のサイト（「j-SHIS版」のリンク）で調べた値を入力することもできます。");
}

} // namespace

std::optional<QString> GotoPlaceScript(const QString& longitude, const QString& latitude)
{
    if (!PointOf(longitude, latitude)) {
        return std::nullopt;
    }
    return GotoHereScript(NormalizeDecimal(longitude)->Text, NormalizeDecimal(latitude)->Text);
}

void TPelmorForm::ConnectHandlers()
{
    ConnectGuarded(FUi->CheckBox1, &QCheckBox::clicked, this, std::bind_front(&TPelmorForm::CheckBox1Click, this));
    ConnectGuarded(FUi->BtnPosFromAddress,
                   &QPushButton::clicked,
                   this,
                   std::bind_front(&TPelmorForm::BtnPosFromAddressClick, this));
    ConnectGuarded(
        FUi->BtnSNGetDetails, &QPushButton::clicked, this, std::bind_front(&TPelmorForm::BtnSNGetDetailsClick, this));
    // Every change of the linkage, by the user or by the program: "詳細取得" acts only linked.
    connect(FUi->CheckBox1, &QCheckBox::toggled, this, [this] {
        ShowDetailsAvailability();
    });
    ShowDetailsAvailability();
    ConnectGuarded(
        FUi->LinkLabel1, &QLabel::linkActivated, this, std::bind_front(&TPelmorForm::LinkLabel1LinkClick, this));
    ConnectGuarded(
        FUi->BtnUpdateSetting, &QPushButton::clicked, this, std::bind_front(&TPelmorForm::BtnUpdateSettingClick, this));
    // The boxes are views of the place.
    FPlace = new TPlace(this);
    FPlaceBoxes = std::make_unique<TPlaceBoxes>(*this, *FUi, *FPlace);
}

void TPelmorForm::CheckBox1Click()
{
    const bool linked = FUi->CheckBox1->isChecked();
    FPlaceBoxes->SetLinked(linked);
    if (linked) {
        // Linked, the marker and the fields are one point: the map follows what was typed or
        // clicked meanwhile.
        MoveMarkerToPlace();
    }
}

void TPelmorForm::ShowDetailsAvailability()
{
    QPushButton* button = FUi->BtnSNGetDetails;
    const bool linked = FUi->CheckBox1->isChecked();
    if (button->isEnabled() == linked) {
        return;
    }
    if (linked) {
        button->setToolTip(FDetailsToolTip);
    } else {
        // Kept for when the button acts again (it may say more than the caption).
        FDetailsToolTip = button->toolTip();
        button->setToolTip(QStringLiteral("「地図連動」がオフのため使えません。地図の地点の詳細を取得するには、"
                                          "「地図連動」にチェックを入れてください。"));
    }
    button->setEnabled(linked);
}

void TPelmorForm::MoveMarkerToPlace()
{
    if (!IsMapUp()) {
        return; // a page written later opens at the fields' place
    }
    // Without a point in the fields the marker stays where it is.
    if (const std::optional<QString> script =
            GotoPlaceScript(FPlace->Text(TPlaceField::pfLongitude), FPlace->Text(TPlaceField::pfLatitude))) {
        WebBrowser1()->ExecJScript(*script);
    }
}

void TPelmorForm::CaptionChanged(const QString& S)
{
    MapReported();
    if (!FUi->CheckBox1->isChecked()) {
        return;
    }
    const TPageReportRec report = ParsePageReport(S);
    switch (report.Kind) {
    case TPageReportKind::rkPosition:
        // The place the form holds (the first report of a page written again, which opens
        // there) changes nothing: the details shown still belong to it.
        FPlace->MoveTo(report.Longitude, report.Latitude);
        return;
    case TPageReportKind::rkAddress:
        // An answer comes late: one for a point the fields have left since (an earlier request
        // still queued), or one that names no point, would stand beside another point's
        // coordinates.
        if (FPlace->Point() && IsSamePoint(PointOf(report.Longitude, report.Latitude), FPlace->Point())) {
            FPlace->Edit(TPlaceField::pfAddress, CleanMapAddress(report.Address));
        }
        return;
    case TPageReportKind::rkNone:
        return;
    }
}

TPlaceDetailsRec TPelmorForm::ResolveArea(const QString& address)
{
    AreaCode->setAddress(address);
    TPlaceDetailsRec area;
    area.Address = address;
    area.Pref = AreaCode->PrefName();
    area.City = AreaCode->CityName();
    area.AreaName = AreaCode->AreaName();
    area.AreaCode = AreaCode->AreaCode();
    if (area.AreaCode.isEmpty()) {
        ShowMessage(
            QStringLiteral(
                "住所「%"
                "1」から市区町村が分かりませんでした。都道府県に続けて市区町村名（町村は郡名からでも構いません）を"
                "入力してください。エリア名・エリアコードは空のままです。")
                .arg(OutsideText(address)));
    }
    return area;
}

void TPelmorForm::BtnPosFromAddressClick()
{
    const QString address = FUi->AddressBox->text();
    if (address.isEmpty()) {
        return;
    }
    if (FUi->CheckBox1->isChecked()) {
        const auto closeLater = FWaits.CloseWhenDone();
        if (!WaitForMap()) {
            return;
        }
        WebBrowser1()->ExecJScript(CodeAddressScript(address));
        // A position report the page sent meanwhile emptied the box; the search text stays.
        FPlace->Edit(TPlaceField::pfAddress, address);
        return;
    }
    // The area of the address belongs where the address does; the amplification factor stays
    // with the point it was found for.
    FPlace->SetArea(ResolveArea(address));
}

std::optional<QString> TPelmorForm::WaitForAddress()
{
    std::optional<QString> failure;
    if (!FUi->AddressBox->text().isEmpty()) {
        return failure;
    }
    // The page says in an alert when it could not find the address: then none is coming.
    const QMetaObject::Connection alerts =
        connect(WebBrowser1()->WebPage(), &TWebPage::AlertShown, this, [&failure](const QString& alert) {
            if (IsAddressFailureAlert(alert)) {
                failure = alert;
            }
        });
    const auto disconnectAlerts = qScopeGuard([&alerts] {
        disconnect(alerts);
    });
    // The page's address report (and anything else the user does) runs inside the wait, which
    // wakes on the address itself.
    TNestedWait wait;
    wait.WakeOn(FUi->AddressBox, &QLineEdit::textChanged);
    wait.WakeOn(WebBrowser1()->WebPage(), &TWebPage::AlertShown);
    FWaits.Run(wait, FSettings.MapWait, [&] {
        return !FUi->AddressBox->text().isEmpty() || failure.has_value();
    });
    return failure;
}

bool TPelmorForm::WaitForMap()
{
    const auto waiting = [this] {
        return FMapState == TMapState::msLoading;
    };
    if (!waiting()) {
        return true;
    }
    if (FWebBrowser1 != nullptr && FWebBrowser1->WebPage()->InHostCall()) {
        // The page waits for its call into the host to end: a wait here would hold both.
        throw EPelmorError(QStringLiteral("ページからの呼び出しの処理中は地図を待てません。"));
    }
    // The browser starts and the page is written inside the wait.
    TNestedWait wait;
    wait.WakeOn(this, &TPelmorForm::MapStateChanged);
    if (!FWaits.Run(wait, FSettings.MapWait, [&] {
            return !waiting();
        })) {
        ShowMessage(QStringLiteral("地図を読み込んでいます。読み込みが終わってから、もう一度お試しください。"));
        return false;
    }
    return true;
}

void TPelmorForm::BtnSNGetDetailsClick()
{
    if (!FUi->CheckBox1->isChecked()) {
        return;
    }
    // A close asked for while this handler waits happens once it has finished, on every path.
    const auto closeLater = FWaits.CloseWhenDone();
    // Before anything is cleared: a map that does not come up leaves the fields as they were.
    // The page's first report, which comes in meanwhile, gives the position asked about.
    if (!WaitForMap()) {
        return;
    }
    // A press while an earlier one waits starts over for the point the fields hold now; the
    // earlier one then leaves everything to it.
    const int run = ++FDetailsRun;
    const auto superseded = [this, run] {
        return run != FDetailsRun;
    };
    // Coordinates that are there but no point are named before anything changes.
    const bool havePosition =
        !FPlace->Text(TPlaceField::pfLongitude).isEmpty() && !FPlace->Text(TPlaceField::pfLatitude).isEmpty();
    const std::optional<TPlaceRec> asked = havePosition ? std::optional<TPlaceRec>(FPlace->Snapshot()) : std::nullopt;
    const std::optional<TPlacePoint> point = FPlace->Point();
    FPlace->ClearDetails();
    if (asked) {
        // The address and the amplification factor are asked for one and the same point: the
        // marker is put on the fields' point first (it may have been moved while unlinked).
        WebBrowser1()->ExecJScript(CodeLatLngScript(GotoPlaceScript(asked->LongitudeText, asked->LatitudeText)));
    }
    const std::optional<QString> addressFailure = WaitForAddress();
    if (superseded()) {
        return;
    }
    const auto markerMoved = [this, &point] {
        if (IsSamePoint(FPlace->Point(), point)) {
            return false;
        }
        // The marker moved while the page looked the address up: the answers may be the old
        // place's. The new place gets its details from the next "詳細取得".
        FPlace->ClearDetails();
        return true;
    };
    if (markerMoved()) {
        return;
    }

    // Without an address there is no area: the resolver would give the previous place's again.
    TPlaceDetailsRec details;
    details.Address = FPlace->Text(TPlaceField::pfAddress);
    if (!TrimText(details.Address).isEmpty()) {
        details = ResolveArea(details.Address);
    }
    FPlace->SetDetails(details, point);
    // The amplification factor last: the query holds the thread until J-SHIS answers.
    if (asked) {
        const TArvAnswerRec arv = AskARVAt(FSettings.JShisApiBase,
                                           FSettings.JShisModelVersion,
                                           float(asked->Point.Latitude),
                                           float(asked->Point.Longitude));
        details.Amplification = arv.Value;
        if (superseded() || markerMoved()) {
            return;
        }
        FPlace->SetDetails(details, point);
        // Without J-SHIS's factor the user may type the one its site shows, linked or not.
        FPlaceBoxes->AllowTypedAmplification(arv.Asked && arv.Value.isEmpty());
        if (arv.Failure) {
            // No connection was already said by the page, with what to do: one box per failure.
            const bool saidOffline = addressFailure && IsUnreachableAddressAlert(*addressFailure)
                                     && arv.Kind == TArvFailureKind::afUnreachable;
            if (!saidOffline) {
                ShowMessage(*arv.Failure + u'\n' + AmplificationNextStep(arv.Kind));
            }
        }
    }
}

void TPelmorForm::LinkLabel1LinkClick(const QString& link)
{
    Q_UNUSED(link); // the link's own target is not used: the build setting is
    QDesktopServices::openUrl(QUrl(QStringLiteral(JSHIS_HOME_PAGE)));
}
