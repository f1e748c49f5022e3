/*
 * Holds a menu's items in order and answers questions about them by index. Additions go through
 * insert and single-item lookups through GetItem, whose null for a bad index turns the setters
 * into no-ops and the queries into empty or false answers. Each item is a separate heap object, so
 * a returned Item pointer survives later insertions.
 */
#include "IPopupMenu.h"

IPopupMenu::Item::Item(const char* text, int flags, int tag) : mText(text ? text : ""), mFlags(flags), mTag(tag) {}

IPopupMenu::Item::Item(const char* text, IPopupMenu* submenu) : mText(text ? text : ""), mSubmenu(submenu) {}

IPopupMenu::IPopupMenu(const char* title, int prefix, bool multicheck)
    : mTitle(title ? title : "")
    , mPrefix(prefix)
    , mMultiCheck(multicheck)
{
}

IPopupMenu::Item* IPopupMenu::insert(std::unique_ptr<Item> item, int index)
{
    // Taken before the move, which leaves item null.
    Item* raw = item.get();
    if (index < 0 || index >= NItems())
        mItems.push_back(std::move(item));
    else
        mItems.insert(mItems.begin() + index, std::move(item));
    return raw;
}

IPopupMenu::Item* IPopupMenu::AddItem(const char* text, int index, int itemFlags)
{
    return insert(std::make_unique<Item>(text, itemFlags), index);
}

IPopupMenu::Item* IPopupMenu::AddItem(const char* text, int index, IPopupMenu* submenu)
{
    return insert(std::make_unique<Item>(text, submenu), index);
}

IPopupMenu::Item* IPopupMenu::AddSeparator(int index)
{
    return insert(std::make_unique<Item>("", Item::kSeparator), index);
}

IPopupMenu::Item* IPopupMenu::GetItem(int index) const
{
    return index >= 0 && index < NItems() ? mItems[index].get() : nullptr;
}

const char* IPopupMenu::GetItemText(int index) const
{
    const Item* item = GetItem(index);
    return item ? item->GetText() : "";
}

void IPopupMenu::RemoveEmptySubmenus()
{
    // Looks at this level only, without descending into submenus. Plain items have no submenu and
    // stay; later items move down an index.
    std::erase_if(mItems, [](const std::unique_ptr<Item>& item) {
        return item->GetSubmenu() && item->GetSubmenu()->NItems() == 0;
    });
}

void IPopupMenu::CheckItem(int index, bool checked)
{
    if (Item* item = GetItem(index)) item->SetChecked(checked);
}

void IPopupMenu::CheckItemAlone(int index)
{
    // An index outside the menu matches nothing and so clears every tick.
    for (int i = 0; i < NItems(); ++i) mItems[i]->SetChecked(i == index);
}

bool IPopupMenu::IsItemChecked(int index) const
{
    const Item* item = GetItem(index);
    return item && item->GetChecked();
}

void IPopupMenu::SetItemEnabled(int index, bool enabled)
{
    if (Item* item = GetItem(index)) item->SetEnabled(enabled);
}

std::string IPopupMenu::GetDisplayText(int index) const
{
    const Item* item = GetItem(index);
    if (!item) return "";
    // Numbers follow position and start at one: index 2 shows "3: " with prefix 1, and a separator
    // uses up a number too.
    if (mPrefix == 1) return std::to_string(index + 1) + ": " + item->GetText();
    if (mPrefix == 2) return std::to_string(index + 1) + ". " + item->GetText();
    return item->GetText();
}
