#pragma once
// A menu of items, separators and submenus. The chosen item is recorded in the menu (or
// submenu) where it was chosen.

#include <memory>
#include <string>
#include <vector>

class IPopupMenu {
public:
    class Item {
    public:
        enum Flags { kNoFlags = 0, kDisabled = 1 << 0, kTitle = 1 << 1, kChecked = 1 << 2, kSeparator = 1 << 3 };

        Item(const char* text, int flags = kNoFlags, int tag = -1);
        Item(const char* text, IPopupMenu* submenu);

        const char* GetText() const { return mText.c_str(); }
        void SetText(const char* text) { mText = text ? text : ""; }
        int GetFlags() const { return mFlags; }
        bool GetEnabled() const { return (mFlags & kDisabled) == 0; }
        bool GetChecked() const { return (mFlags & kChecked) != 0; }
        bool GetIsTitle() const { return (mFlags & kTitle) != 0; }
        bool GetIsSeparator() const { return (mFlags & kSeparator) != 0; }
        // Separators, titles and disabled items cannot be chosen.
        bool GetIsChoosable() const { return GetEnabled() && !GetIsSeparator() && !GetIsTitle(); }
        void SetEnabled(bool enabled) { setFlag(kDisabled, !enabled); }
        void SetChecked(bool checked) { setFlag(kChecked, checked); }
        int GetTag() const { return mTag; }
        IPopupMenu* GetSubmenu() const { return mSubmenu.get(); }

    private:
        void setFlag(int flag, bool on) { mFlags = on ? (mFlags | flag) : (mFlags & ~flag); }

        std::string mText;
        int mFlags = kNoFlags;
        int mTag = -1;
        std::unique_ptr<IPopupMenu> mSubmenu;
    };

    // prefix: 0 none, 1 "1: ", 2 "1. " before every item text.
    explicit IPopupMenu(const char* title = "", int prefix = 0, bool multicheck = false);
    IPopupMenu(const IPopupMenu&) = delete;
    IPopupMenu& operator=(const IPopupMenu&) = delete;

    // Inserts at the position; a negative position or one past the end appends. The submenu
    // is owned by the new item. Each returns the item.
    Item* AddItem(const char* text, int index = -1, int itemFlags = Item::kNoFlags);
    Item* AddItem(const char* text, int index, IPopupMenu* submenu);
    Item* AddItem(const char* text, IPopupMenu* submenu) { return AddItem(text, -1, submenu); }
    Item* AddSeparator(int index = -1);

    int NItems() const { return static_cast<int>(mItems.size()); }
    Item* GetItem(int index) const;
    const char* GetItemText(int index) const;
    void RemoveEmptySubmenus();
    void Clear()
    {
        mItems.clear();
        mChosenItemIdx = -1;
    }

    // Ticks exactly this item when the menu allows only one tick, else toggles it.
    void CheckItem(int index, bool checked);
    void CheckItemAlone(int index);
    bool IsItemChecked(int index) const;
    void SetItemEnabled(int index, bool enabled);

    const char* GetRootTitle() const { return mTitle.c_str(); }
    void SetRootTitle(const char* title) { mTitle = title ? title : ""; }
    int GetPrefix() const { return mPrefix; }
    bool GetMultiCheck() const { return mMultiCheck; }
    // The item text as shown, with the numbering prefix.
    std::string GetDisplayText(int index) const;

    int GetChosenItemIdx() const { return mChosenItemIdx; }
    void SetChosenItemIdx(int index) { mChosenItemIdx = index; }
    Item* GetChosenItem() const { return GetItem(mChosenItemIdx); }

private:
    Item* insert(std::unique_ptr<Item> item, int index);

    std::string mTitle;
    int mPrefix = 0;
    bool mMultiCheck = false;
    int mChosenItemIdx = -1;
    std::vector<std::unique_ptr<Item>> mItems;
};
