#include "app/PelmorUnit.h"

#include "ui_PelmorForm.h"

#include "app/ClientFilesView.h"
#include "app/ClientPlacesView.h"
#include "app/ErrorBox.h"
#include "app/FormAccess.h"
#include "app/FormControls.h"
#include "app/Guarded.h"
#include "app/PlaceBoxes.h"
#include "app/RunningClientView.h"
#include "app/UpdateNote.h"
#include "common/ErrorLog.h"
#include "location/AreaCodeClass.h"
#include "location/Place.h"
#include "map/MapPage.h"
#include "map/WebBrowser.h"
#include "settings/ClientPlaceWatcher.h"
#include "settings/PresetList.h"
#include "settings/PresetStore.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPaintEvent>
#include <QQuickWidget>
#include <QScreen>
#include <QTimer>
#include <QWindow>

TPelmorForm* PelmorForm = nullptr;

namespace {
constexpr int snapDistance = 30;

// The browser draws its page through Qt Quick, which needs a window composited by the graphics
// API: a window made without that is destroyed and made anew when the browser comes (window
// managers place the new one elsewhere and take its focus). A hidden widget of the browser's own
// kind, there before the window is made, has the form's one window made with that surface, while
// the browser engine itself starts only after the first paint.
QWidget* reserveBrowserSurface(QWidget* mapPanel)
{
    auto* surface = new QQuickWidget(mapPanel);
    surface->setObjectName(QStringLiteral("BrowserSurface"));
    surface->setFocusPolicy(Qt::NoFocus);
    surface->hide();
    return surface;
}
} // namespace

bool IsFramelessMode(const QStringList& arguments)
{
    return !arguments.isEmpty() && !arguments.first().isEmpty();
}

QPoint SnapToEdges(const QRect& frame, const QRect& area, int distance)
{
    QPoint to = frame.topLeft();
    if (std::abs(frame.left() - area.left()) <= distance) {
        to.setX(area.left());
    } else if (std::abs(frame.right() - area.right()) <= distance) {
        to.setX(area.right() - frame.width() + 1);
    }
    if (std::abs(frame.top() - area.top()) <= distance) {
        to.setY(area.top());
    } else if (std::abs(frame.bottom() - area.bottom()) <= distance) {
        to.setY(area.bottom() - frame.height() + 1);
    }
    return to;
}

TPelmorForm::TPelmorForm(const QStringList& arguments, TFormSettings settings, QWidget* parent)
    : QWidget(parent)
    , FSettings(std::move(settings))
    , FUi(std::make_unique<Ui::PelmorForm>())
{
    PelmorForm = this;
    // Presets left beside the program (by a build run before it kept its files in the data
    // folder, or by whoever set it up) come into this folder once, when the presets are read.
    SetExeDir(FSettings.FilesFolder);
    AreaCode = std::make_unique<TAreaCode>();
    // The script bridge's Application.MainForm, which scripts see under this class's own name, a TForm.
    DefineAutoClass(QLatin1String(staticMetaObject.className()), AutoClass(QStringLiteral("TForm")));
    SetApplicationMainForm(this);
    InstallFormAccessibility();
    FUi->setupUi(this);
    QWidget* browserSurface = reserveBrowserSurface(FUi->Base);
    setFixedSize(705, 451);
    setBackgroundRole(QPalette::Button);

    NameControlsForScreenReaders(*FUi);
    ShowMapFocus(*this, *FUi->Base);

    // A quiet note in the middle of the map panel until the map is up; nothing moves.
    FMapLoadingLabel = new TNoteLabel(FUi->Base);
    FMapLoadingLabel->setText(QStringLiteral("地図を読み込んでいます…"));
    FMapLoadingLabel->setObjectName(QStringLiteral("MapLoadingLabel"));
    FMapLoadingLabel->setAlignment(Qt::AlignCenter);
    FMapLoadingLabel->setAutoFillBackground(true);
    FMapLoadingLabel->setMargin(6);
    FMapLoadingLabel->adjustSize();

    ConnectGuarded(FUi->Button1, &QPushButton::clicked, this, [this] {
        close();
    });
    ConnectHandlers();
    FUpdateNote = std::make_unique<TUpdateNote>(*this);
    FRunningClient = std::make_unique<TRunningClientView>(
        *this,
        *FUi,
        *AreaCode,
        *FUpdateNote,
        [this](TAppType appType) {
            return FClientFiles->ToolTip(appType);
        },
        std::bind_front(&TPelmorForm::ShowClientPlacesNow, this));
    FClientFiles = std::make_unique<TClientFilesView>(
        *this,
        *FUi,
        FSettings.FilesFolder,
        *AreaCode,
        [this] {
            FRunningClient->ShowRunning({});
        },
        std::bind_front(&TPelmorForm::ShowClientPlacesNow, this));
    FClientPlaces = std::make_unique<TClientPlacesView>(*AreaCode, *FClientFiles);
    FPresets =
        std::make_unique<TPresetsView>(*this, *FUi, *FPlace, FWaits, std::bind_front(&TPelmorForm::MapGotoHere, this));
    ConnectKeys(*this, *FUi);
    // The note shown while the map loads and the browser's reserved surface are not of the
    // design: scripts see no such components (the sections keep their own out).
    KeepOutOfComponents({FMapLoadingLabel, browserSurface});

    Guarded([this, &arguments] {
        FormCreate(arguments);
    });

    FFit = std::make_unique<TFormFit>(*this, *FUi, *FMapLoadingLabel);
    FFit->FitToScreen();
    FFit->CentreOnScreen();
}

