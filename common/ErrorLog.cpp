#include "common/ErrorLog.h"

#include "common/Platform.h"
#include "common/TextFile.h"
#include "common/TextRules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>

namespace {
QString& exeDirValue()
{
    static QString value;
    return value;
}
} // namespace

const QString& ExeDir()
{
    return exeDirValue();
}

void SetExeDir(const QString& folder)
{
    exeDirValue() = QDir::toNativeSeparators(folder);
}

namespace {
// The log open for appending, begun anew (the old one kept as Error.log.1) when it has grown past
// its cap; null when it cannot be opened.
std::unique_ptr<QFile> openLog(const QString& path)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int handle = OpenAppendNoFollow(path);
        if (handle < 0) {
            return nullptr;
        }
        auto log = std::make_unique<QFile>();
        if (!log->open(handle, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle)) {
            return nullptr;
        }
        if (log->size() < errorLogMaxBytes || attempt > 0) {
            return log;
        }
        log.reset();
        const QString older = path + QStringLiteral(".1");
        QFile::remove(older);
        if (!QFile::rename(path, older)) {
            return nullptr;
        }
    }
    return nullptr;
}
} // namespace

void WriteErrorLog(const QString& context, const QString& message) noexcept
{
    try {
        IgnoreFileSizeSignal(); // a log past the file size limit must not end the program
        const std::unique_ptr<QFile> log = openLog(ExeDir() + QDir::separator() + QStringLiteral("Error.log"));
        // Append only: entries follow each other with no separator; an entry holds no line break.
        if (log) {
            log->write((OutsideText(context) + u':' + OutsideText(message, errorLogEntryLength)).toUtf8());
        }
    } catch (...) { // NOLINT(bugprone-empty-catch): the log must never fail its caller
    }
}
