#include "tests/support/FormFixture.h"

#include "ui_PelmorForm.h"

#include "app/PelmorUnit.h"
#include "common/PelmorError.h"

#include <QProcess>
#include <QTest>

#include "tests/TestSupport.h"
#include "tests/map/GsiServer.h"
#include "tests/map/MapTestSupport.h"
#include "tests/support/TestFiles.h"

QStringList FormTabStops()
{
    return {QStringLiteral("ExpressCheckBox"),
            QStringLiteral("ProfessionalCheckBox"),
            QStringLiteral("BtnSNGetDetails"),
            QStringLiteral("AddressBox"),
            QStringLiteral("AreaNameBox"),
            QStringLiteral("AreaCodeBox"),
            QStringLiteral("AmplificationBox"),
            QStringLiteral("BtnPosFromAddress"),
            QStringLiteral("LongitudeBox"),
            QStringLiteral("LatitudeBox"),
            QStringLiteral("LinkLabel1"),
            QStringLiteral("PrefBox"),
            QStringLiteral("CityBox"),
            QStringLiteral("ListView1"),
            QStringLiteral("BtnUpdateSetting"),
            QStringLiteral("Button1"),
            QStringLiteral("CheckBox1")};
}

TFormFixture::TFormFixture(TBoxes boxes)
{
    if (boxes == TBoxes::bxClosed) {
        FBoxes = std::make_unique<TBoxCloser>();
    }
}

// The form goes before the services it talks to and the folders it writes into.
TFormFixture::~TFormFixture()
{
    FForm.reset();
}

// Starts the service behind the page at most once; for no page or another kind of page nothing is
// started.
void TFormFixture::standIn(TMapPageKind page)
{
    if (page == TMapPageKind::mpGoogle && !FMapsService) {
        FMapsService = std::make_unique<TFakeMapsService>();
    }
    if (page == TMapPageKind::mpGsi) {
        Gsi();
    }
}

TGsiServer& TFormFixture::Gsi()
{
    if (!FGsi) {
        FGsi = std::make_unique<TGsiServer>();
    }
    return *FGsi;
}

TFormSettings TFormFixture::Settings(std::optional<TMapPageKind> page, const QString& jshisBase)
{
    if (page) {
        standIn(*page);
    }
    // An empty optional compares unequal to mpGsi, so without a page the base address stays an
    // empty QUrl.
    const bool gsi = page == TMapPageKind::mpGsi;
    return TestFormSettings(ProgramFolder(), jshisBase, page, gsi ? Gsi().Base() : QUrl());
}

TPelmorForm& TFormFixture::Make(const TFormSettings& settings, const QStringList& arguments)
{
    // The old form goes first. Without this the assignment below would build the new form while
    // the old one was still alive, and two forms would share the same services and folders.
    FForm.reset();
    // Kept for ClickMap(), which has to pick the script that fits the page.
    FPage = settings.MapPage;
    FForm = std::make_unique<TPelmorForm>(arguments, settings);
    return *FForm;
}

TPelmorForm& TFormFixture::Make(std::optional<TMapPageKind> page, const QStringList& arguments)
{
    return Make(Settings(page), arguments);
}

TPelmorForm& TFormFixture::MakeFilled(const TPlaceFieldsRec& place)
{
    Make();
    FillFields(place);
    // Unchecked after the form is built, so the test starts with neither box ticked, whatever the
    // form chose at start, and ticks the ones it needs.
    ui()->ExpressCheckBox->setChecked(false);
    ui()->ProfessionalCheckBox->setChecked(false);
    return *FForm;
}

TPelmorForm& TFormFixture::Open(std::optional<TMapPageKind> page, const QStringList& arguments)
{
    Make(page, arguments).show();
    return *FForm;
}

bool TFormFixture::WaitForMap(int timeout)
{
    // Three waits in order, each begun only if the one before succeeded: the window is exposed,
    // the form reports its map up, the page has its marker. The timeout bounds the second wait
    // alone; the first uses Qt's default and the last has its own 10000 ms. The typeof test keeps
    // the script from throwing while MyMarker is not yet defined, and the !! turns a null marker
    // into false.
    return QTest::qWaitForWindowExposed(FForm.get())
           && QTest::qWaitFor(
               [this] {
                   return FForm->IsMapUp();
               },
               timeout)
           && QTest::qWaitFor(
               [this] {
                   return EvalJs(Page(), QStringLiteral("typeof MyMarker === 'object' && !!MyMarker")).toBool();
               },
               10000);
}

