#include "app/UpdateNote.h"

#include "app/FormControls.h"
#include "bridge/AutomationClasses.h"

#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QTimer>

namespace {
constexpr int noteShownMilliseconds = 4000;
constexpr int noteFadeMilliseconds = 1000;
} // namespace

TUpdateNote::TUpdateNote(QWidget& form)
{
    // The note sits in the free strip between the buttons and the edition box, right-aligned
    // under the buttons, so the designed layout stays as it is.
    FLabel = new TNoteLabel(&form);
    FLabel->setObjectName(QStringLiteral("UpdateNoteLabel"));
    FLabel->setGeometry(376, 51, 323, 15);
    FLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A dark green on a light window; where the desktop's palette leaves it hard to read (a dark
    // window), the palette's own text colour.
    FLabel->SetPreferredColour(QColor(0x1d, 0x6b, 0x1d));
    FLabel->setGraphicsEffect(new QGraphicsOpacityEffect(FLabel));
    FLabel->hide();
    // Shown for a while: scripts see no such component.
    KeepOutOfComponents({FLabel});
    FTimer = new QTimer(&form);
    FTimer->setSingleShot(true);
    QObject::connect(FTimer, &QTimer::timeout, &form, [label = FLabel] {
        auto* fade = new QPropertyAnimation(label->graphicsEffect(), "opacity", label);
        fade->setDuration(noteFadeMilliseconds);
        fade->setStartValue(1.0);
        fade->setEndValue(0.0);
        QObject::connect(fade, &QPropertyAnimation::finished, label, &QWidget::hide);
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

TUpdateNote::~TUpdateNote() = default;

void TUpdateNote::Show(const QString& text)
{
    for (auto* running : FLabel->findChildren<QPropertyAnimation*>()) {
        running->stop();
    }
    static_cast<QGraphicsOpacityEffect*>(FLabel->graphicsEffect())->setOpacity(1.0);
    FLabel->ShowNote(text);
    FTimer->start(noteShownMilliseconds);
}
