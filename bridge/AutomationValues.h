#pragma once

// Values that cross between the script and the program: the conversion of script values to the
// types members take, and the small objects that stand for values that are not QObjects (a
// rectangle, a point, a list of texts, a list item, a tree node, a picture). The class model sees
// each of them by its class name.

#include <QIcon>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVariant>

class QHeaderView;
class QPlainTextEdit;
class QStatusBar;
class QTabBar;
class QTextEdit;
class QTreeWidget;
class QTreeWidgetItem;

// Converts a value the script passed (a number, text, Boolean, null or host object) to the type a
// member takes. Raises EPelmorError "Could not convert variant of type (%s) into type (%s)" when
// it cannot: a fraction or a number out of range for an integer, a text that is no number, null.
QVariant ConvertScriptValue(const QVariant& value, QMetaType target, bool isEnum);
// A member's value as the script receives it: texts, numbers and Booleans pass; any other type
// raises EPelmorError.
QVariant ScriptValueOf(const QVariant& value);

// Raises the script's error for a control a value object stands for that the form has deleted:
// "The <what> no longer exists".
[[noreturn]] void ThrowControlGone(const char* what);

// The control a value object stands for, and its name in the script's error: the form may delete
// the control while the script still holds the value, so every use goes through Get.
template <typename T> class TControlRef
{
public:
    TControlRef(T* control, const char* what)
        : FControl(control)
        , FWhat(what)
    {
    }

    // The control; raises EPelmorError once it is gone.
    T* Get() const
    {
        if (!FControl) {
            ThrowControlGone(FWhat);
        }
        return FControl.data();
    }

private:
    QPointer<T> FControl;
    const char* FWhat;
};

// Base of the objects that stand for values. One made for a result and handed to the bridge
// without a parent ends with the wrapper the bridge puts around it. What the script sees of a
// value is what its class role publishes (AutomationMembers.h) and what its wrapper adds.
class TAutoValue : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TAutoValue)

public:
    explicit TAutoValue(QObject* parent = nullptr);
    ~TAutoValue() override;
};

class TPointClass : public TAutoValue
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TPointClass)

public:
    explicit TPointClass(QPoint point, QObject* parent = nullptr);
    ~TPointClass() override;

    int X;
    int Y;
};

// Left, Top, Right, Bottom as the rectangle of a control: Right and Bottom lie just outside it.
class TRectClass : public TAutoValue
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TRectClass)

public:
    explicit TRectClass(const QRect& rect, QObject* parent = nullptr);
    ~TRectClass() override;

    // A new point on every read (the caller owns it): TopLeft is (Left, Top), BottomRight is
    // (Right, Bottom).
    TPointClass* TopLeft() const;
    TPointClass* BottomRight() const;

    int Left;
    int Top;
    int Right;
    int Bottom;
};

// A list of texts. Raises EPelmorError "List index out of bounds (%d)" for a bad index.
class TStrings : public TAutoValue
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TStrings)

public:
    explicit TStrings(QObject* parent = nullptr);
    ~TStrings() override;

    virtual int Count() const = 0;
    virtual QString Get(int index) const = 0;
    virtual int Add(const QString& text) = 0;
    virtual void Delete(int index) = 0;
    virtual void Clear() = 0;
    // Letter case ignored, as the list's own search does.
    int IndexOf(const QString& text) const;

protected:
    void CheckIndex(int index) const;
};

// A list of texts of its own.
class TStringList : public TStrings
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TStringList)

public:
    explicit TStringList(QStringList texts = {}, QObject* parent = nullptr);
    ~TStringList() override;

    int Count() const override;
    QString Get(int index) const override;
    int Add(const QString& text) override;
    void Delete(int index) override;
    void Clear() override;

private:
    QStringList FTexts;
};

// The lines of a memo (QPlainTextEdit or QTextEdit as plain text).
class TMemoLines : public TStrings
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TMemoLines)

