// The page's messages to the host, through the channel the map page's script uses (window.prompt
// with the mark and the page's token, in pieces), on to the bridge's name resolution and
// invocation over a small form like the settings form. Each line of the input is one prompt text:
//   T<rest>  the mark, the page's token, ":" and rest ("e:{json}" ends a message, "m:..." is a piece)
//   O<rest>  the same from a frame that is not the map page's own document
//   F<rest>  the mark and rest: another token (or none)
// Properties: no crash and no undefined behaviour; a message that does not carry the page's token,
// or that comes from another document, is always refused and changes nothing; every answer to a
// whole message is a JSON object the script can parse; a piece is answered with nothing; when the
// channel goes, every host object it handed out goes with it (no dispatcher and no wrapper left).

#include "bridge/Automation.h"
#include "map/HostChannel.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>

namespace {
const QString pageToken = QStringLiteral("5f0c1e2d3a4b59687786950a1b2c3d4e");

[[noreturn]] void fail(const QString& what)
{
    std::cerr << what.toStdString() << std::endl;
    std::abort();
}

template <class T> T* named(QWidget* parent, const char* name)
{
    auto* widget = new T(parent);
    widget->setObjectName(QLatin1String(name));
    if (parent != nullptr && parent->layout() != nullptr) {
        parent->layout()->addWidget(widget);
    }
    return widget;
}

// A form with one control of each kind the settings form has, named as there.
std::unique_ptr<QWidget> makeForm()
{
    auto form = std::make_unique<QWidget>();
    form->setObjectName(QStringLiteral("PelmorForm"));
    form->setWindowTitle(QStringLiteral("SignalNowの設定"));
    new QVBoxLayout(form.get());
    auto* group = named<QGroupBox>(form.get(), "GroupBox1");
    new QVBoxLayout(group);
    named<QLineEdit>(group, "LongitudeBox")->setText(QStringLiteral("139.6917"));
    named<QLineEdit>(group, "LatitudeBox")->setText(QStringLiteral("35.6895"));
    named<QLabel>(form.get(), "Label1")->setText(QStringLiteral("経度"));
    named<QCheckBox>(form.get(), "ExpressCheck")->setText(QStringLiteral("Express"));
    auto* combo = named<QComboBox>(form.get(), "ComboBox1");
    combo->addItems({QStringLiteral("東京都"), QStringLiteral("大阪府")});
    auto* list = named<QListWidget>(form.get(), "ListBox1");
    list->addItems({QStringLiteral("自宅"), QStringLiteral("会社")});
    auto* tree = named<QTreeWidget>(form.get(), "ListView1");
    tree->setColumnCount(2);
    auto* item = new QTreeWidgetItem(tree, {QStringLiteral("自宅"), QStringLiteral("139.7")});
    new QTreeWidgetItem(item, {QStringLiteral("詳細"), QStringLiteral("35.7")});
    auto* grid = named<QTableWidget>(form.get(), "StringGrid1");
    grid->setRowCount(2);
    grid->setColumnCount(2);
    grid->setItem(0, 0, new QTableWidgetItem(QStringLiteral("lon")));
    named<QPlainTextEdit>(form.get(), "Memo1")->setPlainText(QStringLiteral("一行目\n二行目"));
    auto* tabs = named<QTabWidget>(form.get(), "PageControl1");
    tabs->addTab(new QWidget, QStringLiteral("地図"));
    tabs->addTab(new QWidget, QStringLiteral("詳細"));
    auto* menu = named<QMenu>(form.get(), "PopupMenu1");
    menu->addAction(QStringLiteral("追加"))->setObjectName(QStringLiteral("AddItem"));
    menu->addAction(QStringLiteral("削除"))->setObjectName(QStringLiteral("DeleteItem"));
    return form;
}
} // namespace

// What the page sees as window.external: the application and the form's caption.
class TFuzzExternal : public TObjectWrapper
{
    Q_OBJECT
    Q_PROPERTY(QObject* Application READ Application)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)

public:
    Q_INVOKABLE explicit TFuzzExternal(QObject* parent = nullptr)
        : TObjectWrapper(parent)
    {
    }

    QObject* Application() const { return QCoreApplication::instance(); }
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& text) { FCaption = text; }

private:
    QString FCaption;
};

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // One form for the run: making it for each input would take most of the time. What an input
    // changes on it (texts, items) stays for the next; a finding is replayed with its input alone.
    static const std::unique_ptr<QWidget> form = makeForm();
    const int dispatchersBefore = TAutoObjectDispatch::LiveCount();
    {
        SetApplicationMainForm(form.get());
        THostChannel channel(pageToken);
        channel.SetExternalFactory([] {
            auto* external = new TFuzzExternal;
            external->Connect(QCoreApplication::instance());
            return external;
        });

        const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
        const QString mark = QString::fromUtf16(HostMessagePrefix);
        for (const QByteArray& line : input.split('\n')) {
            if (line.isEmpty()) {
                continue;
            }
            const QString rest = QString::fromUtf8(line.mid(1));
            const char kind = line.at(0);
            const bool withToken = kind == 'T' || kind == 'O';
            const QString text = withToken ? mark + pageToken + u':' + rest : mark + rest;
            const bool ownDocument = kind != 'O';
            const bool mayPass = ownDocument && text.mid(mark.size()).startsWith(pageToken);

            const int held = channel.HostObjectCount();
            const int live = TAutoObjectDispatch::LiveCount();
            const std::optional<QString> received = channel.Receive(text, ownDocument);
            if (!received) {
                fail(QStringLiteral("a marked message taken for the page's own prompt: %1").arg(text));
            }
            const QString& answer = *received;
            if (!mayPass) {
                if (!answer.isNull() || channel.HostObjectCount() != held || TAutoObjectDispatch::LiveCount() != live) {
                    fail(QStringLiteral("a foreign message got through: %1").arg(text));
                }
                continue;
            }
            if (answer.isEmpty()) {
                continue; // a broken frame (refused) or a piece
            }
            QJsonParseError error;
            const QJsonDocument json = QJsonDocument::fromJson(answer.toUtf8(), &error);
            if (error.error != QJsonParseError::NoError || !json.isObject()) {
                fail(QStringLiteral("the answer '%1' is not a JSON object").arg(answer));
            }
            QCoreApplication::processEvents();
        }
        // The page goes away: the channel gives back what it holds.
    }
    SetApplicationMainForm(nullptr);
    if (TAutoObjectDispatch::LiveCount() != dispatchersBefore) {
        fail(QStringLiteral("%1 host object(s) outlive the channel")
                 .arg(TAutoObjectDispatch::LiveCount() - dispatchersBefore));
    }
    return 0;
}

#include "main.moc"
