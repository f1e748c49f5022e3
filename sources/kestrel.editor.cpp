#include "kestrel.h"

void Kestrel::OnIdle() {}

void Kestrel::createGraphics() {}

void Kestrel::resizeUI(GUI::GUISize) {}
