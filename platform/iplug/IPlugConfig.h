#pragma once
// The record every plug-in object is constructed with, and the small shared enums of the
// plug-in base.

// Empty on this platform; passed through to the plug-in's constructor unchanged.
struct InstanceInfo {};

// Fields in the order the plug-in fills them. Texts are copied by the base class, so
// literals and stack buffers are both fine.
struct Config {
    int nParams = 0;
    int nPresets = 0;
    // Channel I/O text, "in-out" pairs separated by blanks ("0-1 0-2": no input, one mono
    // or one stereo output; the last pair is the default layout).
    const char* channelIOStr = "0-2";
    const char* pluginName = "";
    const char* productName = "";
    const char* mfrName = "";
    // Major, minor and patch one byte each (0x20403 is 2.4.3).
    int vendorVersion = 0;
    int uniqueID = 0;
    int mfrID = 0;
    int latency = 0;
    bool plugDoesMidiIn = false;
    bool plugDoesMidiOut = false;
    bool plugDoesMPE = false;
    bool plugDoesChunks = false;
    // 0 effect, 1 instrument, 2 MIDI effect.
    int plugType = 0;
    bool plugHasUI = false;
    int plugWidth = 0;
    int plugHeight = 0;
    int plugMinWidth = 0;
    int plugMaxWidth = 0;
    int plugMinHeight = 0;
    int plugMaxHeight = 0;
    bool plugHostResize = false;
    const char* bundleID = "";
    const char* appGroupID = "";
};

// Who caused a parameter change.
enum EParamSource { kReset = 0, kHost = 1, kPresetRecall = 2, kUI = 3, kDelegate = 4, kRecompile = 5, kUnknown = 6 };

// Four-character code: the first character in the most significant byte.
constexpr int MakeFourCC(char a, char b, char c, char d)
{
    return static_cast<int>((static_cast<unsigned>(static_cast<unsigned char>(a)) << 24) |
                            (static_cast<unsigned>(static_cast<unsigned char>(b)) << 16) |
                            (static_cast<unsigned>(static_cast<unsigned char>(c)) << 8) |
                            static_cast<unsigned>(static_cast<unsigned char>(d)));
}
