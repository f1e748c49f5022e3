/*
 * Runs a popup menu as a stack of columns, where the first shows the menu itself and each later
 * one the submenu of the item highlighted in the column before it. Pointer and key handlers turn
 * input into highlight, openSubmenu and choose, which change that stack or the state. Once the
 * state leaves Open, further input is ignored. Geometry is computed from the columns on demand, so
 * drawing and hit testing agree. The menus are referred to and not copied, so they must outlive
 * the panel.
 */
#include "PopupMenuPanel.h"

#include <algorithm>
#include <cmath>

#include "nanovg.h"

namespace {
constexpr float kFontSize = 14.f;
constexpr float kItemHeight = 22.f;
constexpr float kSeparatorHeight = 9.f;
constexpr float kTickColumn = 22.f;
constexpr float kArrowColumn = 20.f;
constexpr float kTextPad = 8.f;
constexpr float kBorder = 1.f;
constexpr float kMinWidth = 120.f;
}  // namespace

PopupMenuPanel::PopupMenuPanel(IPopupMenu& menu, float scale) : Panel(scale), mMenu(menu)
{
    // Clears a choice left from an earlier use of the same menu.
    menu.SetChosenItemIdx(-1);
    mColumns.push_back(makeColumn(menu, 0.f, 0.f));
}

float PopupMenuPanel::itemHeight(const IPopupMenu::Item& item) const
{
    return (item.GetIsSeparator() ? kSeparatorHeight : kItemHeight) * mScale;
}

// At scale 1, three items and a separator take 2 + 66 + 9 = 77 pixels. An empty menu still gets
// the height of one item.
float PopupMenuPanel::columnHeight(const IPopupMenu& menu) const
{
    float h = 2.f * kBorder * mScale;
    for (int i = 0; i < menu.NItems(); ++i) h += itemHeight(*menu.GetItem(i));
    if (menu.NItems() == 0) h += kItemHeight * mScale;
    return std::ceil(h);
}

PopupMenuPanel::Column PopupMenuPanel::makeColumn(IPopupMenu& menu, float x, float y) const
{
    float textW = 0.f;
    for (int i = 0; i < menu.NItems(); ++i)
        if (!menu.GetItem(i)->GetIsSeparator())
            textW = std::max(textW, TextWidth(menu.GetDisplayText(i).c_str(), kFontSize * mScale));
    // At scale 1, a widest text of 100 gives 100 + 22 + 20 + 8 + 2 = 152. A text of 40 gives 92
    // and falls back to the minimum of 120.
    const float w =
        std::max(kMinWidth * mScale, textW + (kTickColumn + kArrowColumn + kTextPad + 2.f * kBorder) * mScale);
    return Column{&menu, x, y, std::ceil(w), columnHeight(menu)};
}

// Measures every submenu that could open, not just those open now. The depth limit ends the
// recursion even for a menu that contains itself.
float PopupMenuPanel::tallestColumn(const IPopupMenu& menu, int depth) const
{
    float h = columnHeight(menu);
    if (depth < 8)
        for (int i = 0; i < menu.NItems(); ++i)
            if (const IPopupMenu* sub = menu.GetItem(i)->GetSubmenu()) h = std::max(h, tallestColumn(*sub, depth + 1));
    return h;
}

void PopupMenuPanel::PlaceOnScreen(float x, float y, const IRECT& screen)
{
    mScreen = screen;
    mPlaced = true;
    // One step may not be enough, since separate column heights are rounded up, so the heights are
    // measured again each time. A tallest column of 1000 on a screen 800 high scales by 0.98 * 0.8
    // = 0.784. A single step never goes below half, and the loop gives up at a scale of 0.1 or
    // after 50 steps.
    for (int shrink = 0; shrink < 50 && tallestColumn(mMenu, 0) > screen.H() && mScale > 0.1f; ++shrink)
        mScale *= std::max(0.5f, 0.98f * screen.H() / tallestColumn(mMenu, 0));
    Column top = makeColumn(mMenu, x, y);
    // Flips to the other side of the point before sliding. With the point at 950, a width of 152
    // and the screen ending at 1000, the menu moves to 798; if that were left of the screen, it
    // would end at the right edge instead.
    if (top.x + top.w > screen.R) top.x = x - top.w >= screen.L ? x - top.w : screen.R - top.w;
    if (top.y + top.h > screen.B) top.y = y - top.h >= screen.T ? y - top.h : screen.B - top.h;
    // These come last, so a menu larger than the screen loses its far end and keeps its start
    // visible.
    top.x = std::max(top.x, screen.L);
    top.y = std::max(top.y, screen.T);
    // Open submenus are dropped, because their positions and sizes belong to the old place and
    // scale.
    mColumns.assign(1, top);
    mDirty = true;
}

