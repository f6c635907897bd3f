#pragma once

// The wrapper family of the bridge, one class per role of the class model, each forwarding to the
// Qt object that plays the role. Registered in this order by RegisterAutomationClasses. They live
// in the namespace Automation so that this unit's TApplicationWrapper stays apart from the form's
// wrapper of the same name behind window.external.

#include "bridge/Automation.h"

namespace Automation {

class TComponentWrapper : public TObjectWrapper
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TComponentWrapper)
    Q_PROPERTY(int ComponentCount READ GetComponentCount)
    Q_PROPERTY(int ComponentIndex READ GetComponentIndex)
    Q_PROPERTY(int DesignInfo READ GetDesignInfo)
    Q_PROPERTY(QObject* Owner READ GetOwner)

public:
    Q_INVOKABLE explicit TComponentWrapper(QObject* parent = nullptr);
    ~TComponentWrapper() override;

    int GetComponentCount() const;
    int GetComponentIndex() const;
    int GetDesignInfo() const;
    QObject* GetOwner() const;
    Q_INVOKABLE QObject* GetComponent(int Index) const;
    // Letter case ignored; null when none has that name.
    Q_INVOKABLE QObject* FindComponent(const QString& AName) const;
};

class TApplicationWrapper : public TComponentWrapper
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TApplicationWrapper)
    Q_PROPERTY(int Handle READ GetHandle)
    Q_PROPERTY(QObject* MainForm READ GetMainForm)
    Q_PROPERTY(QString ExeName READ GetExeName)
    Q_PROPERTY(QObject* Screen READ GetScreen)

public:
    Q_INVOKABLE explicit TApplicationWrapper(QObject* parent = nullptr);
    ~TApplicationWrapper() override;

    // Accepts the application object only.
    void Connect(QObject* object) override;

    // The application's handle (ScriptHandleOf).
    int GetHandle() const;
    QObject* GetMainForm() const;
    QString GetExeName() const;
    QObject* GetScreen() const;
    // The program's control that owns that handle, or null.
    Q_INVOKABLE QObject* GetObjFromHandle(int Handle) const;
};

class TControlWrapper : public TComponentWrapper
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TControlWrapper)
    Q_PROPERTY(bool Enabled READ GetEnabled WRITE SetEnabled)
    Q_PROPERTY(QObject* Parent READ GetParent)
    Q_PROPERTY(QString Text READ GetText WRITE SetText)
    Q_PROPERTY(bool Visible READ GetVisible WRITE SetVisible)

public:
    Q_INVOKABLE explicit TControlWrapper(QObject* parent = nullptr);
    ~TControlWrapper() override;

    bool GetEnabled() const;
    void SetEnabled(bool value);
    QObject* GetParent() const;
    QString GetText() const;
    void SetText(const QString& value);
    bool GetVisible() const;
    void SetVisible(bool value);
};

class TWinControlWrapper : public TControlWrapper
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TWinControlWrapper)
    Q_PROPERTY(int Handle READ GetHandle)
    Q_PROPERTY(int ControlCount READ GetControlCount)

public:
    Q_INVOKABLE explicit TWinControlWrapper(QObject* parent = nullptr);
    ~TWinControlWrapper() override;

    // The control's handle (ScriptHandleOf), given when missing.
    int GetHandle() const;
    int GetControlCount() const;
    // The direct child control at that client point, disabled ones included, windowed ones not.
    Q_INVOKABLE QObject* ControlAtPos(int X, int Y) const;
    Q_INVOKABLE QObject* GetControls(int Index) const;
    Q_INVOKABLE bool HandleAllocated() const;
};

// Owns its rectangle or point and frees it with itself.
class TRectPointWrapper : public TObjectWrapper
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TRectPointWrapper)

public:
    Q_INVOKABLE explicit TRectPointWrapper(QObject* parent = nullptr);
    ~TRectPointWrapper() override;
};

class TScreenWrapper : public TComponentWrapper
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TScreenWrapper)
    Q_PROPERTY(int FormCount READ GetFormCount)

public:
    Q_INVOKABLE explicit TScreenWrapper(QObject* parent = nullptr);
    ~TScreenWrapper() override;

    int GetFormCount() const;
    Q_INVOKABLE QObject* GetForm(int Index) const;
};

