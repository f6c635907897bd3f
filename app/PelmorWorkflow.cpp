// The handlers that fill the location details: map reports, address search, "詳細取得".
#include "app/PelmorUnit.h"

#include "ui_PelmorForm.h"

#include "app/ErrorBox.h"
#include "common/Messages.h"
#include "common/NumberFormat.h"
#include "common/TextRules.h"
#include "location/AmplificationQuery.h"
#include "location/AreaCodeClass.h"
#include "location/PlaceCheck.h"
#include "map/MapPage.h"
#include "map/WebBrowser.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QLocale>
#include <QScopeGuard>
#include <QTimer>
#include <QUrl>

namespace {
constexpr int addressWaitSeconds = 10;

// A postal code written "〒100-0005" is the mark and eight characters.
constexpr qsizetype postalCodeLength = 9;

// The map service writes Japanese addresses after the country name, once with a comma and
// today with the ideographic comma ("日本、〒100-0005 東京都…").
const QString countryPrefixes[] = {QStringLiteral("日本,"), QStringLiteral("日本、")};

class TBusyCursor
{
public:
    TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
};
} // namespace

QString CleanMapAddress(const QString& body)
{
    QString address = body;
    for (const QString& prefix : countryPrefixes) {
        if (address.startsWith(prefix)) {
            address.remove(0, prefix.size());
            break;
        }
    }
    address = TrimText(address);
    if (address.startsWith(u'〒')) {
        address = address.mid(postalCodeLength);
    }
    return TrimText(address);
}

void TPelmorForm::ConnectWorkflowHandlers()
{
    connect(FUi->CheckBox1, &QCheckBox::clicked, this, [this] { Guarded([this] { CheckBox1Click(); }); });
    connect(FUi->AddressBox, &QLineEdit::textChanged, this, [this] { Guarded([this] { AddressBoxChange(); }); });
    connect(FUi->BtnPosFromAddress, &QPushButton::clicked, this, [this] {
        Guarded([this] { BtnPosFromAddressClick(); });
    });
    connect(FUi->BtnSNGetDetails, &QPushButton::clicked, this, [this] {
        Guarded([this] { BtnSNGetDetailsClick(); });
    });
    for (QLineEdit* box : {FUi->LongitudeBox, FUi->LatitudeBox}) {
        connect(box, &QLineEdit::textChanged, this, [this, box] { Guarded([this, box] { CoordinateBoxChange(box); }); });
    }
    connect(FUi->LinkLabel1, &QLabel::linkActivated, this, [this](const QString& link) {
        Guarded([this, &link] { LinkLabel1LinkClick(link); });
    });
}

void TPelmorForm::CheckBox1Click()
{
    const bool linked = FUi->CheckBox1->isChecked();
    for (QLineEdit* box : {FUi->AddressBox,
                           FUi->AreaNameBox,
                           FUi->AreaCodeBox,
                           FUi->LongitudeBox,
                           FUi->LatitudeBox,
                           FUi->AmplificationBox,
                           FUi->PrefBox,
                           FUi->CityBox}) {
        box->setReadOnly(linked);
    }
}

void TPelmorForm::AddressBoxChange()
{
    QLineEdit* box = FUi->AddressBox;
    const QString text = box->text();
    const QString clean = ReplaceAll(TrimText(text), QStringLiteral("\u2212"), QStringLiteral("\uFF0D"));
    if (clean == text) {
        return;
    }
    // Keep the caret where the user was typing, less what was trimmed in front of it.
    // Blanks trimmed in front of the text: a non-blank end keeps the trim to the front only.
    const qsizetype leading = (text + u'x').size() - TrimText(text + u'x').size();
    const int caret = int(std::clamp<qsizetype>(box->cursorPosition() - leading, 0, clean.size()));
    box->setText(clean); // changes the text, so this handler runs once more and finds it clean
    box->setCursorPosition(caret);
}

void TPelmorForm::CoordinateBoxChange(QLineEdit* box)
{
    // Digits typed with the input method's full-width forms; the client reads ASCII digits.
    const QString text = box->text();
    const QString ascii = ToAsciiNumberText(text);
    if (ascii != text) {
        const int caret = box->cursorPosition(); // the same length: the caret stays put
        box->setText(ascii);
        box->setCursorPosition(caret);
    }
}

