#pragma once
// INI profile functions in the manner of the Windows ones, for one text file of
// "[section]" headers and "key=value" lines.
//
// - Section and key names match without regard to ASCII case.
// - Values are read with surrounding blanks and tabs removed, then one pair of
//   enclosing quotes ("..." or '...'); a key that exists with an empty value reads "".
// - All calls in the process are serialised behind one lock. Every call checks the file and
//   reads it again when it changed, so an edit made by another process is seen at the next
//   call; a file that did not change is read and parsed once for any number of keys.
// - A write that would not change the stored value leaves the file untouched.
//   Otherwise the whole file is written anew through AtomicFile (a temporary file in the same
//   folder renamed over the old one; an existing file keeps its permission bits), and a write
//   that would make the file larger than the reader takes is refused.
// - A section, key or value containing CR or LF is refused (false, nothing written), as is
//   a key containing '=', a section containing ']', or a key beginning with '[', ';' or '#'.
//   A value with surrounding blanks or enclosing quotes is written quoted, so it reads back
//   unchanged.
// - The file must be a regular file of at most 16 MiB; otherwise reads give the default
//   and writes fail without touching it. No function throws.
// - Lines beginning with ';' or '#' are comments; other lines without '=' are kept but
//   carry no key.

// The largest file the functions read or write.
constexpr long kProfileMaxFileSize = 16 * 1024 * 1024;

// Copies the value (or, when the key is missing, the default; null default means "")
// into out, cut to outSize - 1 characters and NUL-terminated. Returns the number of
// characters copied. outSize <= 0 or a null out copies nothing. A null section or key
// gives the default.
int GetPrivateProfileString(const char* section, const char* key, const char* defaultValue, char* out, int outSize,
                            const char* path);

// Sets one key, creating the file and the section when missing. A null value deletes the
// key; a null key deletes the whole section. Returns true when the file holds the result
// (also when nothing needed to change).
bool WritePrivateProfileString(const char* section, const char* key, const char* value, const char* path);

// Replaces the section's lines with the given entries: "key=value" strings, each ended by
// a NUL, the list ended by a second NUL (so "" is the empty list, which leaves the header
// with no keys). A null list deletes the section. Entries without '=' are refused.
bool WritePrivateProfileSection(const char* section, const char* entries, const char* path);