class TCollectionItemWrapper : public TObjectWrapper
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TCollectionItemWrapper)
    Q_PROPERTY(int Index READ GetIndex)
    Q_PROPERTY(int ID READ GetID)

public:
    Q_INVOKABLE explicit TCollectionItemWrapper(QObject* parent = nullptr);
    ~TCollectionItemWrapper() override;

    int GetIndex() const;
    int GetID() const;
};

class TCollectionWrapper : public TObjectWrapper
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TCollectionWrapper)
    Q_PROPERTY(int Count READ GetCount)

public:
    Q_INVOKABLE explicit TCollectionWrapper(QObject* parent = nullptr);
    ~TCollectionWrapper() override;

    int GetCount() const;
    Q_INVOKABLE QObject* GetItems(int Index) const;
};

class TTabSheetWrapper : public TWinControlWrapper
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TTabSheetWrapper)
    Q_PROPERTY(int TabIndex READ GetTabIndex)

public:
    Q_INVOKABLE explicit TTabSheetWrapper(QObject* parent = nullptr);
    ~TTabSheetWrapper() override;

    // The page's position among the tabs shown, -1 when its tab is hidden.
    int GetTabIndex() const;
};

class TCustomTabControlWrapper : public TWinControlWrapper
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TCustomTabControlWrapper)
    Q_PROPERTY(QObject* Tabs READ GetTabs)

public:
    Q_INVOKABLE explicit TCustomTabControlWrapper(QObject* parent = nullptr);
    ~TCustomTabControlWrapper() override;

    QObject* GetTabs() const;
    // A new rectangle of that tab in the control's coordinates; empty for a bad index.
    Q_INVOKABLE QObject* GetTabRect(int Index) const;
};

class TCustomGridWrapper : public TWinControlWrapper
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TCustomGridWrapper)

public:
    Q_INVOKABLE explicit TCustomGridWrapper(QObject* parent = nullptr);
    ~TCustomGridWrapper() override;

    // A new rectangle of that cell in the grid's coordinates; empty for a bad cell.
    Q_INVOKABLE QObject* GetCellRect(int ACol, int ARow) const;
};

class TStringGridWrapper : public TCustomGridWrapper
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TStringGridWrapper)

public:
    Q_INVOKABLE explicit TStringGridWrapper(QObject* parent = nullptr);
    ~TStringGridWrapper() override;

    Q_INVOKABLE QString GetCells(int ACol, int ARow) const;
};

class TStringsWrapper : public TObjectWrapper
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TStringsWrapper)
    Q_PROPERTY(int Count READ GetCount)

public:
    Q_INVOKABLE explicit TStringsWrapper(QObject* parent = nullptr);
    ~TStringsWrapper() override;

    int GetCount() const;
    Q_INVOKABLE QString GetStrings(int Index) const;
    Q_INVOKABLE QObject* GetObjects(int Index) const;
    Q_INVOKABLE int Add(const QString& Item);
    Q_INVOKABLE void Clear();
    Q_INVOKABLE void Delete(int Index);
    Q_INVOKABLE int IndexOf(const QString& Item) const;
};

class TCustomTreeViewWrapper : public TWinControlWrapper
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TCustomTreeViewWrapper)
    Q_PROPERTY(QObject* Selected READ GetSelected)

public:
    Q_INVOKABLE explicit TCustomTreeViewWrapper(QObject* parent = nullptr);
    ~TCustomTreeViewWrapper() override;

    QObject* GetSelected() const;
};

class TTreeNodesWrapper : public TObjectWrapper
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TTreeNodesWrapper)
    Q_PROPERTY(int Count READ GetCount)

public:
    Q_INVOKABLE explicit TTreeNodesWrapper(QObject* parent = nullptr);
    ~TTreeNodesWrapper() override;

    int GetCount() const;
    Q_INVOKABLE QObject* GetItem(int Index) const;
};

class TTreeNodeWrapper : public TObjectWrapper
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TTreeNodeWrapper)
    Q_PROPERTY(int Count READ GetCount)
    Q_PROPERTY(QString Text READ GetText WRITE SetText)
    Q_PROPERTY(int SelectedIndex READ GetSelectedIndex)
    Q_PROPERTY(bool Selected READ GetSelected WRITE SetSelected)
    Q_PROPERTY(bool Expanded READ GetExpanded WRITE SetExpanded)
    Q_PROPERTY(bool HasChildren READ GetHasChildren)
    Q_PROPERTY(bool IsVisible READ GetIsVisible)
    Q_PROPERTY(int Index READ GetIndex)
    Q_PROPERTY(bool Focused READ GetFocused WRITE SetFocused)
    Q_PROPERTY(int Level READ GetLevel)

