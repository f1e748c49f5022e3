/*
 * Lets the user pick a file to save to, from a name field and a list of one folder's entries.
 * Double clicks, Enter and the Save button all lead to Save, which either opens a folder, shows an
 * error or settles on a path. A path that names an existing file puts the panel in a confirming
 * state, in which mouse presses and keys are ignored until Confirm or Cancel is called. The
 * highlight, the scroll position and the last click are indices into the current list. The layout
 * is fixed in the constructor, from the top down.
 */
#include "SavePanel.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "nanovg.h"

namespace fs = std::filesystem;

namespace {
constexpr float kMargin = 14.f;
constexpr float kWidth = 520.f;
constexpr float kFontSize = 15.f;
constexpr float kSmallFontSize = 13.f;
constexpr float kLabelWidth = 52.f;
constexpr float kGap = 8.f;
constexpr float kLineHeight = 18.f;
constexpr float kRowHeight = 22.f;
constexpr int kRows = 12;
constexpr float kButtonW = 88.f;
constexpr float kButtonH = 28.f;
constexpr float kScrollbarW = 6.f;
// A folder of more entries than this shows its first ones.
constexpr size_t kMaxEntries = 10000;
constexpr auto kDoubleClick = std::chrono::milliseconds(400);

std::string lower(std::string s)
{
    // The cast matters: tolower is undefined for the negative values that a plain char can have.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The folder itself, without a separator at its end, "/" for the root.
std::string folderText(const fs::path& folder)
{
    // A path such as /a/b/../ becomes /a/ here and then /a. The loop stops at one character so
    // that the root keeps its slash.
    std::string s = folder.lexically_normal().string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s.empty() ? "/" : s;
}

std::string quoted(const std::string& s)
{
    std::string q(1, '"');
    q.append(s).push_back('"');
    return q;
}

bool isFolder(const fs::path& p)
{
    // With an error code the test does not throw; a path that cannot be examined counts as no
    // folder.
    std::error_code ec;
    return fs::is_directory(p, ec);
}

NVGcolor rgba(int r, int g, int b, int a = 255)
{
    return nvgRGBA(static_cast<unsigned char>(r), static_cast<unsigned char>(g), static_cast<unsigned char>(b),
                   static_cast<unsigned char>(a));
}
}  // namespace

SavePanel::SavePanel(const std::string& folder, const std::string& name, const std::string& extensions, float scale)
    : Panel(scale)
{
    std::istringstream words(extensions);
    // Extensions come as words parted by white space, without a dot, and are kept in lower case
    // for the comparison in list.
    for (std::string e; words >> e;) mExtensions.push_back(lower(e));
    const float s = mScale;
    mWidth = std::round(kWidth * s);
    float y = std::round(kMargin * s);
    const float fieldH = std::round(kFontSize * s + 2.f * TextField::Padding(kFontSize * s));
    mNameBox = IRECT(std::round((kMargin + kLabelWidth) * s), y, mWidth - std::round(kMargin * s), y + fieldH);
    y = mNameBox.B + std::round(kGap * s);
    mFolderLine = IRECT(kMargin * s, y, mWidth - kMargin * s, y + kLineHeight * s);
    y = mFolderLine.B + std::round(4.f * s);
    // At scale 1 this is 12 * 22 + 2 = 266 pixels, the 2 being the border above and below the
    // rows.
    mListBox = IRECT(kMargin * s, y, mWidth - kMargin * s, y + std::round((kRows * kRowHeight + 2.f) * s));
    y = mListBox.B + std::round(4.f * s);
    mErrorLine = IRECT(kMargin * s, y, mWidth - kMargin * s, y + kLineHeight * s);
    y = mErrorLine.B + std::round(kGap * s);
    const float right = mWidth - std::round(kMargin * s);
    mSaveButton = IRECT(right - kButtonW * s, y, right, y + kButtonH * s);
    // Placed from the Save button leftwards, with a gap of 10 between them.
    mCancelButton = IRECT(mSaveButton.L - (kButtonW + 10.f) * s, y, mSaveButton.L - 10.f * s, y + kButtonH * s);
    mHeight = std::round(mSaveButton.B + kMargin * s);

    std::string start = folder;
    // Only an absolute path to an existing folder is taken as given. Otherwise HOME is used under
    // the same conditions, and the root if that fails too.
    if (start.empty() || start[0] != '/' || !isFolder(start)) {
        const char* home = std::getenv("HOME");
        start = home && home[0] == '/' && isFolder(home) ? home : "/";
    }
    OpenFolder(start);
    mName.Reset(name, true);
    mName.Layout(mNameBox, nameLook());
}

int SavePanel::PreferredWidth() const
{
    return static_cast<int>(mWidth);
}

int SavePanel::PreferredHeight() const
{
    return static_cast<int>(mHeight);
}

TextField::Look SavePanel::nameLook() const
{
    TextField::Look look;
    look.textSize = kFontSize * mScale;
    return look;
}

void SavePanel::OpenFolder(const std::string& folder)
{
    mFolder = folderText(folder);
    mError.clear();
    list();
    // The scroll position and the highlight refer to the previous folder's entries, so both start
    // over.
    mFirstRow = 0;
    mHighlighted = -1;
    mDirty = true;
}

// Rebuilds the entries: the parent first, then folders, then files, each group sorted without
// regard to ASCII case. Names that start with a dot are left out. If reading fails midway, the
// entries found so far are kept.
void SavePanel::list()
{
    mEntries.clear();
    std::vector<Entry> folders, files;
    std::error_code ec;
    for (fs::directory_iterator it(mFolder, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
         it.increment(ec)) {
        if (folders.size() + files.size() >= kMaxEntries) break;
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.') continue;
        // Separate from ec, which controls the loop, so that one entry of unreadable type is
        // skipped and does not end the listing.
        std::error_code typeError;
        if (it->is_directory(typeError)) {
            folders.push_back({name, true});
            continue;
        }
        if (!it->is_regular_file(typeError)) continue;
        // The path's extension includes its dot: Photo.PNG gives .png, which matches the wanted
        // word png.
        const std::string extension = lower(it->path().extension().string());
        const bool wanted = mExtensions.empty() || std::any_of(mExtensions.begin(), mExtensions.end(),
                                                               [&](auto& e) { return extension == "." + e; });
        if (wanted) files.push_back({name, false});
    }
    auto byName = [](const Entry& a, const Entry& b) { return lower(a.name) < lower(b.name); };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    // The root has no parent to go to.
    if (mFolder != "/") mEntries.push_back({"..", true});
    mEntries.insert(mEntries.end(), folders.begin(), folders.end());
    mEntries.insert(mEntries.end(), files.begin(), files.end());
}

int SavePanel::visibleRows() const
{
    return kRows;
}

IRECT SavePanel::GetEntryBounds(int entry) const
{
    const int row = entry - mFirstRow;
    // Entries scrolled out of view have no bounds, just like indices that do not exist.
    if (entry < 0 || entry >= static_cast<int>(mEntries.size()) || row < 0 || row >= visibleRows()) return IRECT();
    // At scale 1 the third visible row starts 1 + 2 * 22 = 45 pixels below the list's top. The
    // right side leaves 9 pixels for the scrollbar and its margins.
    const float top = mListBox.T + mScale + row * kRowHeight * mScale;
    return IRECT(mListBox.L + mScale, top, mListBox.R - (1.f + kScrollbarW + 2.f) * mScale, top + kRowHeight * mScale);
}

int SavePanel::entryAt(float x, float y) const
{
    for (int i = mFirstRow; i < std::min<int>(mEntries.size(), mFirstRow + visibleRows()); ++i)
        if (GetEntryBounds(i).Contains(x, y)) return i;
    return -1;
}

void SavePanel::scrollTo(int entry)
{
    if (entry < mFirstRow) mFirstRow = entry;
    // Scrolls just far enough: with 12 rows and the first at 0, entry 15 moves the first row to 15
    // - 12 + 1 = 4, which puts it at the bottom.
    if (entry >= mFirstRow + visibleRows()) mFirstRow = entry - visibleRows() + 1;
    // A list shorter than the box gives an upper limit of 0 and does not scroll.
    mFirstRow = std::clamp(mFirstRow, 0, std::max(0, static_cast<int>(mEntries.size()) - visibleRows()));
}

void SavePanel::highlight(int entry)
{
    mHighlighted = entry;
    if (entry < 0) return;
    scrollTo(entry);
    // A file chosen in the list is the name to save under.
    if (!mEntries[entry].folder) mName.Reset(mEntries[entry].name, false);
}

// Decides what the typed name means. An existing folder is opened, and a name ending in a slash is
// accepted only as a folder. Anything else needs an existing parent folder; a new file is chosen
// at once, while an existing one waits for confirmation.
void SavePanel::Save()
{
    if (mState != EState::Open) return;
    const std::string name = mName.GetText();
    // A name of blanks only is ignored without an error. The test also guarantees a character for
    // name[0] and name.back() below.
    if (name.find_first_not_of(" \t") == std::string::npos) return;
    // A name starting with a slash stands on its own; any other is relative to the folder shown.
    // So ../x in /a/b means /a/x.
    const fs::path target = (name[0] == '/' ? fs::path(name) : fs::path(mFolder) / name).lexically_normal();
    if (name.back() == '/' || isFolder(target)) {
        if (isFolder(target)) {
            OpenFolder(target.string());
            mName.Reset("", false);
        } else {
            mError = "There is no folder " + quoted(folderText(target)) + ".";
        }
        mDirty = true;
        return;
    }
    const fs::path parent = target.parent_path();
    std::error_code ec;
    if (!isFolder(parent)) {
        mError = "There is no folder " + quoted(folderText(parent)) + ".";
    } else if (fs::exists(target, ec)) {
        // Only regular files can be replaced; a socket or a device, for example, ends in the error
        // below.
        if (fs::is_regular_file(target, ec)) {
            mPath = target.string();
            mState = EState::Confirming;
        } else {
            mError = quoted(target.filename().string()) + " cannot be replaced.";
        }
    } else {
        mPath = target.string();
        mState = EState::Chosen;
    }
    mDirty = true;
}

void SavePanel::Cancel()
{
    if (IsDone()) return;
    mState = EState::Cancelled;
    mPath.clear();
    mDirty = true;
}

void SavePanel::Confirm(bool replace)
{
    if (mState != EState::Confirming) return;
    // Declining returns to the open panel with its folder and name as they were, so the user can
    // try another name.
    mState = replace ? EState::Chosen : EState::Open;
    if (!replace) mPath.clear();
    mDirty = true;
}

void SavePanel::OnMouseMove(float x, float y)
{
    if (mSelectingName) {
        // Moves the caret but keeps the other end of the selection, for as long as the button is
        // held after a press in the name field.
        mName.SetCaret(mName.PositionAt(x), true);
        mDirty = true;
    }
    // 0 stands for Save, 1 for Cancel and -1 for neither, as in mPressedButton.
    const int hovered = mSaveButton.Contains(x, y) ? 0 : mCancelButton.Contains(x, y) ? 1 : -1;
    if (hovered != mHoveredButton) {
        mHoveredButton = hovered;
        mDirty = true;
    }
}

void SavePanel::OnMouseDown(float x, float y, const IMouseMod& mod)
{
    if (mState != EState::Open || !mod.L) return;
    mDirty = true;
    if (mNameBox.Contains(x, y)) {
        mName.SetCaret(mName.PositionAt(x), mod.S);
        mSelectingName = true;
        return;
    }
    if (mSaveButton.Contains(x, y) || mCancelButton.Contains(x, y)) {
        // A press is only noted here. The button acts on release, and only if the pointer is still
        // over it, so dragging away takes the click back.
        mPressedButton = mSaveButton.Contains(x, y) ? 0 : 1;
        return;
    }
    const int entry = entryAt(x, y);
    if (entry < 0) return;
    const auto now = std::chrono::steady_clock::now();
    const bool twice = entry == mLastClicked && now - mLastClickTime < kDoubleClick;
    // After a double click the memory is cleared, so a third quick click starts a new pair. This
    // matters when a folder was opened, because the same index then means another entry.
    mLastClicked = twice ? -1 : entry;
    mLastClickTime = now;
    // Comes before Save below, since for a file it puts the clicked name into the field that Save
    // reads.
    highlight(entry);
    if (twice && mEntries[entry].folder) {
        const fs::path to =
            mEntries[entry].name == ".." ? fs::path(mFolder).parent_path() : fs::path(mFolder) / mEntries[entry].name;
        OpenFolder(to.string());
    } else if (twice) {
        Save();
    }
}

void SavePanel::OnMouseUp(float x, float y, const IMouseMod&)
{
    mSelectingName = false;
    // Taken and cleared before acting, so a press is used by one release only.
    const int pressed = mPressedButton;
    mPressedButton = -1;
    mDirty = true;
    if (pressed == 0 && mSaveButton.Contains(x, y)) Save();
    if (pressed == 1 && mCancelButton.Contains(x, y)) Cancel();
}

void SavePanel::OnMouseWheel(float x, float y, float delta)
{
    if (!mListBox.Contains(x, y)) return;
    const int max = std::max(0, static_cast<int>(mEntries.size()) - visibleRows());
    // One unit of the wheel moves three rows: from row 5, a delta of 1 leads to row 2. A delta of
    // 0.1 gives 0.3, which rounds to no movement.
    mFirstRow = std::clamp(mFirstRow - static_cast<int>(std::lround(3.f * delta)), 0, max);
    mDirty = true;
}

bool SavePanel::OnKeyDown(const IKeyPress& key)
{
    if (mState != EState::Open) return false;
    mDirty = true;
    // Up and Down go to the list before the name field can see them. With nothing highlighted,
    // Down starts at the first entry and Up at the last; at the ends the highlight stays put.
    if ((key.VK == kVK_UP || key.VK == kVK_DOWN) && !mEntries.empty()) {
        const int last = static_cast<int>(mEntries.size()) - 1;
        highlight(mHighlighted < 0 ? (key.VK == kVK_DOWN ? 0 : last)
                                   : std::clamp(mHighlighted + (key.VK == kVK_DOWN ? 1 : -1), 0, last));
        mName.Layout(mNameBox, nameLook());
        return true;
    }
    switch (mName.OnKey(key)) {
    case TextField::EKey::Ignored: return false;
    case TextField::EKey::Accept: Save(); break;
    case TextField::EKey::Cancel: Cancel(); break;
    case TextField::EKey::Copy:
        // The text only waits here; the window collects it through TakeCopiedText. A paste works
        // the other way round, with a request that OnPaste answers later.
        mCopied = mName.GetCopied();
        mCopyPending = true;
        break;
    case TextField::EKey::Paste: mPastePending = true; break;
    case TextField::EKey::Handled: mError.clear(); break;
    }
    mName.Layout(mNameBox, nameLook());
    return true;
}

void SavePanel::OnPaste(const std::string& text)
{
    if (mState != EState::Open) return;
    mName.Insert(text);
    mName.Layout(mNameBox, nameLook());
    mDirty = true;
}

void SavePanel::drawContents(NVGcontext* vg)
{
    const float s = mScale;
    const int font = nvgFindFont(vg, fontName());
    nvgBeginPath(vg);
    nvgRect(vg, 0.f, 0.f, mWidth, mHeight);
    nvgFillColor(vg, rgba(240, 240, 240));
    nvgFill(vg);
    nvgFontFace(vg, fontName());
    nvgTextAlign(vg, NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
    nvgFontSize(vg, kFontSize * s);
    nvgFillColor(vg, rgba(20, 20, 20));
    nvgText(vg, kMargin * s, mNameBox.MH(), "Name:", nullptr);

    mName.Layout(mNameBox, nameLook());
    mName.Draw(vg, font, mNameBox, nameLook());

    // The folder, its start given up first where it is too long.
    nvgFontSize(vg, kSmallFontSize * s);
    nvgFillColor(vg, rgba(80, 80, 80));
    std::string shown = "In: " + mFolder;
    // Each pass drops one more character from the front and measures again, until the text fits or
    // the folder's name is used up. The inner loop skips UTF-8 continuation bytes, which have 10
    // as their top bits, so that a cut does not split a character.
    for (size_t cut = 1; TextWidth(shown.c_str(), kSmallFontSize * s) > mFolderLine.W() && cut < mFolder.size();
         ++cut) {
        while (cut < mFolder.size() && (static_cast<unsigned char>(mFolder[cut]) & 0xC0) == 0x80) ++cut;
        shown = "In: \xE2\x80\xA6" + mFolder.substr(cut);
    }
    nvgText(vg, mFolderLine.L, mFolderLine.MH(), shown.c_str(), nullptr);

    nvgBeginPath(vg);
    nvgRect(vg, mListBox.L, mListBox.T, mListBox.W(), mListBox.H());
    nvgFillColor(vg, rgba(255, 255, 255));
    nvgFill(vg);
    nvgStrokeColor(vg, rgba(150, 150, 150));
    nvgStrokeWidth(vg, s);
    nvgStroke(vg);
    nvgSave(vg);
    // Names too long for their row are cut off at the list's edge. The nvgRestore after the
    // scrollbar lifts the clipping again.
    nvgScissor(vg, mListBox.L, mListBox.T, mListBox.W(), mListBox.H());
    nvgFontSize(vg, kFontSize * s);
    for (int i = mFirstRow; i < std::min<int>(mEntries.size(), mFirstRow + visibleRows()); ++i) {
        const IRECT r = GetEntryBounds(i);
        const bool lit = i == mHighlighted;
        if (lit) {
            nvgBeginPath(vg);
            nvgRect(vg, r.L, r.T, r.W(), r.H());
            nvgFillColor(vg, rgba(52, 110, 200));
            nvgFill(vg);
        }
        const Entry& e = mEntries[i];
        nvgFillColor(vg, lit ? rgba(255, 255, 255) : e.folder ? rgba(30, 60, 140) : rgba(20, 20, 20));
        // The slash is for display only; the entry's name stays bare, as the paths are built from
        // it.
        const std::string label = e.folder && e.name != ".." ? e.name + "/" : e.name;
        nvgText(vg, r.L + 8.f * s, r.MH(), label.c_str(), nullptr);
    }
    const int n = static_cast<int>(mEntries.size());
    if (n > visibleRows()) {
        const float trackT = mListBox.T + 2.f * s, trackH = mListBox.H() - 4.f * s;
        // With 24 entries at scale 1, the track is 262 pixels and the bar 262 * 12 / 24 = 131. The
        // minimum of 12 keeps the bar visible for long lists.
        const float barH = std::max(12.f * s, trackH * visibleRows() / n);
        // At the last scroll position the fraction is 1, and the bar ends exactly at the track's
        // end.
        const float barT = trackT + (trackH - barH) * mFirstRow / std::max(1, n - visibleRows());
        nvgBeginPath(vg);
        nvgRoundedRect(vg, mListBox.R - (kScrollbarW + 2.f) * s, barT, kScrollbarW * s, barH, 3.f * s);
        nvgFillColor(vg, rgba(170, 170, 170));
        nvgFill(vg);
    }
    nvgRestore(vg);

    if (!mError.empty()) {
        nvgFontSize(vg, kSmallFontSize * s);
        nvgFillColor(vg, rgba(180, 30, 30));
        nvgText(vg, mErrorLine.L, mErrorLine.MH(), mError.c_str(), nullptr);
    }

    // nvgRestore brought back the small size of the folder line, and drawButton sets no size of
    // its own.
    nvgFontSize(vg, kFontSize * s);
    drawButton(vg, mCancelButton, "Cancel", mPressedButton == 1, mHoveredButton == 1, false);
    drawButton(vg, mSaveButton, "Save", mPressedButton == 0, mHoveredButton == 0, true);
}
