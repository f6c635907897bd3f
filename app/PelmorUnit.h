#pragma once

#include "app/FormFit.h"
#include "app/FormSettings.h"
#include "app/FormWaits.h"
#include "app/Guarded.h"
#include "app/PresetsView.h"
#include "bridge/Automation.h"
#include "common/CommonUnit.h"
#include "settings/ClientFiles.h"
#include "settings/ClientPlace.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QMenu;
struct TPlaceDetailsRec;
class TAreaCode;
class TClientFilesView;
class TClientPlacesView;
class TNoteLabel;
class TPlace;
class TPlaceBoxes;
class TRunningClientView;
class TUpdateNote;
class TWebBrowser;

namespace Ui {
class PelmorForm;
}

// The window mode chosen from the command line: arguments are counted from the first up to the
// first empty one; their text is never used. True: no border and no title bar, "閉じる" hidden.
bool IsFramelessMode(const QStringList& arguments);

// Where a window placed at frame comes to rest when its edges lie within distance of the edges
// of area (screen snapping); unchanged otherwise.
QPoint SnapToEdges(const QRect& frame, const QRect& area, int distance);

// The map page's script that puts the marker on the point of two coordinate texts (as typed or
// pasted: NormalizeDecimal); none when they are not a point of the earth.
std::optional<QString> GotoPlaceScript(const QString& longitude, const QString& latitude);

// The settings form: the map on the left, the location details, editions and presets on the right.
class TPelmorForm : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TPelmorForm)

public:
    // arguments: the command line without the program name.
    explicit TPelmorForm(const QStringList& arguments,
                         TFormSettings settings = TFormSettings::OfProgram(),
                         QWidget* parent = nullptr);
    ~TPelmorForm() override;

    // A report of the map page (external.Caption).
    void CaptionChanged(const QString& S);

    // The browser on the form; made here when it does not exist yet (it is otherwise made right
    // after the form's first paint, so that the browser engine's start does not hold the form back).
    TWebBrowser* WebBrowser1();
    // True once the browser exists (right after the first paint, or when asked for).
    bool HasWebBrowser() const { return FWebBrowser1 != nullptr; }
    // True once the map page has sent its first report: its functions can be called.
    bool IsMapUp() const { return FMapState == TMapState::msUp; }
    // While held, the browser engine is not started after the first paint; released, it starts
    // (once the form has painted). Lets a test look at the form before the map is there.
    void HoldMapStart(bool hold);
    Ui::PelmorForm* ui() const { return FUi.get(); }
    const TPlace& Place() const { return *FPlace; }
    QMenu* PopupMenu1() const { return FPresets->Menu(); }

Q_SIGNALS:
    // The map came up, or its page could not be written.
    void MapStateChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    // Start-up and end.
    void FormCreate(const QStringList& arguments);
    void FormShow();
    void FormDestroy();
    // The map after the first paint: the browser, its blank page, then the map page written.
    void StartMap();
    void CreateWebBrowser1();
    // The map page could not be written: logged, and the form goes on without a map.
    void MapPageFailed(const QString& message);
    // The page's first report: the map is up.
    void MapReported();
    // Waits (bounded, busy cursor) until the map is up; false, after saying so, when it is not.
    // True at once when the map is up or its page could not be written (the script then says why).
    bool WaitForMap();
    // The map page as it is written now: opening at the form's place when it holds one.
    QString MapPageForForm() const;

    // The location details and their handlers: the buttons, the linkage and the link; the boxes
    // as views of the place.
    void ConnectHandlers();
    void CheckBox1Click();
    void BtnPosFromAddressClick();
    void BtnSNGetDetailsClick();
    void LinkLabel1LinkClick(const QString& link);
    // Prefecture, municipality, area name and code of an address; says so when the address
    // names no whole municipality of the tables.
    TPlaceDetailsRec ResolveArea(const QString& address);
    // Waits for the page's address report; the page's alert when it found none.
    std::optional<QString> WaitForAddress();
    // "詳細取得" enabled while it can act (linked), its tooltip saying why not otherwise.
    void ShowDetailsAvailability();
    // Moves the map's marker to the fields' place, when they hold one and the map is up.
    void MoveMarkerToPlace();
    // "設定更新": the place written into each edition ticked.
    void BtnUpdateSettingClick();

    // Where the client is set now, read again and shown on the map.
    void ShowClientPlacesNow();
    void ShowClientPlacesOnMap();

    // Moves the map's marker there; false when the map is not up (the user was told).
    bool MapGotoHere(const QString& longitude, const QString& latitude);

    enum class TMapState
    {
        msLoading, // no browser yet, or its page's first report not yet in
        msUp,
        msFailed, // the page could not be written
    };

    const TFormSettings FSettings;

    std::unique_ptr<Ui::PelmorForm> FUi;
    // The waits of the handlers; a close asked for meanwhile waits for them.
    TFormWaits FWaits{*this};
    // The place the form shows; every path that changes it goes through it.
    TPlace* FPlace = nullptr;
    std::unique_ptr<TPlaceBoxes> FPlaceBoxes;
    TWebBrowser* FWebBrowser1 = nullptr;
    // "地図を読み込んでいます…" in the map panel until the map is up.
    TNoteLabel* FMapLoadingLabel = nullptr;
    // The design fitted to the screen and the font; made once the design is complete.
    std::unique_ptr<TFormFit> FFit;
    TMapState FMapState = TMapState::msLoading;
    bool FPainted = false;
    bool FMapStartHeld = false;
    bool FMapStarted = false;
    bool TheFirst = true;
    bool FDestroyed = false;
    // Counts the presses of "詳細取得": a run whose number is no longer the last was started over.
    int FDetailsRun = 0;
    // The tooltip of "詳細取得" while it acts, kept while it is disabled.
    QString FDetailsToolTip;
    std::unique_ptr<TAreaCode> AreaCode;
    // The form's sections, each with its state and handlers; made in this order, which is that of
    // their components, and gone before what they use.
    std::unique_ptr<TUpdateNote> FUpdateNote;
    std::unique_ptr<TRunningClientView> FRunningClient;
    std::unique_ptr<TClientFilesView> FClientFiles;
    std::unique_ptr<TClientPlacesView> FClientPlaces;
    std::unique_ptr<TPresetsView> FPresets;
};

// The one settings form; the bridge reaches CaptionChanged through it.
extern TPelmorForm* PelmorForm;

// The object behind the map page's window.external: it wraps the application object, and an
// assignment to its Caption is a report of the page, which goes to the form's CaptionChanged.
class TApplicationWrapper : public TObjectWrapper
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TApplicationWrapper)
    Q_PROPERTY(QObject* Application READ Application)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)

public:
    using TObjectWrapper::TObjectWrapper;

    // A new wrapper connected to the application object (what GetExternal hands the page).
    static TApplicationWrapper* ForApplication();

    QObject* Application() const;
    // The form's caption; the last report written is not kept.
    QString Caption() const;
    // Hands the text to PelmorForm->CaptionChanged and changes nothing else.
    void SetCaption(const QString& text);
};