public:
    Q_INVOKABLE explicit TTreeNodeWrapper(QObject* parent = nullptr);
    ~TTreeNodeWrapper() override;

    int GetCount() const;
    QString GetText() const;
    void SetText(const QString& value);
    int GetSelectedIndex() const;
    bool GetSelected() const;
    void SetSelected(bool value);
    bool GetExpanded() const;
    void SetExpanded(bool value);
    bool GetHasChildren() const;
    bool GetIsVisible() const;
    int GetIndex() const;
    bool GetFocused() const;
    void SetFocused(bool value);
    int GetLevel() const;
    Q_INVOKABLE QObject* GetItem(int Index) const;
    Q_INVOKABLE void Expand(bool Recurse);
};

class TCustomListViewWrapper : public TWinControlWrapper
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TCustomListViewWrapper)

public:
    Q_INVOKABLE explicit TCustomListViewWrapper(QObject* parent = nullptr);
    ~TCustomListViewWrapper() override;
};

class TListItemsWrapper : public TObjectWrapper
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TListItemsWrapper)
    Q_PROPERTY(int Count READ GetCount)

public:
    Q_INVOKABLE explicit TListItemsWrapper(QObject* parent = nullptr);
    ~TListItemsWrapper() override;

    int GetCount() const;
    Q_INVOKABLE QObject* GetItem(int Index) const;
};

class TListItemWrapper : public TObjectWrapper
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TListItemWrapper)
    Q_PROPERTY(QObject* SubItems READ GetSubItems)
    Q_PROPERTY(QString Caption READ GetCaption WRITE SetCaption)
    Q_PROPERTY(bool Focused READ GetFocused WRITE SetFocused)
    Q_PROPERTY(int Indent READ GetIndent WRITE SetIndent)
    Q_PROPERTY(int Index READ GetIndex)
    Q_PROPERTY(bool Selected READ GetSelected WRITE SetSelected)
    Q_PROPERTY(int Left READ GetLeft)
    Q_PROPERTY(int Top READ GetTop)

public:
    Q_INVOKABLE explicit TListItemWrapper(QObject* parent = nullptr);
    ~TListItemWrapper() override;

    QObject* GetSubItems() const;
    QString GetCaption() const;
    void SetCaption(const QString& value);
    bool GetFocused() const;
    void SetFocused(bool value);
    int GetIndent() const;
    void SetIndent(int value);
    int GetIndex() const;
    bool GetSelected() const;
    void SetSelected(bool value);
    int GetLeft() const;
    int GetTop() const;
};

class THeaderSectionWrapper : public TCollectionItemWrapper
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(THeaderSectionWrapper)
    Q_PROPERTY(int Left READ GetLeft)
    Q_PROPERTY(int Right READ GetRight)

public:
    Q_INVOKABLE explicit THeaderSectionWrapper(QObject* parent = nullptr);
    ~THeaderSectionWrapper() override;

    int GetLeft() const;
    int GetRight() const;
};

class TStatusPanelWrapper : public TCollectionItemWrapper
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TStatusPanelWrapper)

public:
    Q_INVOKABLE explicit TStatusPanelWrapper(QObject* parent = nullptr);
    ~TStatusPanelWrapper() override;
};

class TMenuWrapper : public TComponentWrapper
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TMenuWrapper)

public:
    Q_INVOKABLE explicit TMenuWrapper(QObject* parent = nullptr);
    ~TMenuWrapper() override;

    // The menu item whose command number is Index, or null.
    Q_INVOKABLE QObject* FindItem(int Index) const;
};

class TMenuItemWrapper : public TComponentWrapper
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TMenuItemWrapper)
    Q_PROPERTY(int Handle READ GetHandle)
    Q_PROPERTY(int MenuItemIndex READ GetMenuItemIndex)
    Q_PROPERTY(int Count READ GetCount)
    Q_PROPERTY(int Command READ GetCommand)
    Q_PROPERTY(QObject* Parent READ GetParent)

