#pragma once
// Where the plug-in and the user's files are.
// Each function returns true on success; on failure the string is left empty.

#include <cstddef>

#include "wdlstring.h"

// The folder that holds the plug-in bundle, ending in "/": three levels up from the loaded
// module file (Kestrel.vst3/Contents/x86_64-linux/Kestrel.so gives the folder that holds
// Kestrel.vst3). The module is the one containing this function, i.e. the plug-in itself;
// bundleID exists for the caller's record and is not needed on Linux. A module that is not
// inside a bundle (a tool or a test program) gives "" and false.
bool PluginPath(WDL_String& path, const char* bundleID);
bool PluginPath(WDL_String& path, std::nullptr_t);
// Programs that link the plug-in's code instead of loading its bundle (tools, tests) name the
// bundle-holding folder they stand for here, before any instance exists; the two functions
// above then give it. Empty goes back to the module's own place.
void SetPluginPathForLinkedCode(const char* bundleParent);
// The same, for the module that contains the given address (a function or object in it).
bool PluginPath(WDL_String& path, const void* addressInModule);

// The absolute path of the module file that contains the address (symlinks resolved).
bool ModulePath(WDL_String& path, const void* addressInModule);
// The bundle-holding folder for a module file path, ending in "/" (pure text work; the file
// must lie in a folder of NAME.vst3/Contents).
bool BundleParentFromModuleFile(WDL_String& path, const char* moduleFile);
// The bundle's Resources folder for a module file path, ending in "/": Contents/Resources/ beside
// the module's folder (pure text work).
bool BundleResourcesFromModuleFile(WDL_String& path, const char* moduleFile);

// The user's home folder without a trailing "/": $HOME when set and not empty, else the
// password database's entry for the real user. Fails when neither gives an absolute path
// other than "/" (no home means no place for the user's files, never the root).
bool HomePath(WDL_String& path);

// The user's Music folder without a trailing "/", created (with its parents) when missing:
// $XDG_MUSIC_DIR when set to an absolute path, else the XDG_MUSIC_DIR entry of
// $XDG_CONFIG_HOME/user-dirs.dirs (default ~/.config/user-dirs.dirs), else HomePath + "/Music".
// Fails when no home is known (for the last two) or the folder cannot be created.
bool SharedMusicPath(WDL_String& path);
