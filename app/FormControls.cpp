#include "app/FormControls.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QStyleOptionFocusRect>

#include <algorithm>
#include <cmath>

namespace {
// The style's keyboard focus frame: styles draw it only after focus came by the keyboard.
void drawFocusFrame(QWidget* widget, QPaintDevice* device, const QRect& rect)
{
    QPainter painter(device);
    QStyleOptionFocusRect option;
    option.initFrom(widget);
    option.rect = rect;
    option.backgroundColor = widget->palette().color(widget->backgroundRole());
    widget->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, widget);
}

// A note is read as its text (a plain widget's interface has no name of its own).
class TNoteAccessible : public QAccessibleWidget
{
public:
    explicit TNoteAccessible(QWidget* note)
        : QAccessibleWidget(note, QAccessible::Notification)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            return static_cast<const QLabel*>(widget())->text();
        }
        return QAccessibleWidget::text(t);
    }
};

// The relative luminance of a colour (WCAG 2).
double luminance(const QColor& colour)
{
    const auto channel = [](double c) {
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = colour.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

QAccessibleInterface* formAccessible(const QString& className, QObject* object)
{
    if (!object->isWidgetType()) {
        return nullptr;
    }
    auto* widget = static_cast<QWidget*>(object);
    if (className == QLatin1String("TPelmorForm")) {
        return new QAccessibleWidget(widget, QAccessible::Window);
    }
    if (className == QLatin1String("TLinkLabel")) {
        return new QAccessibleWidget(widget, QAccessible::Link);
    }
    if (className == QLatin1String("TNoteLabel")) {
        return new TNoteAccessible(widget);
    }
    return nullptr;
}

bool isActivationKey(const QKeyEvent* event)
{
    if (event->modifiers() & ~Qt::KeypadModifier) {
        return false;
    }
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}
} // namespace

TLinkLabel::TLinkLabel(QWidget* parent)
    : QLabel(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

TLinkLabel::~TLinkLabel() = default;

QString TLinkLabel::Link() const
{
    static const QRegularExpression href(QStringLiteral(R"(href\s*=\s*["']([^"']*)["'])"),
                                         QRegularExpression::CaseInsensitiveOption);
    return href.match(text()).captured(1);
}

void TLinkLabel::paintEvent(QPaintEvent* event)
{
    QLabel::paintEvent(event);
    if (hasFocus()) {
        drawFocusFrame(this, this, contentsRect());
    }
}

void TLinkLabel::keyPressEvent(QKeyEvent* event)
{
    const bool space = event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier;
    if ((isActivationKey(event) || space) && !Link().isEmpty()) {
        Q_EMIT linkActivated(Link());
        event->accept();
        return;
    }
    QLabel::keyPressEvent(event);
}

void TLinkLabel::focusInEvent(QFocusEvent* event)
{
    QLabel::focusInEvent(event);
    update();
}

void TLinkLabel::focusOutEvent(QFocusEvent* event)
{
    QLabel::focusOutEvent(event);
    update();
}

bool TLinkLabel::focusNextPrevChild(bool next)
{
    // A label walks its links as stops of their own; this one is a single stop.
    return QWidget::focusNextPrevChild(next); // NOLINT(bugprone-parent-virtual-call)
}

TPresetListView::TPresetListView(QWidget* parent)
    : QTreeWidget(parent)
{
}

TPresetListView::~TPresetListView() = default;

void TPresetListView::paintEvent(QPaintEvent* event)
{
    QTreeWidget::paintEvent(event);
    // A row shows the focus itself; with none, the list shows it inside its border.
    if (hasFocus() && topLevelItemCount() == 0) {
        drawFocusFrame(this, viewport(), viewport()->rect().adjusted(1, 1, -1, -1));
    }
}

void TPresetListView::keyPressEvent(QKeyEvent* event)
{
    const bool shiftF10 = event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier;
    if (state() != EditingState && (isActivationKey(event) || shiftF10)) {
        // Where the menu key opens it: at the current row, else at the list's top left.
        const QModelIndex current = currentIndex();
        const QPoint at = current.isValid() ? visualRect(current).center() : QPoint(4, 4);
        Q_EMIT customContextMenuRequested(at);
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

void TPresetListView::focusInEvent(QFocusEvent* event)
{
    QTreeWidget::focusInEvent(event);
    viewport()->update();
}

void TPresetListView::focusOutEvent(QFocusEvent* event)
{
    QTreeWidget::focusOutEvent(event);
    viewport()->update();
}

TNoteLabel::TNoteLabel(QWidget* parent)
    : QLabel(parent)
{
    // A note is text: nothing in it is ever read as markup or a link.
    setTextFormat(Qt::PlainText);
}

TNoteLabel::~TNoteLabel() = default;

void TNoteLabel::ShowNote(const QString& text)
{
    // Qt tells screen readers a widget that comes to show ("showing"), not a text that changes
    // while it shows: hidden first, the note comes to show again.
    hide();
    setText(text);
    setVisible(!text.isEmpty());
}

void TNoteLabel::SetPreferredColour(const QColor& colour)
{
    FPreferredColour = colour;
    ApplyColour();
}

void TNoteLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        ApplyColour();
    }
}

void TNoteLabel::ApplyColour()
{
    QPalette own = palette();
    // What the note stands on: its parent's background.
    const QWidget* under = parentWidget() != nullptr ? parentWidget() : this;
    const QPalette inherited = under->palette();
    const QColor text = inherited.color(QPalette::WindowText);
    const QColor colour = FPreferredColour.isValid()
                              ? ReadableOn(FPreferredColour, inherited.color(under->backgroundRole()), text)
                              : text;
    if (own.color(QPalette::WindowText) != colour) {
        own.setColor(QPalette::WindowText, colour);
        setPalette(own); // sends PaletteChange again, which then finds nothing to change
    }
}

double ContrastRatio(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableOn(const QColor& preferred, const QColor& background, const QColor& fallback)
{
    constexpr double textContrast = 4.5;
    return ContrastRatio(preferred, background) >= textContrast ? preferred : fallback;
}

void InstallFormAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(formAccessible);
        return true;
    }();
    Q_UNUSED(installed);
}
