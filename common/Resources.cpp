/*
 * Finds a resource by scanning the names of the files directly under the resource root; subfolders
 * are not searched.
 */
#include "common/Resources.h"

#include "common/PelmorError.h"

#include <QDir>
#include <QFile>

QByteArray ReadResource(const QString& name)
{
    const QDir root(QStringLiteral(":/"));
    const QStringList entries = root.entryList(QDir::Files);
    for (const QString& entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0) {
            QFile file(root.filePath(entry));
            // A match that fails to open is passed over.
            if (file.open(QIODevice::ReadOnly)) {
                return file.readAll();
            }
        }
    }
    throw EPelmorError(QStringLiteral("リソース %1 が見つかりません。").arg(name));
}
