#pragma once
// A popup menu drawn and operated by the graphics layer: the menu's column, with a further
// column for each open submenu to its right. Pointer: hovering opens a submenu, releasing or
// clicking on an item chooses it, a click outside every column cancels. Keys: Up/Down move
// over choosable items, Right/Enter opens a submenu, Left/Escape closes one (Escape on the
// top column cancels), Enter chooses.

#include <vector>

#include "IPopupMenu.h"
#include "Panel.h"

class PopupMenuPanel : public Panel {
public:
    enum class EState { Open, Chosen, Cancelled };

    explicit PopupMenuPanel(IPopupMenu& menu, float scale = 1.f);

    int PreferredWidth() const override;
    int PreferredHeight() const override;
    bool IsDone() const override { return mState != EState::Open; }

    void OnMouseMove(float x, float y) override;
    void OnMouseDown(float x, float y, const IMouseMod& mod) override;
    void OnMouseUp(float x, float y, const IMouseMod& mod) override;
    bool OnKeyDown(const IKeyPress& key) override;
    // The pointer left the window: closes nothing, only drops the hover.
    void OnMouseOut();
    // Closes without a choice (the window lost focus, the user clicked elsewhere).
    void Cancel();

    EState GetState() const { return mState; }
    // The (sub)menu in which an item was chosen, with its chosen item index set; null otherwise.
    IPopupMenu* GetChosenMenu() const { return mState == EState::Chosen ? mChosenMenu : nullptr; }

    // Geometry in pixels, for tests and for the window layer.
    int NColumns() const { return static_cast<int>(mColumns.size()); }
    IRECT GetColumnBounds(int column) const;
    IRECT GetItemBounds(int column, int item) const;
    int GetHighlighted(int column) const;

protected:
    void drawContents(NVGcontext* vg) override;

private:
    struct Column {
        IPopupMenu* menu;
        float x, y, w, h;
        int highlighted = -1;
    };

    Column makeColumn(IPopupMenu& menu, float x, float y) const;
    float itemHeight(const IPopupMenu::Item& item) const;
    bool hit(float x, float y, int& column, int& item) const;
    void highlight(int column, int item);
    void openSubmenu(int column);
    void choose(int column, int item);
    int nextChoosable(const Column& c, int from, int dir) const;

    IPopupMenu& mMenu;
    std::vector<Column> mColumns;
    EState mState = EState::Open;
    IPopupMenu* mChosenMenu = nullptr;
    bool mPressedInside = false;
};
