#include "synth.h"

#include <sys/stat.h>

#include <cstdio>

#include "IPlugPaths.h"
#include "pitch.h"

namespace {

constexpr const char* kMakerFolder = "QuillfernMusic";
constexpr const char* kConfigFile = "/kestrel.ini";

bool pathExists(const char* path)
{
    struct stat info;
    return stat(path, &info) == 0;
}

// Copies every byte of a configuration file written by an earlier version.
void copyFile(const char* from, FILE* to)
{
    FILE* in = std::fopen(from, "r");
    if (!in) return;
    for (int c; (c = std::fgetc(in)) != EOF;) std::fputc(c, to);
    std::fclose(in);
}

}  // namespace

double Synth::convert2Hz(int pitchIndex)
{
    return ::convert2Hz(pitchIndex);
}

Synth::Synth(const InstanceInfo& info, const Config& config) : IPlugVST3(info, config)
{
    for (int& entry : midiCCMap) entry = -1;

    PluginPath(pluginPath, GetBundleID());
    HomePath(homePath);
    programPath = homePath;

    // Without a Music folder (no home at all) the instance runs on its defaults.
    WDL_String music;
    if (SharedMusicPath(music)) {
        iniPath.SetFormatted(1024, "%s/%s", music.Get(), kMakerFolder);
        if (!pathExists(iniPath.Get()) && mkdir(iniPath.Get(), 0774) == 0)
            chmod(iniPath.Get(), 0774);  // the process's umask stays as it is
        iniPath.Append(kConfigFile);
        if (pathExists(iniPath.Get()))
            loadConfig();
        else
            createConfigFile();
    }
}

void Synth::createConfigFile()
{
    FILE* file = std::fopen(iniPath.Get(), "w");
    if (!file) return;
    chmod(iniPath.Get(), 0666);

    WDL_String legacyPath;
    legacyPath.SetFormatted(1024, "%s/Library/Application Support/%s", homePath.Get(), kMakerFolder);
    legacyPath.Append(kConfigFile);
    if (pathExists(legacyPath.Get())) copyFile(legacyPath.Get(), file);
    std::fclose(file);
    loadConfig();
}

Synth::~Synth() = default;

void Synth::ProcessBlock(double**, double**, int) {}

void Synth::OnReset()
{
    midiQueue.Resize(GetBlockSize());
    pressedKeys.clear();
    midiLearnActive = false;
    tickInterval = static_cast<int>(GetSampleRate()) / 1000;
    samplesToTick = 0;
}

void Synth::OnActivate(bool active)
{
    if (active) OnParamReset(kHost);
}
