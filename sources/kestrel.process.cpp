#include "kestrel.h"

void Kestrel::ProcessMidiMsg(const IMidiMsg&) {}

void Kestrel::ProcessBlock(double**, double**, int) {}

double Kestrel::getNoise()
{
    return 0.0;
}
