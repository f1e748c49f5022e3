#include "kestrel.h"

bool Kestrel::SerializeState(IByteChunk& chunk) const
{
    return SerializeParams(chunk);
}

int Kestrel::UnserializeState(const IByteChunk& chunk, int startPos)
{
    return UnserializeParams(chunk, startPos);
}
