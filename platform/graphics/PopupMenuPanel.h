#pragma once
// A popup menu drawn and operated by the graphics layer: the menu's column, with a further
// column for each open submenu beside it. Pointer: hovering opens a submenu, releasing or
// clicking on an item chooses it, a click outside every column cancels. Keys: Up/Down move
// over choosable items, Right/Enter opens a submenu, Left/Escape closes one (Escape on the
// top column cancels), Enter chooses.
//
// Placed on a screen, the panel's coordinates are the screen's and every column stays on it;
// unplaced, the menu starts at 0, 0 and its submenus open to the right.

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

    // At the point, or left of or above it where it does not fit; its submenus then open right
    // of their item, or left of their menu where they do not fit, and move up where they do
    // not fit below. A menu whose tallest submenu is taller than the screen is made smaller.
    void PlaceOnScreen(float x, float y, const IRECT& screen);
    float GetScale() const { return mScale; }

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
    float columnHeight(const IPopupMenu& menu) const;
    float tallestColumn(const IPopupMenu& menu, int depth) const;
    void placeSubmenu(Column& sub, const Column& parent) const;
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
    bool mPlaced = false;
    IRECT mScreen;
};