public:
    explicit TMemoLines(QWidget* memo, QObject* parent = nullptr);
    ~TMemoLines() override;

    int Count() const override;
    QString Get(int index) const override;
    int Add(const QString& text) override;
    void Delete(int index) override;
    void Clear() override;

private:
    QStringList Lines() const;
    void SetLines(const QStringList& lines);

    TControlRef<QWidget> FMemo;
};

// The texts of a tab bar's tabs.
class TTabTexts : public TStrings
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TTabTexts)

public:
    explicit TTabTexts(QTabBar* tabBar, QObject* parent = nullptr);
    ~TTabTexts() override;

    int Count() const override;
    QString Get(int index) const override;
    int Add(const QString& text) override;
    void Delete(int index) override;
    void Clear() override;

private:
    TControlRef<QTabBar> FTabBar;
};

// Guards an item of a tree widget: every use checks that the item is still in its tree.
class TTreeItemRef
{
public:
    TTreeItemRef(QTreeWidget* tree, QTreeWidgetItem* item);

    QTreeWidget* Tree() const;
    // Raises EPelmorError when the tree or the item is gone.
    QTreeWidgetItem* Item() const;

private:
    TControlRef<QTreeWidget> FTree;
    QTreeWidgetItem* FItem;
};

// The texts of a list item's columns after the first.
class TListSubItems : public TStrings
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TListSubItems)

public:
    TListSubItems(QTreeWidget* tree, QTreeWidgetItem* item, QObject* parent = nullptr);
    ~TListSubItems() override;

    int Count() const override;
    QString Get(int index) const override;
    int Add(const QString& text) override;
    void Delete(int index) override;
    void Clear() override;

private:
    TTreeItemRef FItem;
};

// An item of a tree widget: a row of a report-style list view (a top-level item), which the
// script sees as a TListItem, or a node of a tree view (an item at any depth), a TTreeNode. The
// two differ only in that name, which the item carries (ObjectClassProperty).
class TTreeItem : public TAutoValue
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TTreeItem)

public:
    // A new item object (the caller owns it).
    static TTreeItem* ListItem(QTreeWidget* tree, QTreeWidgetItem* item);
    static TTreeItem* TreeNode(QTreeWidget* tree, QTreeWidgetItem* item);
    ~TTreeItem() override;

    QTreeWidget* Tree() const { return FItem.Tree(); }
    QTreeWidgetItem* Item() const { return FItem.Item(); }

private:
    TTreeItem(const char* className, QTreeWidget* tree, QTreeWidgetItem* item);

    TTreeItemRef FItem;
};

// The items of a tree widget seen as one list: the rows of a list view (TListItems) or the nodes
// of a tree view (TTreeNodes).
class TTreeItems : public TAutoValue
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TTreeItems)

public:
    ~TTreeItems() override;

    int Count() const;
    // A new item object (the caller owns it).
    TTreeItem* Item(int index) const;

protected:
    // The items in the list's order, and the object an item is seen as.
    using TItemsOf = QList<QTreeWidgetItem*> (*)(QTreeWidget* tree);
    using TItemObject = TTreeItem* (*)(QTreeWidget* tree, QTreeWidgetItem* item);
    // what: the control's name in the script's error when it is gone.
    TTreeItems(QTreeWidget* tree, const char* what, TItemsOf itemsOf, TItemObject itemObject, QObject* parent);

private:
    TControlRef<QTreeWidget> FTree;
    TItemsOf FItemsOf;
    TItemObject FItemObject;
};

// The rows of a list view.
class TListItems : public TTreeItems
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TListItems)

public:
    explicit TListItems(QTreeWidget* tree, QObject* parent = nullptr);
    ~TListItems() override;
};

// The nodes of a tree view, counted through the whole tree, parents before their children.
class TTreeNodes : public TTreeItems
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TTreeNodes)

public:
    explicit TTreeNodes(QTreeWidget* tree, QObject* parent = nullptr);
    ~TTreeNodes() override;
};

class TCollectionItem : public TAutoValue
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TCollectionItem)

public:
    explicit TCollectionItem(QObject* parent = nullptr);
    ~TCollectionItem() override;

    virtual int Index() const = 0;
    virtual int ID() const = 0;
};

