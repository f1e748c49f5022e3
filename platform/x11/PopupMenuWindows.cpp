/*
 * Keeps window i on column i of the panel, which is why Update adds and removes windows only at
 * the back of the list. The windows share one panel, so a change reported by one of them redraws
 * them all.
 */
#include "PopupMenuWindows.h"

#include "GlContextGuard.h"
#include "PanelWindow.h"
#include "PopupMenuPanel.h"

PopupMenuWindows::PopupMenuWindows(PuglWorld* world, PopupMenuPanel& panel, uintptr_t transientFor, std::string title)
    : mWorld(world)
    , mPanel(panel)
    , mTransientFor(transientFor)
    , mTitle(std::move(title))
{
    auto first = PanelWindow::Popup(world, panel, panel.GetColumnBounds(0), transientFor, mTitle.c_str(), true);
    if (!first) return;
    first->onPanelChanged = [this] { redrawAll(); };
    mWindows.push_back(std::move(first));
}

PopupMenuWindows::~PopupMenuWindows()
{
    GlContextGuard keepHostContext;
    // Cleared here while the guard lives; left to the member's own destruction, the windows would
    // go after the guard had restored the context.
    mWindows.clear();
}

bool PopupMenuWindows::WasClosed() const
{
    for (const auto& w : mWindows)
        if (w->WasClosed()) return true;
    return false;
}

void PopupMenuWindows::redrawAll()
{
    for (const auto& w : mWindows) w->Redraw();
}

// With three windows and two columns the last window is closed; with no columns the first one
// still stays.
void PopupMenuWindows::Update()
{
    if (mWindows.empty()) return;
    const bool changed = mPanel.IsDirty();
    GlContextGuard keepHostContext;
    // The panel may change while a window is made (its events are served meanwhile): the
    // columns are read afresh at every step.
    for (size_t i = 0; i < static_cast<size_t>(mPanel.NColumns()); ++i) {
        const IRECT column = mPanel.GetColumnBounds(static_cast<int>(i));
        if (i < mWindows.size()) {
            mWindows[i]->SetArea(column);
            continue;
        }
        auto w = PanelWindow::Popup(mWorld, mPanel, column, mTransientFor, mTitle.c_str(), false);
        // Later columns wait too, to keep the indices matched; the next Update tries again.
        if (!w) break;
        w->onPanelChanged = [this] { redrawAll(); };
        mWindows.push_back(std::move(w));
    }
    while (mWindows.size() > std::max<size_t>(1, static_cast<size_t>(mPanel.NColumns()))) mWindows.pop_back();
    if (changed) redrawAll();
}