TPelmorForm::~TPelmorForm()
{
    Guarded([this] {
        FormDestroy();
    });
    // The widgets go after this body, with the form half destroyed: a signal they or the
    // application send meanwhile (the focus moving as they go) must reach no handler of the form.
    qApp->disconnect(this);
    for (QObject* child : findChildren<QObject*>()) {
        child->disconnect(this);
    }
    if (PelmorForm == this) {
        PelmorForm = nullptr;
        // The files this form found or was given are its own.
        FClientFiles->Release();
    }
}

bool TPelmorForm::MapGotoHere(const QString& longitude, const QString& latitude)
{
    if (const std::optional<QString> script = GotoPlaceScript(longitude, latitude)) {
        if (!WaitForMap()) {
            return false;
        }
        WebBrowser1()->ExecJScript(*script);
    }
    return true;
}

TWebBrowser* TPelmorForm::WebBrowser1()
{
    if (FWebBrowser1 == nullptr) {
        CreateWebBrowser1();
    }
    return FWebBrowser1;
}

void TPelmorForm::CreateWebBrowser1()
{
    // Creating the first browser starts the browser engine, which holds this thread for a while.
    FWebBrowser1 = new TWebBrowser(FUi->Base);
    FWebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    FFit->PlaceBrowser(*FWebBrowser1);
    FWebBrowser1->setAccessibleName(QStringLiteral("地図"));
    setTabOrder(FUi->Base, FWebBrowser1);
    FWebBrowser1->SetExternalFactory([] {
        return TApplicationWrapper::ForApplication();
    });
    // A page written again (a reload, a lost renderer) opens at the form's place, so its first
    // report changes no field and the marker stands where the fields say.
    FWebBrowser1->SetRestoredPageSource([this] {
        return MapPageForForm();
    });
    FWebBrowser1->WebPage()->SetDialogFitter(FitToCaption);
    FWebBrowser1->NavigateBlank();
    FWebBrowser1->setVisible(true);
    FMapLoadingLabel->raise();
}

void TPelmorForm::FormCreate(const QStringList& arguments)
{
    if (IsFramelessMode(arguments)) {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        FUi->Button1->setVisible(false);
    } else {
        setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                       | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
        FUi->Button1->setVisible(true);
    }
    TheFirst = true;
    // The browser, pointed at a blank page, comes right after the form's first paint.
}

void TPelmorForm::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    if (!FPainted) {
        FPainted = true;
        // Once this frame is on the screen.
        QTimer::singleShot(0, this, GuardedSlot(std::bind_front(&TPelmorForm::StartMap, this)));
    }
}

