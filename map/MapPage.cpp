#include "map/MapPage.h"

#include "common/Resources.h"
#include "common/TextFile.h"
#include "map/MapKey.h"

#include <QRegularExpression>
#include <QUrl>

QString MapPageText()
{
    const TTextFileRec page = DecodeTextFile(ReadResource(QStringLiteral("html")));
    QString text;
    for (const QString& line : page.Lines) {
        text += line;
        text += QStringLiteral("\r\n");
    }
    return InsertMapKey(text, MapServiceKey());
}

QString InsertMapKey(const QString& page, const QString& key)
{
    // The loader's query up to "key=" (written "&amp;key=" or "&key=" in the attribute), then the
    // value, which ends at the next "&" or quote.
    static const QRegularExpression loaderKey(
        QStringLiteral(R"((https://maps\.googleapis\.com/maps/api/js\?(?:[^"'<>]*?(?:&amp;|&))?key=)[^&"'<>]*)"));
    const QRegularExpressionMatch match = loaderKey.match(page);
    if (!match.hasMatch()) {
        return page;
    }
    const QString value = QString::fromLatin1(QUrl::toPercentEncoding(key));
    QString out = page;
    out.replace(match.capturedStart(0), match.capturedLength(0), match.captured(1) + value);
    return out;
}

QString MapServiceKey()
{
    return QStringLiteral(PELMOR_MAP_KEY_TEXT);
}
