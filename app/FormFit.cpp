// Fitting the designed layout to this system: captions to the font, the window to the screen.

#include "app/FormFit.h"

#include "ui_PelmorForm.h"

#include "map/WebBrowser.h"

#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace {
// Between a caption and its box, as designed; and between a control and its neighbour or edge.
constexpr int captionGap = 3;
constexpr int edgeGap = 2;
// The map stays usable however narrow the screen.
constexpr int minimumMapWidth = 160;
// The browser's place in the map panel, as designed.
constexpr int browserInset = 3;
// The window manager's borders and title bar, before the window has them; corrected once shown.
constexpr int frameAllowanceWidth = 8;
constexpr int frameAllowanceHeight = 32;

bool sharesRows(const QRect& a, const QRect& b)
{
    return a.top() <= b.bottom() && a.bottom() >= b.top();
}

// The free span of a control's rows between its neighbours on the left and on the right.
struct TSpanRec
{
    int Left;
    int Right; // first pixel that is not free
};

TSpanRec freeSpan(const QWidget* control, const QList<const QWidget*>& ignored)
{
    const QRect g = control->geometry();
    TSpanRec span{edgeGap, control->parentWidget()->width() - edgeGap};
    for (const QObject* child : control->parentWidget()->children()) {
        const auto* other = qobject_cast<const QWidget*>(child);
        if (other == nullptr || other == control || other->isWindow() || ignored.contains(other)
            || !sharesRows(other->geometry(), g)) {
            continue;
        }
        if (other->x() > g.left()) {
            span.Right = std::min(span.Right, other->x() - captionGap);
        } else if (other->geometry().right() < g.left()) {
            span.Left = std::max(span.Left, other->geometry().right() + 1 + captionGap);
        }
    }
    return span;
}

QList<const QWidget*> captionsOf(const QWidget* parent)
{
    QList<const QWidget*> labels;
    for (const QLabel* label : parent->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        if (label->buddy() != nullptr) {
            labels << label;
        }
    }
    return labels;
}

// A caption that reads from its left edge grows to the right up to its neighbour; where that is
// not enough it moves left, up to the neighbour on that side.
void growCaption(QWidget* control)
{
    const int needed = std::max(control->width(), control->sizeHint().width());
    const TSpanRec span = freeSpan(control, {});
    int left = control->x();
    if (left + needed > span.Right) {
        left = std::max(span.Left, span.Right - needed);
    }
    control->setGeometry(left, control->y(), std::min(needed, span.Right - left), control->height());
}

// A box's caption stands 3 pixels left of the box, as wide as its text; where the text needs
// more room than is left of the box, the box gives it up from its left side.
void fitBoxCaption(QLabel* label, QLineEdit* box)
{
    const int needed = std::max(label->width(), label->sizeHint().width());
    QList<const QWidget*> ignored = captionsOf(label->parentWidget());
    ignored << box;
    const TSpanRec span = freeSpan(label, ignored);
    const int left = box->x() - captionGap - needed;
    if (left < span.Left) {
        const int shift = span.Left - left;
        box->setGeometry(box->x() + shift, box->y(), box->width() - shift, box->height());
    }
    label->setGeometry(box->x() - captionGap - needed, label->y(), needed, label->height());
}
} // namespace

void TFormFit::FitCaptionsToFont()
{
    // The designed sizes of the captions are those of the designer's font; no caption may be cut
    // off in the font this system has.
    for (QLabel* label : FForm.findChildren<QLabel*>()) {
        if (auto* box = qobject_cast<QLineEdit*>(label->buddy())) {
            fitBoxCaption(label, box);
        }
    }
    for (QWidget* control :
         std::initializer_list<QWidget*>{FUi.Label1, FUi.CheckBox1, FUi.ExpressCheckBox, FUi.ProfessionalCheckBox}) {
        growCaption(control);
    }
}

