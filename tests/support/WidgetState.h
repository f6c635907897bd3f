#pragma once

#include <QRect>
#include <QString>
#include <QVariant>
#include <QWidget>

// What a script could change of any named control, as one line: its name and tag, place and
// size, whether it is enabled and hidden, and its tooltip. Before and after lines of a form
// show what a page did to it.
inline QString WidgetStateLine(const QWidget& widget)
{
    const QRect g = widget.geometry();
    return QStringLiteral("%1 %2,%3 %4x%5 enabled=%6 hidden=%7 tip=%8 tag=%9")
        .arg(widget.objectName())
        .arg(g.x())
        .arg(g.y())
        .arg(g.width())
        .arg(g.height())
        .arg(widget.isEnabled())
        .arg(widget.isHidden())
        .arg(widget.toolTip(), widget.property("pelmorTag").toString());
}