// Tries the parent's right side, then its left, each with a slight overlap. Where neither fits, it
// goes to the screen edge on the side with more room and covers part of the parent. Vertically it
// only slides up.
void PopupMenuPanel::placeSubmenu(Column& sub, const Column& parent) const
{
    const float overlap = 2.f * mScale;
    const float right = parent.x + parent.w - overlap, left = parent.x - sub.w + overlap;
    if (right + sub.w <= mScreen.R)
        sub.x = right;
    else if (left >= mScreen.L)
        sub.x = left;
    else
        sub.x = mScreen.R - (parent.x + parent.w) >= parent.x - mScreen.L ? mScreen.R - sub.w : mScreen.L;
    sub.x = std::max(sub.x, mScreen.L);
    if (sub.y + sub.h > mScreen.B) sub.y = mScreen.B - sub.h;
    sub.y = std::max(sub.y, mScreen.T);
}

IRECT PopupMenuPanel::GetColumnBounds(int column) const
{
    if (column < 0 || column >= NColumns()) return IRECT();
    const Column& c = mColumns[column];
    return IRECT(c.x, c.y, c.x + c.w, c.y + c.h);
}

IRECT PopupMenuPanel::GetItemBounds(int column, int item) const
{
    if (column < 0 || column >= NColumns()) return IRECT();
    const Column& c = mColumns[column];
    if (item < 0 || item >= c.menu->NItems()) return IRECT();
    float top = c.y + kBorder * mScale;
    // Separators are lower than items, so the top is the sum of the heights above and not a
    // multiple.
    for (int i = 0; i < item; ++i) top += itemHeight(*c.menu->GetItem(i));
    return IRECT(c.x + kBorder * mScale, top, c.x + c.w - kBorder * mScale, top + itemHeight(*c.menu->GetItem(item)));
}

int PopupMenuPanel::GetHighlighted(int column) const
{
    return column >= 0 && column < NColumns() ? mColumns[column].highlighted : -1;
}

int PopupMenuPanel::PreferredWidth() const
{
    float r = 0.f;
    for (const Column& c : mColumns) r = std::max(r, c.x + c.w);
    return static_cast<int>(std::ceil(r));
}

int PopupMenuPanel::PreferredHeight() const
{
    float b = 0.f;
    for (const Column& c : mColumns) b = std::max(b, c.y + c.h);
    return static_cast<int>(std::ceil(b));
}

bool PopupMenuPanel::hit(float x, float y, int& column, int& item) const
{
    // Later columns lie over earlier ones.
    for (int c = NColumns() - 1; c >= 0; --c) {
        if (!GetColumnBounds(c).Contains(x, y)) continue;
        column = c;
        // The item stays -1 over the border. The point still counts as inside the column, so a
        // click there does not cancel the menu.
        item = -1;
        for (int i = 0; i < mColumns[c].menu->NItems(); ++i)
            if (GetItemBounds(c, i).Contains(x, y)) item = i;
        return true;
    }
    return false;
}

void PopupMenuPanel::highlight(int column, int item)
{
    Column& c = mColumns[column];
    const IPopupMenu::Item* it = c.menu->GetItem(item);
    // Separators and other items that cannot be chosen clear the highlight.
    const int next = it && it->GetIsChoosable() ? item : -1;
    if (c.highlighted == next && next >= 0) return;  // keeps its open submenu
    // Any other change of highlight closes the columns to the right, since they belonged to the
    // item highlighted before.
    mColumns.resize(column + 1);
    mColumns[column].highlighted = next;
    mDirty = true;
}

void PopupMenuPanel::openSubmenu(int column)
{
    Column& c = mColumns[column];
    const IPopupMenu::Item* item = c.menu->GetItem(c.highlighted);
    if (!item || !item->GetSubmenu()) return;
    const IRECT r = GetItemBounds(column, c.highlighted);
    // Raised by the border's width, so that the submenu's first item lines up with the item that
    // opened it.
    Column sub = makeColumn(*item->GetSubmenu(), c.x + c.w - 2.f * mScale, r.T - kBorder * mScale);
    // Must run before the push_back below, which may move the columns and leave c dangling.
    if (mPlaced) placeSubmenu(sub, c);
    mColumns.resize(column + 1);
    mColumns.push_back(sub);
    mDirty = true;
}

