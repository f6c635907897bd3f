// The host's end of the page's messages, fed directly: the mark and the token, the pieces of a
// long message, texts that are no message of ours, and the members they name.

#include "bridge/Automation.h"
#include "bridge/AutomationRights.h"
#include "map/HostChannel.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

const QString token = QStringLiteral("0123456789abcdef");

// Builds prefix, token, ':', mark, ':', data. Mark "m" says that more pieces follow, and "e" ends
// the message.
QString message(const QString& mark, const QString& data, const QString& withToken = token)
{
    return QString::fromUtf16(HostMessagePrefix) + withToken + u':' + mark + u':' + data;
}

QJsonObject answerOf(const std::optional<QString>& answer)
{
    // No answer, a refusal and "{}" all turn into an empty object here, so a test that must tell
    // them apart has to look at the optional itself.
    return answer ? QJsonDocument::fromJson(answer->toUtf8()).object() : QJsonObject();
}

} // namespace

// An external object like the program's: its Caption takes the page's reports; it has another
// writable member and a method with an effect, which the page may not use.
class TChannelExternal : public TObjectWrapper
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(int Number READ Number WRITE SetNumber)

public:
    Q_INVOKABLE explicit TChannelExternal(QObject* parent = nullptr)
        : TObjectWrapper(parent)
    {
    }

    // Static, because the channel gets its wrapper from the factory and the test never holds a
    // pointer to it.
    static QStringList& Reports()
    {
        static QStringList reports;
        return reports;
    }
    static int& Changes()
    {
        static int changes = 0;
        return changes;
    }

    QString Caption() const { return QStringLiteral("caption"); }
    void SetCaption(const QString& text) { Reports().append(text); }
    int Number() const { return 7; }
    // Adds instead of storing, so that one total shows an effect of either this setter or Reset().
    void SetNumber(int value) { Changes() += value; }
    Q_INVOKABLE void Reset(int Value) { Changes() += Value; }
};

namespace {
// The factory handed to the channel. It wraps the application object, which is why the rows below
// expect "TApplication" as the class name.
QObject* makeExternal()
{
    auto* wrapper = new TChannelExternal;
    wrapper->Connect(QCoreApplication::instance());
    return wrapper;
}

// The value goes in as raw JSON: 3 gives {"v":3}, while a string must bring its own quotes. The id
// is fixed at 1, the first one a fresh channel hands out.
QString put(const QString& name, const QString& value)
{
    return QStringLiteral("{\"op\":\"put\",\"id\":1,\"name\":\"%1\",\"value\":{\"v\":%2}}").arg(name, value);
}
} // namespace

// Feeds prompts straight into a THostChannel, with no browser or page. Each test builds its own
// channel and most first ask for the external object, which gets id 1; the messages that follow
// name that id as a literal. The table-driven tests pair a message with the answer expected for
// it, compared as parsed JSON so that the order of keys does not matter.
class TestHostChannel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void receive_data();
    void receive();
    void longMessage_inPieces_joined();
    void tooLongMessage_saysSo_andChannelStaysSound();
    void pageRights_data();
    void pageRights();
    void documentNonce_onlyTheArmedDocumentIsHeard();

private:
    // The external object's id on a fresh channel.
    static int external(THostChannel& channel);
};

// Each call hands out a new id, so a test calls it once per channel. An answer without "h" gives
// 0, which fails the callers' comparison with 1.
int TestHostChannel::external(THostChannel& channel)
{
    return answerOf(channel.Receive(message(QStringLiteral("e"), QStringLiteral("{\"op\":\"external\"}")), true))
        .value(QStringLiteral("h"))
        .toInt();
}

