#pragma once

// A small file system of its own (64 KiB of memory) mounted on a folder for as long as the object
// lives, to fill up or make read-only. Mounting needs root, as CI runs; elsewhere Mounted() is
// false and the test skips, saying why.

#include <QFile>
#include <QProcess>
#include <QString>

class TSmallFileSystem
{
public:
    explicit TSmallFileSystem(const QString& folder)
        : FFolder(folder)
    {
        QProcess mount;
        mount.start(QStringLiteral("mount"),
                    {QStringLiteral("-t"),
                     QStringLiteral("tmpfs"),
                     QStringLiteral("-o"),
                     QStringLiteral("size=64k"),
                     QStringLiteral("tmpfs"),
                     folder});
        FMounted = mount.waitForFinished() && mount.exitStatus() == QProcess::NormalExit && mount.exitCode() == 0;
        if (!FMounted) {
            FSkipReason = QStringLiteral("a small file system cannot be mounted here (mounting needs root): ")
                          + QString::fromLocal8Bit(mount.readAllStandardError()).trimmed() + u' ' + mount.errorString();
        }
    }
    ~TSmallFileSystem()
    {
        if (FMounted) {
            QProcess::execute(QStringLiteral("umount"), {FFolder});
        }
    }
    TSmallFileSystem(const TSmallFileSystem&) = delete;
    TSmallFileSystem& operator=(const TSmallFileSystem&) = delete;

    bool Mounted() const { return FMounted; }
    const QString& SkipReason() const { return FSkipReason; }

    // Fills what is left with the file at path; true when the file system is full.
    static bool Fill(const QString& path)
    {
        QFile filler(path);
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
            return false;
        }
        const QByteArray block(1024, 'x');
        while (filler.write(block) == block.size()) {
        }
        return filler.write("x", 1) != 1;
    }

    bool MakeReadOnly() const
    {
        return QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("remount,ro"), FFolder})
               == 0;
    }

private:
    QString FFolder;
    bool FMounted = false;
    QString FSkipReason;
};