TScreenFitRec FitDesignToScreen(QSize designed, int mapWidth, double fontGrowth, QSize room, int minimumMapWidth)
{
    // However small the room, the form stays a form.
    constexpr double smallestZoom = 0.25;
    double zoom = std::max(1.0, fontGrowth);
    // The map cannot give up height: the whole form is scaled to the room's height.
    zoom = std::min(zoom, double(room.height()) / designed.height());
    // Too wide: the map gives up width first, keeping the controls' size; what the map cannot
    // give makes the whole form smaller.
    const int controlsWidth = designed.width() - mapWidth;
    if (designed.width() * zoom > room.width()) {
        const double wholeFits = double(room.width()) / designed.width();
        // (a pixel less: the edges are rounded)
        const double mapAtMinimumFits = double(room.width() - minimumMapWidth - 1) / controlsWidth;
        zoom = std::min(zoom, std::max(wholeFits, mapAtMinimumFits));
    }
    zoom = std::max(zoom, smallestZoom);
    const int width = ScaledRect(QRect(QPoint(0, 0), designed), zoom).width();
    const int mapAtZoom = ScaledRect(QRect(0, 0, mapWidth, 1), zoom).width();
    const int shrink = std::clamp(width - room.width(), 0, std::max(0, mapAtZoom - minimumMapWidth));
    return TScreenFitRec{zoom, shrink};
}

QRect ScaledRect(const QRect& rect, double zoom)
{
    const auto scaled = [zoom](int edge) {
        return int(std::lround(edge * zoom));
    };
    return QRect(QPoint(scaled(rect.left()), scaled(rect.top())),
                 QPoint(scaled(rect.left() + rect.width()) - 1, scaled(rect.top() + rect.height()) - 1));
}

double DesktopFontGrowth(const QFont& application, const QFont& designed)
{
    const QFont qtFallback(QStringLiteral("Sans Serif"), 9);
    if (application.family() == qtFallback.family() && application.pointSizeF() == qtFallback.pointSizeF()) {
        return 1.0;
    }
    // A font given in pixels counts at the 96 pixels per inch the form is designed at.
    constexpr double designedPixelsPerPoint = 96.0 / 72.0;
    const auto points = [](const QFont& font) {
        return font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() / designedPixelsPerPoint;
    };
    if (points(application) <= 0 || points(designed) <= 0) {
        return 1.0;
    }
    return std::max(1.0, points(application) / points(designed));
}

TFormFit::TFormFit(QWidget& form, Ui::PelmorForm& ui, QWidget& mapNote)
    : FForm(form)
    , FUi(ui)
    , FMapNote(mapNote)
{
    RecordDesign();
}

TFormFit::~TFormFit() = default;

void TFormFit::Shown()
{
    // The frame's real size is known once the window is shown.
    QTimer::singleShot(0, &FForm, [this] {
        KeepOnScreen();
    });
    // Moved to another screen: fitted to that one.
    if (!FWatchingScreen && FForm.windowHandle() != nullptr) {
        FWatchingScreen = true;
        QObject::connect(FForm.windowHandle(), &QWindow::screenChanged, &FForm, [this] {
            FitToScreen();
            KeepOnScreen();
        });
    }
}

void TFormFit::PlaceBrowser(TWebBrowser& browser)
{
    FBrowser = &browser;
    // The map panel less its sunken frame (the panel may have given up width on a narrow screen).
    browser.setGeometry(BrowserGeometry());
    // The page grows and shrinks with the form.
    if (FZoom != 1.0) {
        browser.setZoomFactor(FZoom);
    }
}

QRect TFormFit::BrowserGeometry() const
{
    return FUi.Base->rect().adjusted(browserInset, browserInset, -browserInset, -browserInset);
}

void TFormFit::RecordDesign()
{
    FDesignedSize = FForm.size();
    FDesignedFont = FForm.font();
    FFrameExtra = QSize(frameAllowanceWidth, frameAllowanceHeight);
    // The design's components: those on the form and those in its group boxes. The map panel's
    // own children (the browser, the loading note) follow the panel.
    for (QWidget* child : FForm.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isWindow()) {
            continue;
        }
        FDesigned.append(TDesignedRec{child, child->geometry()});
        if (qobject_cast<QGroupBox*>(child) != nullptr) {
            for (QWidget* inner : child->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                FDesigned.append(TDesignedRec{inner, inner->geometry()});
            }
        }
    }
    const QHeaderView* header = FUi.ListView1->header();
    for (int i = 0; i < header->count(); ++i) {
        FDesignedColumns.append(header->sectionSize(i));
    }
}

