#pragma once

#include <QByteArray>
#include <QString>

// The bytes of a resource carried in the executable, found by its name without regard to
// letter case ("AreaName" finds ":/AREANAME"). Raises EPelmorError when there is none.
QByteArray ReadResource(const QString& name);