void TestHostChannel::receive_data()
{
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<bool>("ownDocument");
    QTest::addColumn<QString>("answer"); // "none": not a host message; "refused"; else the answer's JSON
    const QString get = QStringLiteral("{\"op\":\"get\",\"id\":1,\"name\":\"ClassName\"}");
    // Without the prefix the text is not addressed to the host at all, which differs from a
    // refusal: the channel returns no value.
    QTest::newRow("the page's own prompt") << QStringLiteral("Your name?") << true << "none";
    QTest::newRow("a member read") << message(QStringLiteral("e"), get) << true
                                   << QStringLiteral("{\"v\":\"TApplication\"}");
    // As long as the right token and made of the same digits, so only a comparison of the content
    // can tell them apart.
    QTest::newRow("another token") << message(QStringLiteral("e"), get, QStringLiteral("fedcba9876543210")) << true
                                   << "refused";
    QTest::newRow("no token") << QString::fromUtf16(HostMessagePrefix) + QStringLiteral(":e:") + get << true
                              << "refused";
    // Token and JSON are both right here. The ownDocument flag alone must be enough to refuse.
    QTest::newRow("the right token from another document") << message(QStringLiteral("e"), get) << false << "refused";
    // The prompt ends where the ':' and the mark should follow.
    QTest::newRow("cut short after the token") << QString::fromUtf16(HostMessagePrefix) + token << true << "refused";
    QTest::newRow("no JSON") << message(QStringLiteral("e"), QStringLiteral("{op:")) << true
                             << QStringLiteral("{\"e\":\"ページからホストへのメッセージを読めません。\"}");
    // This parses, but an array has no members to read an operation from, so it gets the same
    // error as broken JSON.
    QTest::newRow("JSON that is no object")
        << message(QStringLiteral("e"), QStringLiteral("[1,2]")) << true
        << QStringLiteral("{\"e\":\"ページからホストへのメッセージを読めません。\"}");
    QTest::newRow("an unknown operation")
        << message(QStringLiteral("e"), QStringLiteral("{\"op\":\"eval\",\"id\":1}")) << true
        << QStringLiteral("{\"e\":\"ページからホストへのメッセージを読めません。\"}");
    // Id 99 was never handed out. The answer is worded as for a released object.
    QTest::newRow("an object the page does not hold")
        << message(QStringLiteral("e"), QStringLiteral("{\"op\":\"get\",\"id\":99,\"name\":\"ClassName\"}")) << true
        << QStringLiteral("{\"e\":\"ホスト オブジェクトは解放されています。\"}");
    // The property exists on QCoreApplication, yet the page is told it is undefined: Qt's own
    // properties do not show through the wrapper.
    QTest::newRow("a Qt property of the wrapped object")
        << message(QStringLiteral("e"), QStringLiteral("{\"op\":\"get\",\"id\":1,\"name\":\"applicationName\"}"))
        << true << QStringLiteral("{\"u\":true}");
    // Unlike the read above, a write to such a property is an error and not a quiet "undefined".
    QTest::newRow("writing a Qt property of the wrapped object")
        << message(
               QStringLiteral("e"),
               QStringLiteral("{\"op\":\"put\",\"id\":1,\"name\":\"quitOnLastWindowClosed\",\"value\":{\"v\":false}}"))
        << true << QStringLiteral("{\"e\":\"オブジェクトでサポートされていないプロパティまたはメソッドです。\"}");
    // Reading a method's name only tells the page that it is callable; the call is a message of
    // its own, as in the next row.
    QTest::newRow("a method is announced, not run")
        << message(QStringLiteral("e"), QStringLiteral("{\"op\":\"get\",\"id\":1,\"name\":\"InheritsFrom\"}")) << true
        << QStringLiteral("{\"m\":true}");
    // The lower-case "tobject" also checks that class names match in any letter case.
    QTest::newRow("a method call") << message(
        QStringLiteral("e"),
        QStringLiteral("{\"op\":\"call\",\"id\":1,\"name\":\"InheritsFrom\",\"args\":[{\"v\":\"tobject\"}]}"))
                                   << true << QStringLiteral("{\"v\":true}");
    QTest::newRow("releasing an unknown object is harmless")
        << message(QStringLiteral("e"), QStringLiteral("{\"op\":\"release\",\"id\":42}")) << true
        << QStringLiteral("{}");
}

