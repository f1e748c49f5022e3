#include "kestrel.h"

bool Kestrel::restoreFactorySounds(bool)
{
    return false;
}

void Kestrel::initPreset() {}