class TCollection : public TAutoValue
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TCollection)

public:
    explicit TCollection(QObject* parent = nullptr);
    ~TCollection() override;

    virtual int Count() const = 0;
    // A new item object (the caller owns it).
    virtual TCollectionItem* Item(int index) const = 0;
};

// A section of a header (a QHeaderView section, by its logical index).
class THeaderSection : public TCollectionItem
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(THeaderSection)

public:
    THeaderSection(QHeaderView* header, int logicalIndex, QObject* parent = nullptr);
    ~THeaderSection() override;

    int Index() const override;
    int ID() const override;
    int Left() const;
    int Right() const;

    // The header; raises EPelmorError when it is gone.
    QHeaderView* Header() const;

private:
    TControlRef<QHeaderView> FHeader;
    int FLogicalIndex;
};

// The sections of a header in the order shown.
class THeaderSections : public TCollection
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(THeaderSections)

public:
    explicit THeaderSections(QHeaderView* header, QObject* parent = nullptr);
    ~THeaderSections() override;

    int Count() const override;
    TCollectionItem* Item(int index) const override;

    // The header; raises EPelmorError when it is gone.
    QHeaderView* Header() const;

private:
    TControlRef<QHeaderView> FHeader;
};

// A column of a report-style list view: a section of its header, seen as a plain collection item.
class TListColumn : public THeaderSection
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TListColumn)

public:
    using THeaderSection::THeaderSection;
    ~TListColumn() override;
};

// The columns of a report-style list view.
class TListColumns : public THeaderSections
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TListColumns)

public:
    using THeaderSections::THeaderSections;
    ~TListColumns() override;

    TCollectionItem* Item(int index) const override;
};

// A panel of a status bar: one of the labels placed on it, by position.
class TStatusPanel : public TCollectionItem
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TStatusPanel)

public:
    TStatusPanel(QStatusBar* statusBar, int index, QObject* parent = nullptr);
    ~TStatusPanel() override;

    int Index() const override;
    int ID() const override;
    QString Text() const;

private:
    TControlRef<QStatusBar> FStatusBar;
    int FIndex;
};

// The panels of a status bar: the labels placed on it, in the order they were added.
class TStatusPanels : public TCollection
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TStatusPanels)

public:
    explicit TStatusPanels(QStatusBar* statusBar, QObject* parent = nullptr);
    ~TStatusPanels() override;

    int Count() const override;
    TCollectionItem* Item(int index) const override;

private:
    TControlRef<QStatusBar> FStatusBar;
};

// The font a control draws its text with.
class TFont : public TAutoValue
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFont)

public:
    explicit TFont(QWidget* control, QObject* parent = nullptr);
    ~TFont() override;

    QString Name() const;
    int Size() const;

private:
    TControlRef<QWidget> FControl;
};

// A graphic: a bitmap (a pixmap) or an icon.
class TGraphic : public TAutoValue
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TGraphic)

public:
    explicit TGraphic(QPixmap pixmap, QObject* parent = nullptr);
    ~TGraphic() override;

    const QPixmap& Pixmap() const { return FPixmap; }

private:
    QPixmap FPixmap;
};

class TBitmap : public TGraphic
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TBitmap)

public:
    explicit TBitmap(QPixmap pixmap, QObject* parent = nullptr);
    ~TBitmap() override;
};

class TIcon : public TGraphic
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TIcon)

public:
    explicit TIcon(QPixmap pixmap, QObject* parent = nullptr);
    ~TIcon() override;
};

// A picture holding a bitmap or an icon (what a label shows).
class TPicture : public TAutoValue
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TPicture)

public:
    explicit TPicture(QPixmap pixmap, bool isIcon = false, QObject* parent = nullptr);
    ~TPicture() override;

    const QPixmap& Pixmap() const { return FPixmap; }
    bool IsIcon() const { return FIsIcon; }

private:
    QPixmap FPixmap;
    bool FIsIcon;
};
