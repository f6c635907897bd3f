#include "app/PelmorUnit.h"

#include "ui_PelmorForm.h"

#include "app/ErrorBox.h"
#include "common/ErrorLog.h"
#include "location/AreaCodeClass.h"
#include "map/MapPage.h"
#include "map/WebBrowser.h"
#include "settings/PresetStore.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QTimer>

TPelmorForm* PelmorForm = nullptr;

namespace {
constexpr int snapDistance = 30;

struct TColumnRec
{
    int Width;
    Qt::Alignment Alignment;
};
constexpr TColumnRec listColumns[] = {
    {50, Qt::AlignLeft},
    {72, Qt::AlignRight},
    {72, Qt::AlignRight},
    {50, Qt::AlignRight},
    {50, Qt::AlignRight},
};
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

TPelmorForm::TPelmorForm(const QStringList& arguments, QWidget* parent)
    : QWidget(parent)
    , FUi(std::make_unique<Ui::PelmorForm>())
{
    PelmorForm = this;
    // The script bridge's Application.MainForm.
    SetApplicationMainForm(this);
    FUi->setupUi(this);
    setFixedSize(705, 451);
    setBackgroundRole(QPalette::Button);

    // The context menu of the preset list, with its items in their designed order.
    FPopupMenu1 = new QMenu(this);
    FPopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    FUi->N2->setSeparator(true);
    FUi->N1->setSeparator(true);
    FPopupMenu1->addActions(
        {FUi->menuAdd, FUi->MenuOverwrite, FUi->N2, FUi->MenuDelete, FUi->MenuEdit, FUi->N1, FUi->MenuDetails});
    QHeaderView* header = FUi->ListView1->header();
    header->setSectionResizeMode(QHeaderView::Interactive);
    for (int i = 0; i < int(std::size(listColumns)); ++i) {
        header->resizeSection(i, listColumns[i].Width);
        FUi->ListView1->headerItem()->setTextAlignment(i, listColumns[i].Alignment | Qt::AlignVCenter);
    }
    connect(FUi->ListView1, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        FPopupMenu1->popup(FUi->ListView1->viewport()->mapToGlobal(pos));
    });

    FitCaptionsToFont();

    connect(FUi->Button1, &QPushButton::clicked, this, [this] { Guarded([this] { Button1Click(); }); });
    ConnectWorkflowHandlers();
    ConnectSettingHandlers();
    ConnectPresetHandlers();

    Guarded([this, &arguments] { FormCreate(arguments); });

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
}

void TPelmorForm::FitCaptionsToFont()
{
    // The designed sizes of the captions are those of the designer's font; the labels size
    // themselves to their text, as the designer's labels did, so that no caption is cut off in
    // the font this system has. A box's caption keeps its place 3 pixels left of the box.
    const auto grow = [](QWidget* control) {
        const int width = std::min(std::max(control->width(), control->sizeHint().width()),
                                   control->parentWidget()->width() - 2);
        return width;
    };
    for (QLabel* label : findChildren<QLabel*>()) {
        auto* box = qobject_cast<QLineEdit*>(label->buddy());
        if (box == nullptr) {
            continue;
        }
        const int width = std::min(grow(label), box->x() - 3 - 2);
        label->setGeometry(box->x() - 3 - width, label->y(), width, label->height());
    }
    for (QWidget* control : std::initializer_list<QWidget*>{FUi->Label1, FUi->ExpressCheckBox,
                                                            FUi->ProfessionalCheckBox}) {
        const int room = control->parentWidget()->width() - control->x() - 2;
        control->resize(std::min(grow(control), room), control->height());
    }
}

TPelmorForm::~TPelmorForm()
{
    Guarded([this] { FormDestroy(); });
    if (PelmorForm == this) {
        PelmorForm = nullptr;
    }
}

TWebBrowser* TPelmorForm::WebBrowser1() const
{
    return FUi->WebBrowser1;
}

void TPelmorForm::FormCreate(const QStringList& arguments)
{
    SetExeDir(QFileInfo(QCoreApplication::applicationFilePath()).absolutePath());
    // The browser feature-control values of the Internet Explorer control have no counterpart in
    // the Chromium-based browser used here, so nothing is entered anywhere.
    if (IsFramelessMode(arguments)) {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        FUi->Button1->setVisible(false);
    } else {
        setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint
                       | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                       | Qt::WindowCloseButtonHint);
        FUi->Button1->setVisible(true);
    }
    TheFirst = true;
    AreaCode = std::make_unique<TAreaCode>();
    WebBrowser1()->SetExternalFactory([] { return TApplicationWrapper::ForApplication(); });
    // A page written again (a reload, a lost renderer) opens at the form's place, so its first
    // report changes no field and the marker stands where the fields say.
    WebBrowser1()->SetRestoredPageSource([this] { return MapPageForForm(); });
    // Deferred: the signal comes from inside the browser's answer to the write, where a script
    // call of our own could not get its answer.
    connect(
        WebBrowser1(), &TWebBrowser::PageRecovered, this, [this] { ShowClientPlacesOnMap(); }, Qt::QueuedConnection);
    WebBrowser1()->WebPage()->SetDialogTitle(ApplicationTitle());
    WebBrowser1()->NavigateBlank();
}

void TPelmorForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous()) {
        Guarded([this] { FormShow(); });
    }
}

void TPelmorForm::FormShow()
{
    ReadClientPlacesNow();
    if (TheFirst) {
        TheFirst = false;
        // The map opens where the client is set, with the fields holding the client's values.
        OpenAtClientPlace();
        try {
            WriteMapPage();
        } catch (const EPelmorError& e) {
            WriteErrorLog(QStringLiteral("TPelmorForm.FormShow.WebBrowser1"), e.Message());
        }
        Guarded([this] { LoadCurrentPlaces(); });
        setWindowTitle(QStringLiteral("SignalNowの設定"));
    }
    ShowClientPlacesOnMap();
    FUi->ExpressCheckBox->setChecked(QFileInfo::exists(GetSettingFilePath(apExpress)));
    FUi->ProfessionalCheckBox->setChecked(QFileInfo::exists(GetSettingFilePath(apProfessional)));
}

void TPelmorForm::WriteMapPage()
{
    WebBrowser1()->WritePage(MapPageForForm());
}

QString TPelmorForm::MapPageForForm() const
{
    const std::optional<TMapPlaceRec> place = FormPlace();
    return place ? MapPageTextAt(*place) : MapPageText();
}

void TPelmorForm::FormDestroy()
{
    if (FDestroyed) {
        return;
    }
    FDestroyed = true;
    AreaCode.reset();
    SaveCurrentPlaces();
}

void TPelmorForm::Button1Click()
{
    close();
}

void TPelmorForm::closeEvent(QCloseEvent* event)
{
    if (FWaitDepth > 0) {
        // Closing inside the wait of "詳細取得" would pull the form from under the handler.
        FCloseRequested = true;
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
