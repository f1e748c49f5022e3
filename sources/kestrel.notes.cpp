#include "kestrel.h"

void Kestrel::allNotesOff()
{
    noteQueue.clear();
    for (Voice& voice : voices) voice.setNoteOff(true);
}
