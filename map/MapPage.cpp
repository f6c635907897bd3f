#include "map/MapPage.h"

#include "common/PelmorError.h"
#include "common/Resources.h"
#include "common/TextFile.h"
#include "common/TextRules.h"
#include "map/MapKey.h"
#include "map/MapPageChoice.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace {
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
    return ToScriptJson(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
}

// The page with the text of its script element of that id replaced by text; raises EPelmorError
// with missing when the page has no such element.
QString ReplaceScriptElement(const QString& page, const QString& id, const QString& text, const QString& missing)
{
    const QRegularExpression element(QStringLiteral(R"((<script type="text/javascript" id="%1"[^>]*>).*?(</script>))")
                                         .arg(QRegularExpression::escape(id)),
                                     QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = element.match(page);
    if (!match.hasMatch()) {
        throw EPelmorError(missing);
    }
    QString out = page;
    out.replace(match.capturedStart(0), match.capturedLength(0), match.captured(1) + text + match.captured(2));
    return out;
}

// "scheme://host[:port]" of an address, as a source of a content security policy.
QString OriginOf(const QString& address)
{
    const QUrl url(address);
    return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
        .toString(QUrl::FullyEncoded);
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
    return ChooseMapPage(QStringLiteral(PELMOR_MAP_PAGE_TEXT), MapServiceKey());
}

QString MapPageText()
{
    return MapPageText(MapPageKind());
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

QString InsertClientPlaces(const QString& page, const QString& placesJson)
{
    static const QRegularExpression element(
        QStringLiteral(R"(<script type="text/javascript" id="pelmor-start"[^>]*>.*?(</script>))"),
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = element.match(page);
    if (!match.hasMatch()) {
        throw EPelmorError(QStringLiteral("地図ページに開始位置の設定欄がありません。"));
    }
    // JSON text is script text; the client's values ("<!--<script>" in a title) must not change
    // where the element ends.
    QString out = page;
    out.insert(match.capturedStart(1), QStringLiteral("  window.clientPlaces = %1;\r\n").arg(ToScriptJson(placesJson)));
    return out;
}

QString MapPageText(TMapPageKind kind)
{
    return MapPageText(kind, DefaultMapServices());
}

QString MapPageText(TMapPageKind kind, const TMapServicesRec& services)
{
    const QString nonce = NewNonce();
    if (kind == TMapPageKind::mpGsi) {
        return InsertPagePolicy(InsertMapServices(ResourceText(QStringLiteral("gsihtml")),
                                                  services,
                                                  ReadResource(QStringLiteral("muniname"))),
                                MapPagePolicy(kind, nonce, services),
                                nonce);
    }
    return InsertPagePolicy(InsertMapKey(ResourceText(QStringLiteral("html")), MapServiceKey()),
                            MapPagePolicy(kind, nonce, services),
                            nonce);
}

QString MapPagePolicy(TMapPageKind kind, const QString& nonce, const TMapServicesRec& services)
{
    // Styles are no code: the map libraries set them inline. The host's own calls run in the
    // window without being evaluated from a string, so they need nothing here.
    QStringList directives{QStringLiteral("default-src 'none'"),
                           QStringLiteral("base-uri 'none'"),
                           QStringLiteral("form-action 'none'"),
                           QStringLiteral("object-src 'none'")};
    if (kind == TMapPageKind::mpGsi) {
        // Leaflet is inside the page: no script comes from anywhere.
        directives
            << QStringLiteral("script-src 'nonce-%1'").arg(nonce) << QStringLiteral("style-src 'unsafe-inline'")
            << QStringLiteral("img-src %1 data:").arg(OriginOf(services.TileUrl))
            << QStringLiteral("connect-src %1 %2").arg(OriginOf(services.SearchUrl), OriginOf(services.ReverseUrl));
        return directives.join(QStringLiteral("; "));
    }
    // The map service's hosts as the service lists them for a page that restricts its sources;
    // its script evaluates strings of its own ('unsafe-eval' is in the service's list too).
    const QString google = QStringLiteral("https://*.googleapis.com https://*.gstatic.com https://*.google.com");
    directives << QStringLiteral("script-src 'nonce-%1' 'unsafe-eval' %2").arg(nonce, google)
               << QStringLiteral("style-src 'unsafe-inline' https://fonts.googleapis.com")
               << QStringLiteral("img-src %1 https://*.googleusercontent.com data:").arg(google)
               << QStringLiteral("connect-src %1 data: blob:").arg(google)
               << QStringLiteral("font-src https://fonts.gstatic.com")
               << QStringLiteral("frame-src https://*.google.com") << QStringLiteral("worker-src blob:");
    return directives.join(QStringLiteral("; "));
}

QString InsertPagePolicy(const QString& page, const QString& policy, const QString& nonce)
{
    static const QRegularExpression head(QStringLiteral("<head\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch headMatch = head.match(page);
    if (!headMatch.hasMatch()) {
        throw EPelmorError(QStringLiteral("地図ページに head 要素がありません。"));
    }
    // Each script element, its text skipped: a value in the text cannot hold "<" (ToScriptJson).
    static const QRegularExpression script(QStringLiteral("<script\\b([^>]*)>.*?</script\\s*>"),
                                           QRegularExpression::CaseInsensitiveOption
                                               | QRegularExpression::DotMatchesEverythingOption);
    const QString nonceAttribute = QStringLiteral(" nonce=\"%1\"").arg(nonce);
    QString out;
    qsizetype done = 0;
    for (QRegularExpressionMatchIterator it = script.globalMatch(page); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const qsizetype attributesEnd = match.capturedEnd(1);
        out += QStringView(page).mid(done, attributesEnd - done);
        out += nonceAttribute;
        done = attributesEnd;
    }
    out += QStringView(page).mid(done);
    const QString meta = QStringLiteral("\r\n<meta http-equiv=\"Content-Security-Policy\" content=\"%1\" />")
                             .arg(policy.toHtmlEscaped());
    out.insert(headMatch.capturedEnd(0), meta);
    return out;
}

bool IsMapPageLink(const QUrl& url)
{
    // Host and path of each link, as the page or the map service writes it.
    struct TLinkRec
    {
        const char* Host;
        const char* Path; // a regular expression over the whole path
    };
    static const TLinkRec links[] = {
        {"maps.gsi.go.jp", "/development/ichiran\\.html"},              // GSI's tile attribution
        {"leafletjs.com", "/?"},                                        // Leaflet's attribution
        {"www.google.com", "/intl/[A-Za-z_-]+/help/terms_maps\\.html"}, // the map's terms of use
        {"maps.google.com", "/maps"},                                   // the map's logo
        {"www.google.com", "/maps/@[^/]*(/.*)?"},                       // report a map error
    };
    if (url.scheme() != QLatin1String("https") || !url.userInfo().isEmpty() || url.port() != -1) {
        return false;
    }
    for (const TLinkRec& link : links) {
        if (url.host() == QLatin1String(link.Host)
            && QRegularExpression(QRegularExpression::anchoredPattern(QLatin1String(link.Path)))
                   .match(url.path())
                   .hasMatch()) {
            return true;
        }
    }
    return false;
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
            std::chrono::milliseconds(10000)};
}

TMapServicesRec MapServicesAt(const QUrl& base)
{
    TMapServicesRec services = DefaultMapServices();
    if (base.isEmpty()) {
        return services;
    }
    const QString root = base.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
    services.TileUrl = root + QStringLiteral("/xyz/std/{z}/{x}/{y}.png");
    services.SearchUrl = root + QStringLiteral("/address-search/AddressSearch?q=");
    services.ReverseUrl = root + QStringLiteral("/reverse-geocoder/LonLatToAddress");
    return services;
}

QString InsertMapServices(const QString& page, const TMapServicesRec& services, const QByteArray& muniTable)
{
    const QJsonObject addresses{{QStringLiteral("tiles"), services.TileUrl},
                                {QStringLiteral("search"), services.SearchUrl},
                                {QStringLiteral("reverse"), services.ReverseUrl},
                                {QStringLiteral("timeOut"), qint64(services.TimeOut.count())}};
    const QString text = QStringLiteral("\r\n  var services = %1;\r\n  var muniNames = %2;\r\n")
                             .arg(ScriptJson(addresses), ScriptJson(MuniNames(muniTable)));
    return ReplaceScriptElement(
        page, QStringLiteral("pelmor-services"), text, QStringLiteral("地図ページにサービスの設定欄がありません。"));
}

QString NewNonce()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    QString nonce;
    for (const quint32 word : words) {
        nonce += QStringLiteral("%1").arg(word, 8, 16, QLatin1Char('0'));
    }
    return nonce;
}
