// The form by keyboard and screen reader: the names behind the captions, the map panel showing
// when the map has the keyboard, and the keys that work beside the mouse (the roles: FormControls).

#include "app/FormAccess.h"

#include "ui_PelmorForm.h"

#include "app/FormControls.h"
#include "map/WebBrowser.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QKeySequence>
#include <QPushButton>
#include <QTextDocument>

namespace {
// What a screen reader says for each detail field. The captions of the prefecture and the
// municipality are dotted abbreviations ("都..県:", "市...:") and the amplification's carries a
// slip ("地盤増福率:"); they stay as designed, the spoken names are the words meant.
struct TFieldNameRec
{
    QLineEdit* Ui::PelmorForm::*Box;
    const char16_t* Name;
};
constexpr TFieldNameRec fieldNames[] = {
    {&Ui::PelmorForm::LongitudeBox, u"経度"},
    {&Ui::PelmorForm::LatitudeBox, u"緯度"},
    {&Ui::PelmorForm::AddressBox, u"住所"},
    {&Ui::PelmorForm::PrefBox, u"都道府県"},
    {&Ui::PelmorForm::CityBox, u"市区町村"},
    {&Ui::PelmorForm::AreaNameBox, u"エリア名"},
    {&Ui::PelmorForm::AreaCodeBox, u"エリアコード"},
    {&Ui::PelmorForm::AmplificationBox, u"地盤増幅率"},
};

// The sunken border of the map panel drawn in the highlight colour while the map has the keyboard.
void showMapFocus(QFrame& panel, bool focused)
{
    // As wide as before: nothing moves.
    panel.setFrameShadow(focused ? QFrame::Plain : QFrame::Sunken);
    if (focused) {
        QPalette palette = panel.palette();
        palette.setColor(QPalette::WindowText, palette.color(QPalette::Highlight));
        panel.setPalette(palette);
    } else {
        panel.setPalette(QPalette()); // the form's again, whatever it becomes
    }
}
} // namespace

void NameControlsForScreenReaders(Ui::PelmorForm& ui)
{
    for (const TFieldNameRec& row : fieldNames) {
        QLineEdit* box = ui.*row.Box;
        const QString name = QString::fromUtf16(row.Name);
        box->setAccessibleName(name);
        // The caption beside it is read as the same word, not as its abbreviation.
        for (QLabel* label : box->parentWidget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
            if (label->buddy() == box) {
                label->setAccessibleName(name);
            }
        }
    }
    ui.ListView1->setAccessibleName(ui.GroupBox5->title());
    // Its keys, which nothing on the screen shows (its tooltip names only the right click).
    ui.ListView1->setAccessibleDescription(
        QStringLiteral("右クリック、Enter、メニューキー、Shift+F10 で操作メニューを開きます。"
                       "F2 で名前を変更、Delete で削除します。"));
    // The link's text without its markup ("j-SHIS版"); its address is its description (tooltip).
    QTextDocument link;
    link.setHtml(ui.LinkLabel1->text());
    ui.LinkLabel1->setAccessibleName(link.toPlainText());
}

void ShowMapFocus(QWidget& form, QFrame& mapPanel)
{
    // The map has no focus frame of its own: its panel's border shows it.
    QObject::connect(qApp, &QApplication::focusChanged, &form, [&mapPanel](QWidget* /*old*/, QWidget* now) {
        const auto* browser = mapPanel.findChild<TWebBrowser*>(QString(), Qt::FindDirectChildrenOnly);
        showMapFocus(mapPanel, browser != nullptr && now != nullptr && (now == browser || browser->isAncestorOf(now)));
    });
}

void ConnectKeys(QWidget& form, Ui::PelmorForm& ui)
{
    // A push button outside a dialog answers only Space; Return and Enter click it as well, once
    // per press, as in a dialog.
    for (QPushButton* button : form.findChildren<QPushButton*>()) {
        button->setAutoDefault(true);
    }
    // Return or Enter in the address searches it, as "検索" does.
    QObject::connect(ui.AddressBox, &QLineEdit::returnPressed, ui.BtnPosFromAddress, &QAbstractButton::click);

    // The access keys: Alt with the initial of the control's English sense. The captions stay as
    // designed: a mnemonic such as "検索(&S)" would add "(S)" to captions whose buttons are only as
    // wide as their two to four characters. Alt with a letter is neither a key of the map pages
    // (arrows, +, -, Home, End and the Page keys, without Alt) nor one of Qt's standard keys. A
    // button's own shortcut works only while it is shown and enabled ("閉じる" hidden: no key).
    const std::pair<QAbstractButton*, QKeyCombination> accessKeys[] = {
        {ui.CheckBox1, Qt::ALT | Qt::Key_M},         // Map
        {ui.BtnSNGetDetails, Qt::ALT | Qt::Key_D},   // Details
        {ui.BtnUpdateSetting, Qt::ALT | Qt::Key_U},  // Update
        {ui.Button1, Qt::ALT | Qt::Key_C},           // Close
        {ui.BtnPosFromAddress, Qt::ALT | Qt::Key_S}, // Search
    };
    for (const auto& [control, key] : accessKeys) {
        control->setShortcut(QKeySequence(key));
        control->setToolTip(
            QStringLiteral("%1 (%2)").arg(control->text(), control->shortcut().toString(QKeySequence::NativeText)));
    }

    // The Delete key on the list is the menu's "行を削除" (the menu shows the key beside it). Only
    // while the list itself has the keyboard: in the name being edited, Delete deletes a character.
    ui.MenuDelete->setShortcut(QKeySequence::Delete);
    ui.MenuDelete->setShortcutContext(Qt::WidgetShortcut);
    ui.ListView1->addAction(ui.MenuDelete);
}
