#include "kestrel.h"

void Kestrel::seqRun(bool run)
{
    seqRunning = run;
    seqWaiting = false;
    allNotesOff();
}

void Kestrel::setSeqClockPeriod() {}