void TestHostChannel::receive()
{
    QFETCH(QString, prompt);
    QFETCH(bool, ownDocument);
    QFETCH(QString, answer);
    THostChannel channel(token);
    channel.SetExternalFactory(makeExternal);
    // Also a precondition: the rows name id 1, so the external object must be handed out before
    // the prompt is fed in.
    QCOMPARE(external(channel), 1);
    if (answer == QLatin1String("refused")) {
        // Must be set before Receive(). It also makes the warning compulsory, as QTest fails a
        // test whose expected message never comes.
        QTest::ignoreMessage(QtWarningMsg, "host call refused");
    }
    const std::optional<QString> received = channel.Receive(prompt, ownDocument);
    if (answer == QLatin1String("none")) {
        QVERIFY(!received);
    } else if (answer == QLatin1String("refused")) {
        // A refusal is a value that holds a null string, so three results are told apart: no
        // value, a null string, and JSON text.
        QVERIFY(received && received->isNull());
    } else {
        QVERIFY(received);
        QCOMPARE(answerOf(received), QJsonDocument::fromJson(answer.toUtf8()).object());
    }
    // Whatever the outcome, errors and refusals included, the channel must not be left marked as
    // inside a call.
    QVERIFY(!channel.InHostCall());
}

void TestHostChannel::longMessage_inPieces_joined()
{
    THostChannel channel(token);
    channel.SetExternalFactory(makeExternal);
    QCOMPARE(external(channel), 1);
    const QString text = QStringLiteral("{\"op\":\"get\",\"id\":1,\"name\":\"ParentClass\"}");
    // Sends one character per piece and stops before the last one, the closing brace, which goes
    // out below with mark "e".
    for (qsizetype i = 0; i < text.size() - 1; ++i) {
        // A piece is acknowledged with an empty text; the real answer comes only with the end
        // mark.
        QCOMPARE(channel.Receive(message(QStringLiteral("m"), text.mid(i, 1)), true), std::optional<QString>(u""_qs));
    }
    QCOMPARE(answerOf(channel.Receive(message(QStringLiteral("e"), text.right(1)), true)),
             QJsonObject({{QStringLiteral("v"), QStringLiteral("TComponent")}}));
}

// Goes over the size limit in full pieces, then checks that the error comes with the end mark and
// that nothing of the long message spoils the next one.
void TestHostChannel::tooLongMessage_saysSo_andChannelStaysSound()
{
    THostChannel channel(token);
    channel.SetExternalFactory(makeExternal);
    QCOMPARE(external(channel), 1);
    const QString piece(HostMessageLimit, u'x');
    // The condition is tested before each piece is added, so the total always ends above the
    // limit: with a limit of 10 and pieces of 4, the loop sends at 0, 4 and 8, which makes 12.
    for (qsizetype sent = 0; sent <= THostChannel::MaxMessage; sent += piece.size()) {
        channel.Receive(message(QStringLiteral("m"), piece), true);
    }
    const QJsonObject answer = answerOf(channel.Receive(message(QStringLiteral("e"), piece), true));
    QVERIFY2(answer.value(QStringLiteral("e"))
                 .toString()
                 .startsWith(QStringLiteral("ページからホストへのメッセージが長すぎます")),
             qPrintable(answer.value(QStringLiteral("e")).toString()));
    // The next message is read on its own.
    QCOMPARE(
        answerOf(channel.Receive(
            message(QStringLiteral("e"), QStringLiteral("{\"op\":\"get\",\"id\":1,\"name\":\"ClassName\"}")), true)),
        QJsonObject({{QStringLiteral("v"), QStringLiteral("TApplication")}}));
}

