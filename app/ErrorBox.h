#pragma once

#include <QString>

class QDialog;
class QIcon;
class QWidget;

// Caption of every box the program shows.
QString ApplicationTitle();

// The width a box needs for its caption in the title bar: the caption's text and room for the
// window manager's icon and buttons.
constexpr int captionButtonsRoom = 120;
int CaptionRoom(const QWidget& box);
// Keeps a box at least as wide as its caption needs (CaptionRoom); the toolkit sizes a box to its
// text alone, and a short text cut its caption off ("Signa… 定ツール").
void FitToCaption(QDialog& box);

// The program's icon in every size it is drawn in (also its windows' icon).
QIcon PelmorIcon();

// The default error box: the failure's message, captioned with the application title.
void ShowErrorBox(const QString& message);

// A question with Yes and No, No the default button; true when the user answered Yes.
bool AskYesNo(const QString& text);

// A warning that offers to go on anyway (a button captioned goOnText) or "キャンセル", which is
// the default; true when the user chose to go on.
bool AskGoOnOrCancel(const QString& text, const QString& goOnText);

// Shows plain messages (ShowMessage) in a box with an OK button.
void InstallMessageBox();

// Shows the wait cursor while the program waits for something outside (TBusyScope).
void InstallBusyCursor();
