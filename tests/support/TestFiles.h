#pragma once

#include <QByteArray>
#include <QString>

// The file's bytes; empty when it cannot be read.
QByteArray ReadBytes(const QString& path);

// Writes bytes as the whole file, making its folder when missing; a failure fails the running test.
void WriteBytes(const QString& path, const QByteArray& bytes);
