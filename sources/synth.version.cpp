// The option menu's online version check, through the dialogs the editor installed.
#include "IPlugDialogs.h"
#include "http.h"
#include "synth.h"

int Synth::checkVersionAgainstWeb()
{
    return VersionCheck::run(webSettings(), GetDialogs());
}
