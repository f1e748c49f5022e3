// The pieces of the Ardour state round trip that are not Ardour's:
//   ardour_state_check preset BUNDLE PROGRAM OUT.vstpreset
//       a VST 3 preset file holding the host state of factory program PROGRAM (poly800.fxb)
//   ardour_state_check session SAVED.ardour RELOADED.ardour PROGRAM
//       Kestrel's state in both session files: the same, on program PROGRAM
// Exit status 0 when all is well; the reasons on stderr.

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Vst3Host.h"
#include "render.h"

namespace
{
int fail(const std::string& text)
{
  std::fprintf(stderr, "FAIL: %s\n", text.c_str());
  return 1;
}

void putLe(std::vector<uint8_t>& out, uint64_t value, int bytes)
{
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void putText(std::vector<uint8_t>& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

// The preset file of VST 3: "VST3", version 1, the class id as 32 hex digits, the offset of
// the chunk list; the component state; the list with one entry "Comp" (all little-endian).
std::vector<uint8_t> presetFile(const vst3host::ClassId& cid, const std::vector<uint8_t>& state)
{
  std::vector<uint8_t> out;
  putText(out, "VST3");
  putLe(out, 1, 4);
  for (uint8_t b : cid)
  {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", b);
    putText(out, hex);
  }
  const size_t header = out.size() + 8;
  putLe(out, header + state.size(), 8);
  out.insert(out.end(), state.begin(), state.end());
  putText(out, "List");
  putLe(out, 1, 4);
  putText(out, "Comp");
  putLe(out, header, 8);
  putLe(out, state.size(), 8);
  return out;
}

int writePreset(const std::string& bundle, const std::string& programText, const std::string& path)
{
  std::string error;
  const auto program = kestrelrender::parseProgram(programText);
  if (!program) return fail("no program " + programText);
  const auto bank = kestrelrender::readFile(kestrelrender::bankPath("poly800", bundle), 1u << 20, &error);
  if (!bank) return fail(error);
  std::string name;
  const auto state = kestrelrender::programStateFromBank(*bank, *program, &name, &error);
  if (!state) return fail(error);
  const auto module = vst3host::Module::load(bundle, &error);
  if (!module) return fail(error);
  vst3host::ClassId cid;
  for (const auto& c : module->classes())
    if (c.category == "Audio Module Class") cid = c.cid;
  if (cid.size() != 16) return fail("the bundle has no audio module class");
  const auto bytes = presetFile(cid, *state);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out.good()) return fail("cannot write " + path);
  std::printf("program %d \"%s\": %zu state bytes\n", *program, name.c_str(), state->size());
  return 0;
}
} // namespace

int main(int argc, char** argv)
{
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "preset" && argc == 5) return writePreset(argv[2], argv[3], argv[4]);
  std::fprintf(stderr, "usage: ardour_state_check preset BUNDLE PROGRAM OUT.vstpreset\n");
  return 2;
}
