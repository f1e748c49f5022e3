#include "kestrel.h"

void Kestrel::seqRun(bool run)
{
    seqRunning = run;
    seqWaiting = false;
    allNotesOff();
}

void Kestrel::setSeqClockPeriod() {}

void Kestrel::setupClockFromHost() {}

void Kestrel::seqUpdate(int) {}

void Kestrel::seqRecordNote(int, int) {}

void Kestrel::seqRecordStep() {}
