// Fitting the designed layout to this system: captions to the font, the window to the screen.

#include "app/PelmorUnit.h"

#include "ui_PelmorForm.h"

#include "map/WebBrowser.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>

#include <algorithm>

namespace {
// Between a caption and its box, as designed; and between a control and its neighbour or edge.
constexpr int captionGap = 3;
constexpr int edgeGap = 2;
// The map stays usable however narrow the screen.
constexpr int minimumMapWidth = 160;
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

void TPelmorForm::FitCaptionsToFont()
{
    // The designed sizes of the captions are those of the designer's font; no caption may be cut
    // off in the font this system has.
    for (QLabel* label : findChildren<QLabel*>()) {
        if (auto* box = qobject_cast<QLineEdit*>(label->buddy())) {
            fitBoxCaption(label, box);
        }
    }
    for (QWidget* control :
         std::initializer_list<QWidget*>{FUi->Label1, FUi->CheckBox1, FUi->ExpressCheckBox, FUi->ProfessionalCheckBox}) {
        growCaption(control);
    }
}

void TPelmorForm::FitToScreen()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    const QRect area = screen->availableGeometry();
    // A large scale factor leaves a screen fewer logical pixels than the form is wide: the map
    // gives up the difference, the controls on its right keep their layout.
    const int excess = width() + frameAllowanceWidth - area.width();
    const int shrink = std::clamp(excess, 0, FUi->Base->width() - minimumMapWidth);
    if (shrink > 0) {
        const int mapRight = FUi->Base->geometry().right();
        for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (!child->isWindow() && child->x() > mapRight) {
                child->move(child->x() - shrink, child->y());
            }
        }
        FUi->Base->resize(FUi->Base->width() - shrink, FUi->Base->height());
        if (HasWebBrowser()) {
            WebBrowser1()->resize(WebBrowser1()->width() - shrink, WebBrowser1()->height());
        }
        setFixedSize(width() - shrink, height());
    }
    const QSize frame(width() + frameAllowanceWidth, height() + frameAllowanceHeight);
    move(std::max(area.left(), area.left() + (area.width() - frame.width()) / 2),
         std::max(area.top(), area.top() + (area.height() - frame.height()) / 2));
}

void TPelmorForm::KeepOnScreen()
{
    const QScreen* screen = this->screen();
    if (screen == nullptr || !isVisible() || isMinimized()) {
        return;
    }
    // The whole window on the screen; where it cannot be, its title bar and left edge are.
    const QRect area = screen->availableGeometry();
    const QRect frame = frameGeometry();
    QPoint to = frame.topLeft();
    to.setX(std::max(area.left(), std::min(to.x(), area.right() + 1 - frame.width())));
    to.setY(std::max(area.top(), std::min(to.y(), area.bottom() + 1 - frame.height())));
    if (to != frame.topLeft()) {
        move(to);
    }
}