void PopupMenuPanel::choose(int column, int item)
{
    Column& c = mColumns[column];
    const IPopupMenu::Item* it = c.menu->GetItem(item);
    if (!it || !it->GetIsChoosable() || it->GetSubmenu()) return;
    // The index is set on the menu that holds the item, which may be a submenu; GetChosenMenu
    // tells the caller which one.
    c.menu->SetChosenItemIdx(item);
    mChosenMenu = c.menu;
    mState = EState::Chosen;
    mDirty = true;
}

void PopupMenuPanel::Cancel()
{
    // A choice already made stands if the window loses focus afterwards.
    if (mState != EState::Open) return;
    mState = EState::Cancelled;
    mChosenMenu = nullptr;
    mDirty = true;
}

int PopupMenuPanel::nextChoosable(const Column& c, int from, int dir) const
{
    const int n = c.menu->NItems();
    if (n == 0) return -1;
    int i = from;
    for (int k = 0; k < n; ++k) {
        // Wraps at both ends: with five items, going down from 4 gives (4 + 1 + 5) % 5 = 0, and
        // going up from 0 gives 4. With no highlight it starts at the first or last item. The n
        // steps end on the starting item itself, so a lone choosable item keeps the highlight.
        i = i < 0 ? (dir > 0 ? 0 : n - 1) : (i + dir + n) % n;
        if (c.menu->GetItem(i)->GetIsChoosable()) return i;
    }
    return -1;
}

void PopupMenuPanel::OnMouseMove(float x, float y)
{
    if (IsDone()) return;
    int column = -1, item = -1;
    if (!hit(x, y, column, item)) return;
    highlight(column, item);
    // Opens only when this is the last column. Otherwise the submenu is already there, and moving
    // within its item would rebuild it and lose its highlight.
    if (mColumns[column].highlighted >= 0 && NColumns() == column + 1) openSubmenu(column);
}

void PopupMenuPanel::OnMouseOut()
{
    if (IsDone() || mColumns.empty()) return;
    Column& last = mColumns.back();
    const IPopupMenu::Item* item = last.menu->GetItem(last.highlighted);
    // An item with a submenu keeps its highlight, so the submenu still opens by key.
    if (item && !item->GetSubmenu()) {
        last.highlighted = -1;
        mDirty = true;
    }
}

void PopupMenuPanel::OnMouseDown(float x, float y, const IMouseMod&)
{
    if (IsDone()) return;
    int column = -1, item = -1;
    if (!hit(x, y, column, item)) {
        Cancel();
        return;
    }
    // Lets the next release choose. Without a press inside first, a release is ignored.
    mPressedInside = true;
    highlight(column, item);
    if (mColumns[column].highlighted >= 0 && NColumns() == column + 1) openSubmenu(column);
}

void PopupMenuPanel::OnMouseUp(float x, float y, const IMouseMod&)
{
    // The release of the click that opened the menu chooses nothing.
    if (IsDone() || !mPressedInside) return;
    mPressedInside = false;
    int column = -1, item = -1;
    if (hit(x, y, column, item) && item >= 0) choose(column, item);
}

bool PopupMenuPanel::OnKeyDown(const IKeyPress& key)
{
    if (IsDone()) return false;
    // Keys act on the deepest open column.
    const int column = NColumns() - 1;
    Column& c = mColumns[column];
    switch (key.VK) {
    case kVK_DOWN:
    case kVK_UP: {
        const int next = nextChoosable(c, c.highlighted, key.VK == kVK_DOWN ? 1 : -1);
        if (next != c.highlighted) {
            c.highlighted = next;
            mDirty = true;
        }
        return true;
    }
    case kVK_RIGHT: {
        const IPopupMenu::Item* item = c.menu->GetItem(c.highlighted);
        if (item && item->GetSubmenu()) {
            openSubmenu(column);
            // Fetched anew, because openSubmenu added a column and c may no longer be valid.
            Column& sub = mColumns.back();
            sub.highlighted = nextChoosable(sub, -1, 1);
        }
        return true;
    }
    case kVK_LEFT:
        if (column > 0) {
            // The parent's highlight was left in place, so the keys continue from the item that
            // had opened the submenu.
            mColumns.pop_back();
            mDirty = true;
        }
        return true;
    case kVK_ESCAPE:
        if (column > 0) {
            mColumns.pop_back();
            mDirty = true;
        } else {
            Cancel();
        }
        return true;
    case kVK_RETURN:
    case kVK_SPACE: {
        const IPopupMenu::Item* item = c.menu->GetItem(c.highlighted);
        if (!item) return true;
        if (item->GetSubmenu()) {
            openSubmenu(column);
            Column& sub = mColumns.back();
            sub.highlighted = nextChoosable(sub, -1, 1);
        } else {
            choose(column, c.highlighted);
        }
        return true;
    }
    default: return false;
    }
}