public:
    Q_INVOKABLE explicit TMenuItemWrapper(QObject* parent = nullptr);
    ~TMenuItemWrapper() override;

    int GetHandle() const;
    int GetMenuItemIndex() const;
    int GetCount() const;
    int GetCommand() const;
    QObject* GetParent() const;
    Q_INVOKABLE QObject* GetItems(int Index) const;
    Q_INVOKABLE void Click();
};

class TCustomListboxWrapper : public TWinControlWrapper
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TCustomListboxWrapper)

public:
    Q_INVOKABLE explicit TCustomListboxWrapper(QObject* parent = nullptr);
    ~TCustomListboxWrapper() override;
};

// State values: 0 unchecked, 1 checked, 2 greyed.
class TCheckListBoxWrapper : public TCustomListboxWrapper
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TCheckListBoxWrapper)

public:
    Q_INVOKABLE explicit TCheckListBoxWrapper(QObject* parent = nullptr);
    ~TCheckListBoxWrapper() override;

    Q_INVOKABLE bool GetChecked(int Index) const;
    Q_INVOKABLE int GetState(int Index) const;
    Q_INVOKABLE bool GetHeader(int Index) const;
    Q_INVOKABLE bool GetItemEnabled(int Index) const;
    Q_INVOKABLE void SetChecked(int Index, bool Value);
    Q_INVOKABLE void SetState(int Index, int Value);
    Q_INVOKABLE void SetHeader(int Index, bool Value);
    Q_INVOKABLE void SetItemEnabled(int Index, bool Value);
};

class TTabSetWrapper : public TWinControlWrapper
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TTabSetWrapper)

public:
    Q_INVOKABLE explicit TTabSetWrapper(QObject* parent = nullptr);
    ~TTabSetWrapper() override;

    // A new rectangle of that tab; empty for a bad index.
    Q_INVOKABLE QObject* GetItemRect(int Item) const;
};

class TPictureWrapper : public TObjectWrapper
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TPictureWrapper)
    Q_PROPERTY(QObject* Bitmap READ GetBitmap)
    Q_PROPERTY(QObject* Graphic READ GetGraphic)
    Q_PROPERTY(int Height READ GetHeight)
    Q_PROPERTY(QObject* Icon READ GetIcon)
    Q_PROPERTY(int Width READ GetWidth)

public:
    Q_INVOKABLE explicit TPictureWrapper(QObject* parent = nullptr);
    ~TPictureWrapper() override;

    QObject* GetBitmap() const;
    QObject* GetGraphic() const;
    int GetHeight() const;
    QObject* GetIcon() const;
    int GetWidth() const;
};

class TGraphicWrapper : public TObjectWrapper
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TGraphicWrapper)
    Q_PROPERTY(int Height READ GetHeight)
    Q_PROPERTY(bool Modified READ GetModified)
    Q_PROPERTY(bool Transparent READ GetTransparent)
    Q_PROPERTY(int Width READ GetWidth)

public:
    Q_INVOKABLE explicit TGraphicWrapper(QObject* parent = nullptr);
    ~TGraphicWrapper() override;

    int GetHeight() const;
    bool GetModified() const;
    bool GetTransparent() const;
    int GetWidth() const;
};

class TBitmapWrapper : public TGraphicWrapper
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TBitmapWrapper)
    Q_PROPERTY(int HandleType READ GetHandleType)
    Q_PROPERTY(int Height READ GetHeight)
    Q_PROPERTY(bool Monochrome READ GetMonochrome)
    Q_PROPERTY(int TransparentColor READ GetTransparentColor)
    Q_PROPERTY(int Width READ GetWidth)

public:
    Q_INVOKABLE explicit TBitmapWrapper(QObject* parent = nullptr);
    ~TBitmapWrapper() override;

    // 0 (a device-independent bitmap): a pixmap's pixels are the program's own.
    int GetHandleType() const;
    bool GetMonochrome() const;
    // The colour of the bottom-left pixel as 0x00BBGGRR; 0x20000000 (the default) when empty.
    int GetTransparentColor() const;
};

class TMemoWrapper : public TWinControlWrapper
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TMemoWrapper)
    Q_PROPERTY(QObject* Lines READ GetLines)

public:
    Q_INVOKABLE explicit TMemoWrapper(QObject* parent = nullptr);
    ~TMemoWrapper() override;

    QObject* GetLines() const;
};

} // namespace Automation