void TPelmorForm::HoldMapStart(bool hold)
{
    FMapStartHeld = hold;
    if (!hold && FPainted) {
        QTimer::singleShot(0, this, GuardedSlot(std::bind_front(&TPelmorForm::StartMap, this)));
    }
}

void TPelmorForm::StartMap()
{
    if (FMapStarted || FMapStartHeld || FDestroyed) {
        return;
    }
    FMapStarted = true;
    TWebBrowser* browser = WebBrowser1();
    connect(browser, &TWebBrowser::PageWriteFailed, this, [this](const QString& reason) {
        MapPageFailed(reason);
    });
    try {
        // Written as soon as the blank page has committed (a write made before would be wiped by
        // the commit), while this thread goes on with the form.
        browser->WritePageWhenReady(MapPageForForm());
    } catch (const EPelmorError& e) {
        MapPageFailed(e.Message());
    }
}

void TPelmorForm::MapPageFailed(const QString& message)
{
    WriteErrorLog(QStringLiteral("TPelmorForm.FormShow.WebBrowser1"), message);
    FMapState = TMapState::msFailed;
    FMapLoadingLabel->hide();
    Q_EMIT MapStateChanged();
}

void TPelmorForm::MapReported()
{
    if (FMapState == TMapState::msUp) {
        return;
    }
    FMapState = TMapState::msUp;
    FMapLoadingLabel->hide();
    Q_EMIT MapStateChanged();
}

void TPelmorForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous()) {
        FFit->Shown();
        Guarded([this] {
            FormShow();
        });
    }
}

void TPelmorForm::FormShow()
{
    // Which file of each edition everything reads and writes, found anew at every show.
    FClientFiles->Resolve();
    FClientPlaces->ReadNow();
    if (TheFirst) {
        TheFirst = false;
        // The map opens where the client is set, with the fields holding the client's values; a
        // place refused is told and the start goes on.
        Guarded([this] {
            FClientPlaces->OpenAt(*FPlace);
        });
        // The map page is written once the browser is up, after the first paint (StartMap).
        Guarded([this] {
            FPresets->Load(FSettings.FilesFolder, FSettings.ProgramFolder);
        });
        setWindowTitle(QStringLiteral("SignalNowの設定"));
    }
    ShowClientPlacesOnMap();
    FClientFiles->Show();
}

QString TPelmorForm::MapPageForForm() const
{
    const std::optional<TPlacePoint> point = FPlace->Point();
    const std::optional<TMapPlaceRec> place =
        point ? std::optional<TMapPlaceRec>(TMapPlaceRec{double(point->Latitude), double(point->Longitude)})
              : std::nullopt;
    // The client's places go into the page's text, so a page written again shows them too.
    const QString page = MapPageText(FSettings.MapPage, FSettings.MapServices);
    return InsertClientPlaces(place ? InsertStartPlace(page, *place) : page, FClientPlaces->MarkersJson());
}

void TPelmorForm::ShowClientPlacesNow()
{
    FClientPlaces->ReadNow();
    ShowClientPlacesOnMap();
}

void TPelmorForm::ShowClientPlacesOnMap()
{
    if (!IsMapUp()) {
        return; // the page is written with them (MapPageForForm)
    }
    try {
        WebBrowser1()->ExecJScript(FClientPlaces->MarkersScript());
    } catch (const EPelmorError& e) {
        // Only a picture of the client's files: the map goes on without it.
        WriteErrorLog(QStringLiteral("TPelmorForm.ShowClientPlaces"), e.Message());
    }
}

void TPelmorForm::FormDestroy()
{
    if (FDestroyed) {
        return;
    }
    FDestroyed = true;
    FRunningClient->Stop();
    FPresets->Close();
}

void TPelmorForm::closeEvent(QCloseEvent* event)
{
    if (FWaits.HoldClose()) {
        // Closing inside a handler's wait would pull the form from under the handler.
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void TPelmorForm::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    const QScreen* screen = this->screen();
    if (screen == nullptr || !isVisible()) {
        return;
    }
    const QRect frame = frameGeometry();
    const QPoint snapped = SnapToEdges(frame, screen->availableGeometry(), snapDistance);
    if (snapped != frame.topLeft()) {
        move(snapped);
    }
}
