// The J-SHIS answer, over real HTTP: a local server answers the query with the input as the body
// (status 200). The amplification factor the query gives is either a decimal number, with no
// message, or nothing, with exactly one message telling the service's error; never anything in
// between (a text that is not a number in the field, or an empty field without a word).

#include "common/Messages.h"
#include "location/AmplificationQuery.h"
#include "tests/location/LocalHttpServer.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>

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

[[noreturn]] void fail(const QString& what)
{
    std::cerr << what.toStdString() << std::endl;
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    server() = std::make_unique<TLocalHttpServer>();
    SetJShisApiBase(server()->Base());
    SetMessageHandler([](const QString& text) { messages().append(text); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const QRegularExpression decimal(QStringLiteral(R"(\A[0-9]+(?:\.[0-9]+)?\z)"));
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    server()->Answer(200, body, {{"Content-Type", "application/xml"}});
    messages().clear();
    const QString value = GetARV(2, 35.6895F, 139.6917F);
    const bool isNumber = decimal.match(value).hasMatch();
    if (isNumber ? !messages().isEmpty() : !value.isEmpty() || messages().size() != 1) {
        fail(QStringLiteral("value '%1' with %2 message(s): %3")
                 .arg(value)
                 .arg(messages().size())
                 .arg(messages().join(QStringLiteral(" / "))));
    }
    server()->ClearRequests();
    return 0;
}
