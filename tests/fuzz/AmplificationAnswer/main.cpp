// The J-SHIS answer, over real HTTP: a local server answers the query with the input as the body
// (status 200). What reaches the field is never anything in between a number and an error:
// - when the answer's first jshis:ARV element holds a decimal number (blanks around it aside),
//   the value is that number and no message is shown;
// - when it holds anything else, the value is empty and the service's text is shown once;
// - when the answer holds no complete element, the value is empty.
// The element is found here by a reference of its own: the text between the first opening tag
// and the first closing tag, in the body read as UTF-8 (a UTF-8 mark skipped).

#include "common/Messages.h"
#include "location/AmplificationQuery.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>

#include "tests/support/LocalHttpServer.h"

namespace {
QStringList& messages()
{
    static QStringList shown;
    return shown;
}

std::unique_ptr<TLocalHttpServer>& server()
{
    static std::unique_ptr<TLocalHttpServer> instance;
    return instance;
}

[[noreturn]] void fail(const QString& what, const QByteArray& body)
{
    std::cerr << what.toStdString() << "\nbody: " << body.toHex(' ').toStdString() << std::endl;
    std::abort();
}

// The text of the first complete element, or nothing.
std::optional<QString> elementText(const QByteArray& body)
{
    const QString text = QString::fromUtf8(body.startsWith("\xEF\xBB\xBF") ? body.mid(3) : body);
    const QString openTag = QStringLiteral("<jshis:ARV>");
    const qsizetype open = text.indexOf(openTag);
    const qsizetype close = text.indexOf(QStringLiteral("</jshis:ARV>"));
    if (open < 0 || close < open + openTag.size()) {
        return std::nullopt;
    }
    return text.mid(open + openTag.size(), close - open - openTag.size());
}

QString withoutBlanks(QString text)
{
    static const QRegularExpression blanks(QStringLiteral(R"(\A[ \t\r\n]+|[ \t\r\n]+\z)"));
    return text.remove(blanks);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    server() = std::make_unique<TLocalHttpServer>();
    SetMessageHandler([](const QString& text) {
        messages().append(text);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const QRegularExpression decimal(QStringLiteral(R"(\A-?[0-9]+(?:\.[0-9]+)?\z)"));
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    server()->Answer(200, body);
    messages().clear();
    const QString value = GetARVAt(server()->Base(), JShisModelVersion(), 35.6895F, 139.6917F);
    const QString got = QStringLiteral("value '%1' with %2 message(s): %3")
                            .arg(value)
                            .arg(messages().size())
                            .arg(messages().join(QStringLiteral(" / ")));
    const std::optional<QString> element = elementText(body);
    if (!element || element->isEmpty()) {
        if (!value.isEmpty() || !messages().isEmpty()) {
            fail(QStringLiteral("no element, but ") + got, body);
        }
    } else if (decimal.match(withoutBlanks(*element)).hasMatch()) {
        if (value != withoutBlanks(*element) || !messages().isEmpty()) {
            fail(QStringLiteral("the element holds a number, but ") + got, body);
        }
    } else if (!value.isEmpty() || messages().size() != 1) {
        fail(QStringLiteral("the element holds no number, but ") + got, body);
    }
    server()->ClearRequests();
    return 0;
}
