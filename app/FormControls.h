#pragma once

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

// The roles screen readers are told: the form (a plain widget, otherwise a filler) is the
// program's window, the link label a link. Installed once, before the first of them is made
// (an interface, once asked for, keeps its role).
void InstallFormAccessibility();
