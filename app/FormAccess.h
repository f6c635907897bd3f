#pragma once

class QFrame;
class QWidget;

namespace Ui {
class PelmorForm;
}

// The form by keyboard and screen reader (the roles: FormControls).

// The names a screen reader says: the words behind the captions' abbreviations, the preset
// list's keys, the link's text without its markup.
void NameControlsForScreenReaders(Ui::PelmorForm& ui);
// The map panel's border shows when the browser in it has the keyboard, while form lives.
void ShowMapFocus(QWidget& form, QFrame& mapPanel);
// Keys beside the mouse: Return and Enter on the buttons and in the address, the access keys,
// the Delete key on the preset list.
void ConnectKeys(QWidget& form, Ui::PelmorForm& ui);