void TFormFixture::Close()
{
    // References and pointers handed out earlier by Make(), ui(), Browser() or Page() must not be
    // used after this.
    FForm.reset();
}

Ui::PelmorForm* TFormFixture::ui() const
{
    return FForm->ui();
}

TWebBrowser* TFormFixture::Browser() const
{
    return FForm->WebBrowser1();
}

TWebPage* TFormFixture::Page() const
{
    return FForm->WebBrowser1()->WebPage();
}

QString TFormFixture::SettingPath(TAppType appType) const
{
    return GetSettingFilePath(appType);
}

void TFormFixture::PutSetting(TAppType appType, const QByteArray& bytes) const
{
    WriteBytes(SettingPath(appType), bytes);
}

QByteArray TFormFixture::ReadSetting(TAppType appType) const
{
    return ReadBytes(SettingPath(appType));
}

bool TFormFixture::OtherProcessWrites(TAppType appType, const QByteArray& bytes) const
{
    const QString source = FAppData.FilePath(QStringLiteral("client-writes"));
    WriteBytes(source, bytes);
    // The word after the script becomes $0, so the setting path is $1 and the source file $2.
    // Passing them as arguments, in quotes, keeps paths with spaces whole. The redirection empties
    // an existing file and writes into it rather than replacing it, and the call waits for the
    // shell, so the bytes are in place when it returns true.
    return QProcess::execute(QStringLiteral("sh"),
                             {QStringLiteral("-c"),
                              QStringLiteral("cat \"$2\" > \"$1\""),
                              QStringLiteral("sh"),
                              SettingPath(appType),
                              source})
           == 0;
}

QString TFormFixture::PresetPath() const
{
    return FProgramFolder.filePath(QStringLiteral("CurrentPlace.ini"));
}

void TFormFixture::PutPresets(const QByteArray& bytes) const
{
    WriteBytes(PresetPath(), bytes);
}

QByteArray TFormFixture::ReadPresets() const
{
    return ReadBytes(PresetPath());
}

void TFormFixture::FillFields(const TPlaceFieldsRec& place) const
{
    Ui::PelmorForm* form = ui();
    form->LongitudeBox->setText(place.Longitude);
    form->LatitudeBox->setText(place.Latitude);
    form->AddressBox->setText(place.Address);
    form->PrefBox->setText(place.Pref);
    form->CityBox->setText(place.City);
    form->AreaNameBox->setText(place.AreaName);
    form->AreaCodeBox->setText(place.AreaCode);
    form->AmplificationBox->setText(place.Amplification);
}

TPlaceFieldsRec TFormFixture::ShownFields() const
{
    Ui::PelmorForm* form = ui();
    // The name is not read from the form, so a place given to FillFields() comes back without it.
    return {.Name = QString(),
            .Longitude = form->LongitudeBox->text(),
            .Latitude = form->LatitudeBox->text(),
            .Address = form->AddressBox->text(),
            .Pref = form->PrefBox->text(),
            .City = form->CityBox->text(),
            .AreaName = form->AreaNameBox->text(),
            .AreaCode = form->AreaCodeBox->text(),
            .Amplification = form->AmplificationBox->text()};
}

QString TFormFixture::MapClickScript(TMapPageKind page, double lat, double lng)
{
    // Latitude fills %1 and longitude %2, so 35.7 and 139.7 give __fake.click(35.7, 139.7) on a
    // page other than mpGsi. By default arg() writes a double with six significant digits:
    // 139.76712 becomes 139.767.
    return page == TMapPageKind::mpGsi
               ? QStringLiteral("map.fire('click', {latlng: L.latLng(%1, %2)})").arg(lat).arg(lng)
               : QStringLiteral("__fake.click(%1, %2)").arg(lat).arg(lng);
}

bool TFormFixture::ClickMap(double lat, double lng) const
{
    try {
        // A form made without a page gets the mpGsi script. A script failure arrives as an
        // exception and is turned into a warning and false, so the test can check the result.
        Browser()->ExecJScript(MapClickScript(FPage.value_or(TMapPageKind::mpGsi), lat, lng));
    } catch (const EPelmorError& e) {
        qWarning("the map click failed: %s", qPrintable(e.Message()));
        return false;
    }
    return true;
}