long double TPelmorForm::CoordinateValue(const QLineEdit* box, const QString& fieldName) const
{
    if (box->text().isEmpty()) {
        throw EPelmorError(QStringLiteral("%1: 値が入力されていません。").arg(fieldName));
    }
    try {
        return StrToFloat(box->text());
    } catch (const EPelmorError& e) {
        throw EPelmorError(QStringLiteral("%1: %2").arg(fieldName, e.Message()));
    }
}

std::optional<TMapPlaceRec> TPelmorForm::FormPlace() const
{
    // Parsed as the page's numbers are, so that the page given these numbers reports them back
    // as equal ones.
    const QChar separator = UserDecimalSeparator();
    const auto value = [separator](const QLineEdit* box) {
        bool ok = false;
        QString text = box->text();
        text.replace(separator, u'.');
        const double number = QLocale::c().toDouble(TrimText(text), &ok);
        return ok ? std::optional<double>(number) : std::nullopt;
    };
    const std::optional<double> longitude = value(FUi->LongitudeBox);
    const std::optional<double> latitude = value(FUi->LatitudeBox);
    if (!longitude || !latitude || !(std::abs(*longitude) <= 180) || !(std::abs(*latitude) <= 90)) {
        return std::nullopt;
    }
    return TMapPlaceRec{*latitude, *longitude};
}

bool TPelmorForm::IsFormPlace(const QString& longitude, const QString& latitude) const
{
    const std::optional<TMapPlaceRec> place = FormPlace();
    if (!place) {
        return false;
    }
    bool lonOk = false;
    bool latOk = false;
    const double lon = QLocale::c().toDouble(longitude, &lonOk);
    const double lat = QLocale::c().toDouble(latitude, &latOk);
    return lonOk && latOk && lon == place->Longitude && lat == place->Latitude;
}

void TPelmorForm::ClearPlaceDetails()
{
    for (QLineEdit* box : {FUi->AddressBox,
                           FUi->PrefBox,
                           FUi->CityBox,
                           FUi->AreaNameBox,
                           FUi->AreaCodeBox,
                           FUi->AmplificationBox}) {
        if (!box->text().isEmpty()) {
            box->clear();
        }
    }
}

void TPelmorForm::CaptionChanged(const QString& S)
{
    MapReported();
    if (!FUi->CheckBox1->isChecked() || S.size() <= 2) {
        return;
    }
    const QString body = S.mid(2);
    if (S.startsWith(QLatin1String("p:"))) {
        const qsizetype comma = body.indexOf(u',');
        const QString longitude = comma < 0 ? QString() : body.left(comma);
        const QString latitude = comma < 0 ? body : body.mid(comma + 1);
        if (IsFormPlace(longitude, latitude)) {
            // The place the form holds (the first report of a page written again, which opens
            // there): the details shown still belong to it.
            return;
        }
        FUi->LongitudeBox->setText(longitude);
        FUi->LatitudeBox->setText(latitude);
        // The details of the previous place must not stay beside the new coordinates, where
        // "設定更新" would write them together.
        ClearPlaceDetails();
        return;
    }
    FUi->AddressBox->setText(CleanMapAddress(body));
}

void TPelmorForm::ShowResolvedArea()
{
    FUi->AreaNameBox->setText(AreaCode->AreaName());
    FUi->AreaCodeBox->setText(AreaCode->AreaCode());
    FUi->PrefBox->setText(AreaCode->PrefName());
    FUi->CityBox->setText(AreaCode->CityName());
}

void TPelmorForm::BtnPosFromAddressClick()
{
    const QString address = FUi->AddressBox->text();
    if (address.isEmpty()) {
        return;
    }
    if (FUi->CheckBox1->isChecked()) {
        const auto closeLater = qScopeGuard([this] { CloseIfRequested(); });
        if (!WaitForMap()) {
            return;
        }
        WebBrowser1()->ExecJScript(QStringLiteral("codeAddress(%1)").arg(ToScriptStringLiteral(address)));
        // A position report the page sent meanwhile emptied the box; the search text stays.
        FUi->AddressBox->setText(address);
        return;
    }
    AreaCode->setAddress(address);
    ShowResolvedArea();
}

