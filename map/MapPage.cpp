#include "map/MapPage.h"

#include "common/PelmorError.h"
#include "common/Resources.h"
#include "common/TextFile.h"
#include "map/MapKey.h"
#include "map/MapPageChoice.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {
std::optional<TMapPageKind>& chosenPage()
{
    static std::optional<TMapPageKind> kind;
    return kind;
}

TMapServicesRec& servicesInForce()
{
    static TMapServicesRec services = DefaultMapServices();
    return services;
}

QString ResourceText(const QString& name)
{
    const TTextFileRec page = DecodeTextFile(ReadResource(name));
    QString text;
    for (const QString& line : page.Lines) {
        text += line;
        text += QStringLiteral("\r\n");
    }
    return text;
}

// JSON as script text that stays inside its script element.
QString ScriptJson(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact))
        .replace(QStringLiteral("</"), QStringLiteral("<\\/"));
}

// The page with the text of its script element of that id replaced by text; raises EPelmorError
// with missing when the page has no such element.
QString ReplaceScriptElement(const QString& page, const QString& id, const QString& text, const QString& missing)
{
    const QRegularExpression element(
        QStringLiteral(R"((<script type="text/javascript" id="%1">).*?(</script>))").arg(QRegularExpression::escape(id)),
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = element.match(page);
    if (!match.hasMatch()) {
        throw EPelmorError(missing);
    }
    QString out = page;
    out.replace(match.capturedStart(0), match.capturedLength(0), match.captured(1) + text + match.captured(2));
    return out;
}

QJsonObject MuniNames(const QByteArray& muniTable)
{
    static const QRegularExpression line(QStringLiteral(R"(^([0-9]{5}),([^,]+)$)"));
    QJsonObject names;
    const QStringList lines = QString::fromUtf8(muniTable).split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString text = lines[i];
        if (text.endsWith(u'\r')) {
            text.chop(1);
        }
        if (text.isEmpty() && i == lines.size() - 1) {
            break;
        }
        const QRegularExpressionMatch match = line.match(text);
        if (!match.hasMatch()) {
            throw EPelmorError(QStringLiteral("市区町村名の表の %1 行目が読めません。").arg(i + 1));
        }
        names.insert(match.captured(1), match.captured(2));
    }
    return names;
}
} // namespace

TMapPageKind ChooseMapPage(const QString& setting, const QString& key)
{
    if (setting == QLatin1String("google")) {
        return TMapPageKind::mpGoogle;
    }
    if (setting == QLatin1String("gsi")) {
        return TMapPageKind::mpGsi;
    }
    if (setting == QLatin1String("auto")) {
        return key.isEmpty() ? TMapPageKind::mpGsi : TMapPageKind::mpGoogle;
    }
    throw EPelmorError(QStringLiteral("地図ページの指定「%1」は使えません (auto, google, gsi)。").arg(setting));
}

TMapPageKind MapPageKind()
{
    if (chosenPage()) {
        return *chosenPage();
    }
    return ChooseMapPage(QStringLiteral(PELMOR_MAP_PAGE_TEXT), MapServiceKey());
}

void SetMapPageKind(std::optional<TMapPageKind> kind)
{
    chosenPage() = kind;
}

QString MapPageText()
{
    return MapPageText(MapPageKind());
}

QString MapPageTextAt(const TMapPlaceRec& place)
{
    return InsertStartPlace(MapPageText(), place);
}

QString InsertStartPlace(const QString& page, const TMapPlaceRec& place)
{
    // The numbers are written shortest-exact, so the page's report of its starting point gives
    // back the very numbers it was given.
    const QJsonObject start{{QStringLiteral("lat"), place.Latitude}, {QStringLiteral("lng"), place.Longitude}};
    return ReplaceScriptElement(page,
                                QStringLiteral("pelmor-start"),
                                QStringLiteral("\r\n  var startPlace = %1;\r\n").arg(ScriptJson(start)),
                                QStringLiteral("地図ページに開始位置の設定欄がありません。"));
}

QString MapPageText(TMapPageKind kind)
{
    if (kind == TMapPageKind::mpGsi) {
        return InsertMapServices(
            ResourceText(QStringLiteral("gsihtml")), MapServices(), ReadResource(QStringLiteral("muniname")));
    }
    return InsertMapKey(ResourceText(QStringLiteral("html")), MapServiceKey());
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

TMapServicesRec DefaultMapServices()
{
    return {QStringLiteral("https://cyberjapandata.gsi.go.jp/xyz/std/{z}/{x}/{y}.png"),
            QStringLiteral("https://msearch.gsi.go.jp/address-search/AddressSearch?q="),
            QStringLiteral("https://mreversegeocoder.gsi.go.jp/reverse-geocoder/LonLatToAddress"),
            10000};
}

TMapServicesRec MapServices()
{
    return servicesInForce();
}

void SetMapServices(const TMapServicesRec& services)
{
    servicesInForce() = services;
}

void SetMapServiceBase(const QUrl& base)
{
    if (base.isEmpty()) {
        SetMapServices(DefaultMapServices());
        return;
    }
    const QString root = base.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
    TMapServicesRec services = MapServices();
    services.TileUrl = root + QStringLiteral("/xyz/std/{z}/{x}/{y}.png");
    services.SearchUrl = root + QStringLiteral("/address-search/AddressSearch?q=");
    services.ReverseUrl = root + QStringLiteral("/reverse-geocoder/LonLatToAddress");
    SetMapServices(services);
}

QString InsertMapServices(const QString& page, const TMapServicesRec& services, const QByteArray& muniTable)
{
    const QJsonObject addresses{{QStringLiteral("tiles"), services.TileUrl},
                                {QStringLiteral("search"), services.SearchUrl},
                                {QStringLiteral("reverse"), services.ReverseUrl},
                                {QStringLiteral("timeOut"), services.TimeOut}};
    const QString text = QStringLiteral("\r\n  var services = %1;\r\n  var muniNames = %2;\r\n")
                             .arg(ScriptJson(addresses), ScriptJson(MuniNames(muniTable)));
    return ReplaceScriptElement(
        page, QStringLiteral("pelmor-services"), text, QStringLiteral("地図ページにサービスの設定欄がありません。"));
}
