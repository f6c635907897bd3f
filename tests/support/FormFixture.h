#pragma once

// The form as a user has it, for the tests that drive the real form: a fresh application-data
// folder (the clients' Setting.xml files), a program folder of its own (its presets), the map
// page's services standing in locally, message boxes closed as they open, and helpers that work
// the form as a user does.

#include "app/FormSettings.h"
#include "common/CommonUnit.h"
#include "map/MapPage.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>
#include <optional>

#include "tests/support/PlaceFields.h"
#include "tests/support/TestAppData.h"

class TBoxCloser;
class TFakeMapsService;
class TGsiServer;
class TPelmorForm;
class TWebBrowser;
class TWebPage;
namespace Ui {
class PelmorForm;
}

// The controls the Tab key visits after the map, in order.
QStringList FormTabStops();

class TFormFixture
{
    Q_DISABLE_COPY_MOVE(TFormFixture)

public:
    enum class TBoxes
    {
        bxClosed,   // each message box is recorded and closed (Boxes())
        bxLeftOpen, // the test handles the boxes itself
    };

    explicit TFormFixture(TBoxes boxes = TBoxes::bxClosed);
    ~TFormFixture();

    // The form's settings in the fixture's folders: J-SHIS at jshisBase (the build's when
    // empty); on a map page of the given kind, its service standing in (the build's page when
    // none is given).
    TFormSettings Settings(std::optional<TMapPageKind> page = std::nullopt, const QString& jshisBase = {});
    // Makes the form (replacing one made before); shown only when the test shows it.
    TPelmorForm& Make(const TFormSettings& settings, const QStringList& arguments = {});
    TPelmorForm& Make(std::optional<TMapPageKind> page = std::nullopt, const QStringList& arguments = {});
    // Makes the form (not shown) with the detail fields filled and neither edition ticked.
    TPelmorForm& MakeFilled(const TPlaceFieldsRec& place);
    // Makes the form and shows it.
    TPelmorForm& Open(std::optional<TMapPageKind> page = std::nullopt, const QStringList& arguments = {});
    // Waits for the shown form's map: its first report and the page's marker; false when they did
    // not come.
    [[nodiscard]] bool WaitForMap(int timeout = 15000);
    // Closes the form (as its window closes: presets and files are left as it leaves them).
    void Close();

    TPelmorForm& Form() const { return *FForm; }
    Ui::PelmorForm* ui() const;
    TWebBrowser* Browser() const;
    TWebPage* Page() const;
    // The stand-in of the GSI services (made at the first ask, so that a test can set its
    // answers before the form is made).
    TGsiServer& Gsi();
    TBoxCloser& Boxes() const { return *FBoxes; }
    // From now on the test answers the boxes itself.
    void LeaveBoxesOpen() { FBoxes.reset(); }

    // The edition's Setting.xml in the application-data folder.
    QString SettingPath(TAppType appType) const;
    void PutSetting(TAppType appType, const QByteArray& bytes) const;
    QByteArray ReadSetting(TAppType appType) const;
    // Another process (the client, as it exits) writes the bytes over the edition's file in
    // place; false when it could not.
    [[nodiscard]] bool OtherProcessWrites(TAppType appType, const QByteArray& bytes) const;
    const TTestAppData& AppData() const { return FAppData; }
    QString ProgramFolder() const { return FProgramFolder.path(); }
    QString PresetPath() const;
    void PutPresets(const QByteArray& bytes) const;
    QByteArray ReadPresets() const;

    // What a user does: fills the eight detail fields (not the name); clicks the map at the
    // place (as the page's own click event; false, with the host's message, when the page
    // refused the script).
    void FillFields(const TPlaceFieldsRec& place) const;
    // The eight detail fields as they show (no name).
    TPlaceFieldsRec ShownFields() const;
    [[nodiscard]] bool ClickMap(double lat, double lng) const;
    // The script that clicks the map of that page at the place.
    static QString MapClickScript(TMapPageKind page, double lat, double lng);

private:
    void standIn(TMapPageKind page);

    TTestAppData FAppData;
    QTemporaryDir FProgramFolder;
    std::unique_ptr<TBoxCloser> FBoxes;
    std::unique_ptr<TFakeMapsService> FMapsService;
    std::unique_ptr<TGsiServer> FGsi;
    std::unique_ptr<TPelmorForm> FForm;
    std::optional<TMapPageKind> FPage;
};