void TFormFit::ApplyZoom(double zoom)
{
    FZoom = zoom;
    QFont scaledFont = FDesignedFont;
    scaledFont.setPointSizeF(FDesignedFont.pointSizeF() * zoom);
    FForm.setFont(scaledFont);
    for (const TDesignedRec& designed : std::as_const(FDesigned)) {
        if (designed.Widget != nullptr) {
            designed.Widget->setGeometry(ScaledRect(designed.Geometry, zoom));
        }
    }
    QHeaderView* header = FUi.ListView1->header();
    for (int i = 0; i < FDesignedColumns.size(); ++i) {
        header->resizeSection(i, int(std::lround(FDesignedColumns[i] * zoom)));
    }
    FitCaptionsToFont();
}

void TFormFit::ShrinkMap(int shrink)
{
    // The controls on the map's right keep their layout; they move left by what the map gives up.
    const int mapRight = FUi.Base->geometry().right();
    for (QWidget* child : FForm.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!child->isWindow() && child->x() > mapRight) {
            child->move(child->x() - shrink, child->y());
        }
    }
    FUi.Base->resize(FUi.Base->width() - shrink, FUi.Base->height());
}

void TFormFit::FitToScreen()
{
    const QScreen* screen = FForm.screen();
    if (screen == nullptr || FDesigned.isEmpty()) {
        return;
    }
    // A large scale factor or a small screen leaves fewer logical pixels than the form needs; a
    // larger desktop font asks for a larger form.
    const QSize frame = FForm.windowFlags().testFlag(Qt::FramelessWindowHint) ? QSize(0, 0) : FFrameExtra;
    const QSize room = screen->availableGeometry().size() - frame;
    const auto map = std::find_if(FDesigned.cbegin(), FDesigned.cend(), [this](const TDesignedRec& designed) {
        return designed.Widget == FUi.Base;
    });
    const TScreenFitRec fit = FitDesignToScreen(FDesignedSize,
                                                map->Geometry.width(),
                                                DesktopFontGrowth(QApplication::font(), FDesignedFont),
                                                room,
                                                minimumMapWidth);
    if (fit.Zoom == FZoom && fit.MapShrink == FMapShrink) {
        return;
    }
    // The captions are fitted inside the whole zoomed form, before the map gives up its width.
    const QRect whole = ScaledRect(QRect(QPoint(0, 0), FDesignedSize), fit.Zoom);
    FForm.setFixedSize(whole.size());
    ApplyZoom(fit.Zoom);
    FMapShrink = fit.MapShrink;
    ShrinkMap(fit.MapShrink);
    FForm.setFixedSize(whole.width() - fit.MapShrink, whole.height());
    if (FBrowser != nullptr) {
        FBrowser->setGeometry(BrowserGeometry());
        FBrowser->setZoomFactor(FZoom);
    }
    FMapNote.adjustSize();
    FMapNote.move(FUi.Base->rect().center() - FMapNote.rect().center());
}

void TFormFit::CentreOnScreen()
{
    const QScreen* screen = FForm.screen();
    if (screen == nullptr) {
        return;
    }
    const QRect area = screen->availableGeometry();
    const QSize frame =
        FForm.size() + (FForm.windowFlags().testFlag(Qt::FramelessWindowHint) ? QSize(0, 0) : FFrameExtra);
    FForm.move(std::max(area.left(), area.left() + (area.width() - frame.width()) / 2),
               std::max(area.top(), area.top() + (area.height() - frame.height()) / 2));
}

void TFormFit::KeepOnScreen()
{
    const QScreen* screen = FForm.screen();
    if (screen == nullptr || !FForm.isVisible() || FForm.isMinimized()) {
        return;
    }
    // The frame the window manager gave: the form is fitted again when it takes more room, or
    // leaves more, than was allowed for.
    const QSize extra = FForm.frameGeometry().size() - FForm.size();
    if (extra != FFrameExtra && !FForm.windowFlags().testFlag(Qt::FramelessWindowHint)) {
        FFrameExtra = extra;
        FitToScreen();
    }
    // The whole window on the screen; where it cannot be, its title bar and left edge are.
    const QRect area = screen->availableGeometry();
    const QRect frame = FForm.frameGeometry();
    QPoint to = frame.topLeft();
    to.setX(std::max(area.left(), std::min(to.x(), area.right() + 1 - frame.width())));
    to.setY(std::max(area.top(), std::min(to.y(), area.bottom() + 1 - frame.height())));
    if (to != frame.topLeft()) {
        FForm.move(to);
    }
}