void TPelmorForm::WaitForAddress(TTimeOut& timeOut)
{
    if (!FUi->AddressBox->text().isEmpty()) {
        return;
    }
    timeOut.Start(addressWaitSeconds);
    const TBusyCursor busy;
    ++FWaitDepth;
    // Events are handled while waiting, so the page's address report (and anything else the
    // user does) runs inside; the wait wakes on the address itself, the timer bounds it.
    QEventLoop loop;
    connect(&timeOut, &TTimeOut::TimedOut, &loop, &QEventLoop::quit);
    connect(FUi->AddressBox, &QLineEdit::textChanged, &loop, [&loop](const QString& text) {
        if (!text.isEmpty()) {
            loop.quit();
        }
    });
    while (FUi->AddressBox->text().isEmpty() && !timeOut.IsTimeOut()) {
        if (loop.exec() != 0) {
            break; // the application is shutting down
        }
    }
    --FWaitDepth;
}

bool TPelmorForm::WaitForMap()
{
    const auto waiting = [this] { return FMapState == TMapState::msLoading; };
    if (!waiting()) {
        return true;
    }
    if (FWebBrowser1 != nullptr && FWebBrowser1->WebPage()->InHostCall()) {
        // The page waits for its call into the host to end: a wait here would hold both.
        throw EPelmorError(QStringLiteral("ページからの呼び出しの処理中は地図を待てません。"));
    }
    {
        TTimeOut timeOut(this);
        timeOut.Start(addressWaitSeconds);
        const TBusyCursor busy;
        ++FWaitDepth;
        // Events are handled while waiting: the browser starts and the page is written inside.
        QEventLoop loop;
        connect(&timeOut, &TTimeOut::TimedOut, &loop, &QEventLoop::quit);
        connect(this, &TPelmorForm::MapStateChanged, &loop, &QEventLoop::quit);
        while (waiting() && !timeOut.IsTimeOut()) {
            if (loop.exec() != 0) {
                break; // the application is shutting down
            }
        }
        --FWaitDepth;
        timeOut.Stop();
    }
    if (waiting()) {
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
    const auto closeLater = qScopeGuard([this] { CloseIfRequested(); });
    // Before anything is cleared: a map that does not come up leaves the fields as they were.
    // The page's first report, which comes in meanwhile, gives the position asked about.
    if (!WaitForMap()) {
        return;
    }
    for (QLineEdit* box : {FUi->AddressBox,
                           FUi->AreaNameBox,
                           FUi->AreaCodeBox,
                           FUi->AmplificationBox,
                           FUi->PrefBox,
                           FUi->CityBox}) {
        box->clear();
    }
    const auto havePosition = [this] {
        return !FUi->LongitudeBox->text().isEmpty() && !FUi->LatitudeBox->text().isEmpty();
    };
    const QString longitudeAsked = FUi->LongitudeBox->text();
    const QString latitudeAsked = FUi->LatitudeBox->text();
    if (havePosition()) {
        WebBrowser1()->ExecJScript(QStringLiteral("codeLatLng()"));
    }
    {
        TTimeOut timeOut(this);
        WaitForAddress(timeOut);
        timeOut.Stop();
    }
    if (FUi->LongitudeBox->text() != longitudeAsked || FUi->LatitudeBox->text() != latitudeAsked) {
        // The marker moved while the page looked the address up: the address may be the old
        // place's. The new place gets its details from the next "詳細取得".
        ClearPlaceDetails();
        return;
    }

    // Without an address there is no area: the resolver would give the previous place's again.
    if (!TrimText(FUi->AddressBox->text()).isEmpty()) {
        AreaCode->setAddress(FUi->AddressBox->text());
        ShowResolvedArea();
    }

    if (havePosition()) {
        const long double longitude = CoordinateValue(FUi->LongitudeBox, QStringLiteral("経度"));
        const long double latitude = CoordinateValue(FUi->LatitudeBox, QStringLiteral("緯度"));
        FUi->AmplificationBox->setText(GetARV(2, float(latitude), float(longitude)));
    }
}

void TPelmorForm::CloseIfRequested()
{
    if (FCloseRequested && FWaitDepth == 0) {
        FCloseRequested = false;
        QTimer::singleShot(0, this, &QWidget::close);
    }
}

void TPelmorForm::LinkLabel1LinkClick(const QString& link)
{
    Q_UNUSED(link); // the link's own target is not used: the build setting is
    QDesktopServices::openUrl(QUrl(QStringLiteral(JSHIS_HOME_PAGE)));
}
