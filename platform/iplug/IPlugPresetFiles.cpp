// Program (.fxp) and bank (.fxb) files and the bank chunk of the program slots.
// Placeholders until the file layouts land: every operation fails without touching the
// slots, which callers already handle as a missing or unreadable file.

#include "IPlugPluginBase.h"

bool IPluginBase::SavePresetAsFXP(const char* path) const
{
  (void)path;
  return false;
}

bool IPluginBase::SaveBankAsFXB(const char* path) const
{
  (void)path;
  return false;
}

bool IPluginBase::LoadPresetFromFXP(const char* path)
{
  (void)path;
  return false;
}

bool IPluginBase::LoadBankFromFXB(const char* path)
{
  (void)path;
  return false;
}

bool IPluginBase::SerializePresets(IByteChunk& chunk) const
{
  (void)chunk;
  return false;
}

int IPluginBase::UnserializePresets(const IByteChunk& chunk, int startPos)
{
  (void)chunk;
  (void)startPos;
  return -1;
}
