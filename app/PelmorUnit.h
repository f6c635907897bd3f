#pragma once

#include "common/CommonUnit.h"
#include "map/Automation.h"

#include <QStringList>
#include <QWidget>

#include <memory>

class QMenu;
class QTreeWidgetItem;
class TAreaCode;
class TPlaceIni;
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

// The address of a map address report, cleaned: the country name, blanks and the postal code
// in front of it dropped.
QString CleanMapAddress(const QString& body);

// The settings form: the map on the left, the location details, editions and presets on the right.
class TPelmorForm : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TPelmorForm)

public:
    // arguments: the command line without the program name.
    explicit TPelmorForm(const QStringList& arguments, QWidget* parent = nullptr);
    ~TPelmorForm() override;

    // A report of the map page (external.Caption).
    void CaptionChanged(const QString& S);

    TWebBrowser* WebBrowser1() const;
    Ui::PelmorForm* ui() const { return FUi.get(); }
    QMenu* PopupMenu1() const { return FPopupMenu1; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    // Start-up and end.
    void FormCreate(const QStringList& arguments);
    void FormShow();
    void FormDestroy();
    void WriteMapPage();
    void FitCaptionsToFont();
    void FitToScreen();
    void KeepOnScreen();
    void Button1Click();

    // Location details.
    void ConnectWorkflowHandlers();
    void CheckBox1Click();
    void AddressBoxChange();
    void BtnPosFromAddressClick();
    void BtnSNGetDetailsClick();
    void LinkLabel1LinkClick(const QString& link);
    void ShowResolvedArea();
    void WaitForAddress(TTimeOut& timeOut);
    void CloseIfRequested();

    // Settings files.
    void ConnectSettingHandlers();
    void BtnUpdateSettingClick();
    void UpdateSignalNowSetting(TAppType appType);

    // Presets.
    void ConnectPresetHandlers();
    void LoadCurrentPlaces();
    void SaveCurrentPlaces();
    void MapGotoHere(const QString& longitude, const QString& latitude);
    void menuAddClick();
    void MenuOverwriteClick();
    void MenuDeleteClick();
    void MenuEditClick();
    void ListView1Edited(QTreeWidgetItem* item, QString& S);
    void MenuDetailsClick();

    std::unique_ptr<Ui::PelmorForm> FUi;
    QMenu* FPopupMenu1 = nullptr;
    bool TheFirst = true;
    bool FDestroyed = false;
    int FWaitDepth = 0;
    bool FCloseRequested = false;
    std::unique_ptr<TAreaCode> AreaCode;
    std::unique_ptr<TPlaceIni> PlaceIni;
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
    Q_INVOKABLE explicit TApplicationWrapper(QObject* parent = nullptr);
    ~TApplicationWrapper() override;

    // A new wrapper connected to the application object (what GetExternal hands the page).
    static TApplicationWrapper* ForApplication();

    QObject* Application() const;
    // The form's caption; the last report written is not kept.
    QString Caption() const;
    // Hands the text to PelmorForm->CaptionChanged and changes nothing else.
    void SetCaption(const QString& text);
};