// Each row gives the message data, the answer and the captions that must have reached the object.
// A denied row expects no captions.
void TestHostChannel::pageRights_data()
{
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("reports");
    const QString denied = QStringLiteral("{\"e\":\"アクセスが拒否されました。地図のページからは変更できません。\"}");
    // The lower-case name must still find Caption, and the text must arrive unchanged.
    QTest::newRow("the report, in any letter case")
        << put(QStringLiteral("caption"), QStringLiteral("\"p:139.6917,35.6894\"")) << QStringLiteral("{\"v\":null}")
        << QStringList{QStringLiteral("p:139.6917,35.6894")};
    // This row and the next sit on either side of the limit: MaxPageText characters pass whole,
    // and one more is refused, not shortened.
    QTest::newRow("a report as long as the page may send")
        << put(QStringLiteral("Caption"), QStringLiteral("\"%1\"").arg(QString(MaxPageText, u'x')))
        << QStringLiteral("{\"v\":null}") << QStringList{QString(MaxPageText, u'x')};
    QTest::newRow("a longer report is refused and not handed on")
        << put(QStringLiteral("Caption"), QStringLiteral("\"%1\"").arg(QString(MaxPageText + 1, u'x')))
        << QStringLiteral("{\"e\":\"ページからの文字列が長すぎます (上限 %1 文字)。\"}").arg(MaxPageText)
        << QStringList();
    // If this write went through, SetNumber() would raise the total to 3 and the check at the end
    // of pageRights() would fail.
    QTest::newRow("another writable member of the external object")
        << put(QStringLiteral("Number"), QStringLiteral("3")) << denied << QStringList();
    QTest::newRow("a method with an effect")
        << QStringLiteral("{\"op\":\"call\",\"id\":1,\"name\":\"Reset\",\"args\":[{\"v\":3}]}") << denied
        << QStringList();
    // Methods are not barred as such: this one changes nothing, so the same kind of call is
    // answered.
    QTest::newRow("a method that only looks something up")
        << QStringLiteral("{\"op\":\"call\",\"id\":1,\"name\":\"InheritsFrom\",\"args\":[{\"v\":\"TComponent\"}]}")
        << QStringLiteral("{\"v\":true}") << QStringList();
    // The member whose write is denied above can still be read.
    QTest::newRow("reads answer") << QStringLiteral("{\"op\":\"get\",\"id\":1,\"name\":\"Number\"}")
                                  << QStringLiteral("{\"v\":7}") << QStringList();
}

void TestHostChannel::pageRights()
{
    QFETCH(QString, data);
    QFETCH(QString, answer);
    QFETCH(QStringList, reports);
    // The statics outlive each row, so a caption from the row before would otherwise be counted in
    // this one.
    TChannelExternal::Reports().clear();
    TChannelExternal::Changes() = 0;
    THostChannel channel(token);
    channel.SetExternalFactory(makeExternal);
    QCOMPARE(external(channel), 1);
    QCOMPARE(answerOf(channel.Receive(message(QStringLiteral("e"), data), true)),
             QJsonDocument::fromJson(answer.toUtf8()).object());
    QCOMPARE(TChannelExternal::Reports(), reports);
    // Holds for every row. A denied call must be stopped before it runs, since an error sent after
    // the effect would still leave a total other than 0.
    QCOMPARE(TChannelExternal::Changes(), 0);
}

// With a nonce set, a message must carry the token directly followed by the nonce, here
// "0123456789abcdefaaaa". Setting a new nonce replaces the old one, while the channel and its
// object ids carry on.
void TestHostChannel::documentNonce_onlyTheArmedDocumentIsHeard()
{
    THostChannel channel(token);
    channel.SetExternalFactory(makeExternal);
    const QString read = QStringLiteral("{\"op\":\"external\"}");
    channel.SetDocumentNonce(QStringLiteral("aaaa"));
    // A document that was not armed (one a navigation put in the written page's place) carries the
    // token alone.
    QTest::ignoreMessage(QtWarningMsg, "host call refused");
    // The bare token, enough in the other tests, is refused once a nonce is set, even though the
    // message counts as coming from the own document.
    QVERIFY(channel.Receive(message(QStringLiteral("e"), read), true)->isNull());
    QCOMPARE(answerOf(channel.Receive(message(QStringLiteral("e"), read, token + QStringLiteral("aaaa")), true))
                 .value(QStringLiteral("h"))
                 .toInt(),
             1);
    // The next write arms the next document: the one before is no longer heard.
    channel.SetDocumentNonce(QStringLiteral("bbbb"));
    // The warning has to be announced again, because each ignoreMessage() covers a single message.
    QTest::ignoreMessage(QtWarningMsg, "host call refused");
    QVERIFY(channel.Receive(message(QStringLiteral("e"), read, token + QStringLiteral("aaaa")), true)->isNull());
    // The id is 2 because the channel goes on counting across nonces, and the refused requests
    // used up none.
    QCOMPARE(answerOf(channel.Receive(message(QStringLiteral("e"), read, token + QStringLiteral("bbbb")), true))
                 .value(QStringLiteral("h"))
                 .toInt(),
             2);
}

// Creates the application object that makeExternal() wraps, so the factory has something to
// connect to.
QTEST_MAIN(TestHostChannel)
#include "TestHostChannel.moc"