void PopupMenuPanel::drawContents(NVGcontext* vg)
{
    const float s = mScale;
    nvgFontFace(vg, fontName());
    nvgFontSize(vg, kFontSize * s);
    nvgTextAlign(vg, NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
    // Painted in the order of opening, so that overlaps look the way hit resolves them, with the
    // later column on top.
    for (int ci = 0; ci < NColumns(); ++ci) {
        const Column& c = mColumns[ci];
        nvgBeginPath(vg);
        nvgRect(vg, c.x, c.y, c.w, c.h);
        nvgFillColor(vg, nvgRGBA(246, 246, 246, 255));
        nvgFill(vg);
        nvgBeginPath(vg);
        nvgRect(vg, c.x + 0.5f * s, c.y + 0.5f * s, c.w - s, c.h - s);
        nvgStrokeColor(vg, nvgRGBA(120, 120, 120, 255));
        nvgStrokeWidth(vg, s);
        nvgStroke(vg);
        const int open = ci + 1 < NColumns() ? c.highlighted : -1;
        for (int i = 0; i < c.menu->NItems(); ++i) {
            const IPopupMenu::Item& item = *c.menu->GetItem(i);
            const IRECT r = GetItemBounds(ci, i);
            if (item.GetIsSeparator()) {
                nvgBeginPath(vg);
                nvgMoveTo(vg, r.L + 4.f * s, r.MH());
                nvgLineTo(vg, r.R - 4.f * s, r.MH());
                nvgStrokeColor(vg, nvgRGBA(190, 190, 190, 255));
                nvgStrokeWidth(vg, s);
                nvgStroke(vg);
                continue;
            }
            const bool lit = i == c.highlighted || i == open;
            if (lit) {
                nvgBeginPath(vg);
                nvgRect(vg, r.L, r.T, r.W(), r.H());
                nvgFillColor(vg, nvgRGBA(52, 110, 200, 255));
                nvgFill(vg);
            }
            const NVGcolor ink = !item.GetEnabled() ? nvgRGBA(150, 150, 150, 255)
                                 : lit              ? nvgRGBA(255, 255, 255, 255)
                                                    : nvgRGBA(20, 20, 20, 255);
            if (item.GetChecked()) {
                const float cx = r.L + 0.5f * kTickColumn * s, cy = r.MH();
                nvgBeginPath(vg);
                nvgMoveTo(vg, cx - 5.f * s, cy);
                nvgLineTo(vg, cx - 1.5f * s, cy + 4.f * s);
                nvgLineTo(vg, cx + 5.f * s, cy - 4.f * s);
                nvgStrokeColor(vg, ink);
                nvgStrokeWidth(vg, 1.8f * s);
                nvgStroke(vg);
            }
            // The submenu arrow below is filled with this same colour.
            nvgFillColor(vg, ink);
            // The tick's column is left free on unchecked items too, which keeps the texts
            // aligned.
            nvgText(vg, r.L + kTickColumn * s, r.MH(), c.menu->GetDisplayText(i).c_str(), nullptr);
            if (item.GetSubmenu()) {
                const float ax = r.R - 0.5f * kArrowColumn * s, ay = r.MH();
                nvgBeginPath(vg);
                nvgMoveTo(vg, ax - 3.f * s, ay - 5.f * s);
                nvgLineTo(vg, ax + 3.f * s, ay);
                nvgLineTo(vg, ax - 3.f * s, ay + 5.f * s);
                nvgClosePath(vg);
                nvgFill(vg);
            }
        }
    }
}
