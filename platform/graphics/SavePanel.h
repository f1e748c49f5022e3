#pragma once
// A save dialog drawn and operated by the graphics layer, for desktops that offer none: a
// name field (it has the keys), the folder's path, a list of its subfolders and of its files
// of the extensions asked for, and Save and Cancel. A double click opens a folder (".." the
// one above), a click on a file takes its name; Enter saves, Escape cancels, Up and Down move
// over the list. A name that is a folder opens it; one of an existing file asks first: the
// window shows the question and answers with Confirm.

#include <chrono>
#include <string>
#include <vector>

#include "Panel.h"
#include "TextField.h"

class SavePanel : public Panel {
public:
    enum class EState { Open, Confirming, Chosen, Cancelled };
    struct Entry {
        std::string name;
        bool folder;
    };

    // extensions: space-separated, without dots; none lists every file.
    SavePanel(const std::string& folder, const std::string& name, const std::string& extensions, float scale = 1.f);

    int PreferredWidth() const override;
    int PreferredHeight() const override;
    bool IsDone() const override { return mState == EState::Chosen || mState == EState::Cancelled; }

    void OnMouseMove(float x, float y) override;
    void OnMouseDown(float x, float y, const IMouseMod& mod) override;
    void OnMouseUp(float x, float y, const IMouseMod& mod) override;
    bool OnKeyDown(const IKeyPress& key) override;
    void OnMouseWheel(float x, float y, float delta) override;
    void OnPaste(const std::string& text) override;

    // Saves under the name in the field (Enter, the Save button).
    void Save();
    void Cancel();
    // The answer to the question about the existing file: replace it, or go on choosing.
    void Confirm(bool replace);
    void OpenFolder(const std::string& folder);

    EState GetState() const { return mState; }
    // The file chosen, or the one asked about.
    const std::string& GetPath() const { return mPath; }
    const std::string& GetFolder() const { return mFolder; }
    const std::string& GetError() const { return mError; }
    const TextField& GetNameField() const { return mName; }
    const std::vector<Entry>& GetEntries() const { return mEntries; }

    // Geometry in pixels, for tests.
    IRECT GetNameBounds() const { return mNameBox; }
    // The row of the entry while it is scrolled into view; empty otherwise.
    IRECT GetEntryBounds(int entry) const;
    IRECT GetSaveButton() const { return mSaveButton; }
    IRECT GetCancelButton() const { return mCancelButton; }

protected:
    void drawContents(NVGcontext* vg) override;

private:
    void list();
    int entryAt(float x, float y) const;
    int visibleRows() const;
    void scrollTo(int entry);
    void highlight(int entry);
    TextField::Look nameLook() const;

    std::string mFolder;
    std::vector<std::string> mExtensions;
    std::vector<Entry> mEntries;
    TextField mName;
    EState mState = EState::Open;
    std::string mPath, mError;

    float mWidth = 0.f, mHeight = 0.f;
    IRECT mNameBox, mFolderLine, mListBox, mErrorLine, mSaveButton, mCancelButton;
    int mFirstRow = 0;
    int mHighlighted = -1;
    int mHoveredButton = -1, mPressedButton = -1;
    bool mSelectingName = false;
    int mLastClicked = -1;
    std::chrono::steady_clock::time_point mLastClickTime;
};
