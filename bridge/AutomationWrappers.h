#pragma once

// The wrappers: their base TObjectWrapper, and the family of the bridge, one class per role of
// the class model, each forwarding to the Qt object that plays the role (registered in the order
// of ClassMapRows). The family lives in the namespace Automation so that this unit's
// TApplicationWrapper stays apart from the form's wrapper of the same name behind
// window.external.

#include "bridge/AutomationClasses.h"

#include <QObject>
#include <QPointer>
#include <QString>

// The base of every wrapper: forwards the script's calls to the wrapped object, which it never
// owns (TRectPointWrapper excepted). A wrapper is made by its class reference in the class map
// (makeWrapper) and then connected to its object; the family inherits this constructor.
class TObjectWrapper : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TObjectWrapper)
    Q_PROPERTY(QString ParentClass READ ParentClass)
    Q_PROPERTY(QString ClassName READ ClassName)

public:
    explicit TObjectWrapper(QObject* parent = nullptr);
    ~TObjectWrapper() override;

    // Stores the wrapped object. Wrappers that accept only some objects raise EPelmorError.
    virtual void Connect(QObject* object);
    QObject* Object() const { return FObject.data(); }

    QString ParentClass() const;
    QString ClassName() const;
    Q_INVOKABLE bool InheritsFrom(const QString& ClassName) const;

protected:
    // The wrapped object; raises EPelmorError when it no longer exists.
    QObject* Target() const;
    // The wrapped object as T; raises EPelmorError when it is something else.
    template <class T> T* TargetAs() const
    {
        T* result = qobject_cast<T*>(Target());
        if (result == nullptr) {
            throwWrongTarget(T::staticMetaObject.className());
        }
        return result;
    }

private:
    [[noreturn]] void throwWrongTarget(const char* expected) const;

    QPointer<QObject> FObject;
};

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
    using TObjectWrapper::TObjectWrapper;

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
    using TComponentWrapper::TComponentWrapper;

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
    using TComponentWrapper::TComponentWrapper;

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
    using TControlWrapper::TControlWrapper;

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
    using TObjectWrapper::TObjectWrapper;
    ~TRectPointWrapper() override;
};

class TScreenWrapper : public TComponentWrapper
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TScreenWrapper)
    Q_PROPERTY(int FormCount READ GetFormCount)

public:
    using TComponentWrapper::TComponentWrapper;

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
    using TObjectWrapper::TObjectWrapper;

    int GetIndex() const;
    int GetID() const;
};

class TCollectionWrapper : public TObjectWrapper
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TCollectionWrapper)
    Q_PROPERTY(int Count READ GetCount)

public:
    using TObjectWrapper::TObjectWrapper;

    int GetCount() const;
    Q_INVOKABLE QObject* GetItems(int Index) const;
};

class TTabSheetWrapper : public TWinControlWrapper
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TTabSheetWrapper)
    Q_PROPERTY(int TabIndex READ GetTabIndex)

public:
    using TWinControlWrapper::TWinControlWrapper;

    // The page's position among the tabs shown, -1 when its tab is hidden.
    int GetTabIndex() const;
};

class TCustomTabControlWrapper : public TWinControlWrapper
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TCustomTabControlWrapper)
    Q_PROPERTY(QObject* Tabs READ GetTabs)

public:
    using TWinControlWrapper::TWinControlWrapper;

    QObject* GetTabs() const;
    // A new rectangle of that tab in the control's coordinates; empty for a bad index.
    Q_INVOKABLE QObject* GetTabRect(int Index) const;
};

class TCustomGridWrapper : public TWinControlWrapper
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TCustomGridWrapper)

public:
    using TWinControlWrapper::TWinControlWrapper;

    // A new rectangle of that cell in the grid's coordinates; empty for a bad cell.
    Q_INVOKABLE QObject* GetCellRect(int ACol, int ARow) const;
};

class TStringGridWrapper : public TCustomGridWrapper
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TStringGridWrapper)

public:
    using TCustomGridWrapper::TCustomGridWrapper;

    Q_INVOKABLE QString GetCells(int ACol, int ARow) const;
};

class TStringsWrapper : public TObjectWrapper
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TStringsWrapper)
    Q_PROPERTY(int Count READ GetCount)

public:
    using TObjectWrapper::TObjectWrapper;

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
    using TWinControlWrapper::TWinControlWrapper;

    QObject* GetSelected() const;
};

class TTreeNodesWrapper : public TObjectWrapper
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TTreeNodesWrapper)
    Q_PROPERTY(int Count READ GetCount)

public:
    using TObjectWrapper::TObjectWrapper;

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
    using TObjectWrapper::TObjectWrapper;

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
    using TWinControlWrapper::TWinControlWrapper;
};

class TListItemsWrapper : public TObjectWrapper
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TListItemsWrapper)
    Q_PROPERTY(int Count READ GetCount)

public:
    using TObjectWrapper::TObjectWrapper;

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
    using TObjectWrapper::TObjectWrapper;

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
    using TCollectionItemWrapper::TCollectionItemWrapper;

    int GetLeft() const;
    int GetRight() const;
};

class TStatusPanelWrapper : public TCollectionItemWrapper
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TStatusPanelWrapper)

public:
    using TCollectionItemWrapper::TCollectionItemWrapper;
};

class TMenuWrapper : public TComponentWrapper
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TMenuWrapper)

public:
    using TComponentWrapper::TComponentWrapper;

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
    using TComponentWrapper::TComponentWrapper;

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
    using TWinControlWrapper::TWinControlWrapper;
};

// State values: 0 unchecked, 1 checked, 2 greyed.
class TCheckListBoxWrapper : public TCustomListboxWrapper
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TCheckListBoxWrapper)

public:
    using TCustomListboxWrapper::TCustomListboxWrapper;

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
    using TWinControlWrapper::TWinControlWrapper;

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
    using TObjectWrapper::TObjectWrapper;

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
    using TObjectWrapper::TObjectWrapper;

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
    using TGraphicWrapper::TGraphicWrapper;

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
    using TWinControlWrapper::TWinControlWrapper;

    QObject* GetLines() const;
};

} // namespace Automation
