#include "kestrel.h"

void Kestrel::OnIdle() {}

void Kestrel::OnUIClose()
{
    Synth::OnUIClose();
    infoDisplay = nullptr;
    numberDisplay = nullptr;
    tapeLoadDialog = nullptr;
}

void Kestrel::createGraphics() {}

void Kestrel::resizeUI(GUI::GUISize) {}
