#pragma once

#include <QColor>
#include <QLabel>
#include <QTreeWidget>

// The form's link label: one Tab stop, which shows its focus and opens its link with Return,
// Enter or Space as a button does. A plain label with keyboard links takes two stops, the first
// of which shows nothing and does nothing.
class TLinkLabel : public QLabel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TLinkLabel)

public:
    explicit TLinkLabel(QWidget* parent = nullptr);
    ~TLinkLabel() override;

    // The address of the label's link; empty when its text has none.
    QString Link() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;
};

// The preset list: shows its focus also while it has no row, and opens its context menu from the
// keyboard (Return, Enter, Shift+F10, and the menu key as every widget does) at its current row,
// so that every preset operation, adding the first one too, can be done without a mouse.
class TPresetListView : public QTreeWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TPresetListView)

public:
    explicit TPresetListView(QWidget* parent = nullptr);
    ~TPresetListView() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

// A short note the form shows for a while (what was written, that the map is loading). Screen
// readers are told it as a notification: Orca speaks a notification when it comes to show, so
// the note is shown anew for every text.
class TNoteLabel : public QLabel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TNoteLabel)

public:
    explicit TNoteLabel(QWidget* parent = nullptr);
    ~TNoteLabel() override;

    // Shows text (a screen reader hears it even when the same text shows already); hides the note
    // when text is empty.
    void ShowNote(const QString& text);
    // The note's text drawn in colour where that reads on the window's colour, else in the
    // palette's own text colour.
    void SetPreferredColour(const QColor& colour);

protected:
    void changeEvent(QEvent* event) override;

private:
    void ApplyColour();

    QColor FPreferredColour;
};

// The contrast ratio of two colours as WCAG 2 defines it: 1 (the same) to 21 (black on white).
double ContrastRatio(const QColor& a, const QColor& b);
// preferred where it stands out from background by at least the 4.5:1 that WCAG asks of text,
// else fallback.
QColor ReadableOn(const QColor& preferred, const QColor& background, const QColor& fallback);

// The roles screen readers are told: the form (a plain widget, otherwise a filler) is the
// program's window, the link label a link, a note a notification. Installed once, before the first of them is made
// (an interface, once asked for, keeps its role).
void InstallFormAccessibility();
