#pragma once
// Tests of the state chunk, programs, program and bank files: an instance that counts the
// edits it sends the host, a scratch folder for files, and helpers to build chunks.

#include <gtest/gtest.h>

#include <cstdio>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "IPlugFxFormat.h"
#include "play_fixture.h"
#include "statechunk.h"

namespace programs {

namespace fs = std::filesystem;

class CountingKestrel : public play::TestKestrel {
public:
    void InformHostOfParamChange(int paramIdx, double normalizedValue) override
    {
        hostEdits.push_back({paramIdx, normalizedValue});
        TestKestrel::InformHostOfParamChange(paramIdx, normalizedValue);
    }

    struct Edit {
        int id;
        double value;
    };
    std::vector<Edit> hostEdits;
};

// Everything of the current state and the slots, for "nothing changed" checks.
struct Snapshot {
    std::vector<double> values;
    std::vector<int> chord;
    std::vector<std::vector<int>> sequence;  // per step: tie, then note, velocity pairs
    int current = 0;
    std::vector<std::string> names;
    std::vector<bool> initialized;
    std::vector<std::vector<uint8_t>> slots;

    bool operator==(const Snapshot&) const = default;
};

inline Snapshot snapshot(Kestrel& k)
{
    Snapshot s;
    for (int i = 0; i < Param::Count; ++i) s.values.push_back(k.GetParam(i)->Value());
    s.chord = k.chordMemory;
    for (const SeqStep& step : k.sequence) {
        std::vector<int> flat{step.tie ? 1 : 0};
        for (const SeqNote& n : step.notes) flat.insert(flat.end(), {n.note, n.velocity});
        s.sequence.push_back(flat);
    }
    s.current = k.GetCurrentPresetIdx();
    for (int i = 0; i < k.NPresets(); ++i) {
        const IPreset* p = k.GetPreset(i);
        s.names.emplace_back(p->mName);
        s.initialized.push_back(p->mInitialized);
        s.slots.emplace_back(p->mChunk.GetData(), p->mChunk.GetData() + p->mChunk.Size());
    }
    return s;
}

inline std::vector<uint8_t> bytesOf(const IByteChunk& c)
{
    return {c.GetData(), c.GetData() + c.Size()};
}

inline IByteChunk chunkOf(const std::vector<uint8_t>& bytes)
{
    IByteChunk c;
    if (!bytes.empty()) c.PutBytes(bytes.data(), static_cast<int>(bytes.size()));
    return c;
}

inline std::vector<uint8_t> readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFile(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

template <class T>
void putLE(std::vector<uint8_t>& bytes, T value)
{
    const auto* p = reinterpret_cast<const uint8_t*>(&value);
    bytes.insert(bytes.end(), p, p + sizeof value);
}

template <class T>
T getLE(const std::vector<uint8_t>& bytes, size_t pos)
{
    T value{};
    std::memcpy(&value, bytes.data() + pos, sizeof value);
    return value;
}

inline int32_t getBE(const std::vector<uint8_t>& bytes, size_t pos)
{
    return static_cast<int32_t>((uint32_t{bytes[pos]} << 24) | (uint32_t{bytes[pos + 1]} << 16) |
                                (uint32_t{bytes[pos + 2]} << 8) | bytes[pos + 3]);
}

// A program to recognise: some sound values, a chord and two steps.
inline void giveProgram(play::TestKestrel& k, double cutoff, std::vector<int> chord, int firstNote)
{
    k.setPlain(Param::VCFCutoff, cutoff);
    k.setPlain(Param::DCO2Detune, 1.25);
    k.chordMemory = std::move(chord);
    k.sequence = {SeqStep{{{firstNote, 100}}, false}, SeqStep{{}, true}};
}

// The values stored in slot p.
inline StateRead slotValues(Kestrel& k, int p)
{
    return readStateChunk(k.GetPreset(p)->mChunk, 0, false);
}

// What slot p holds after a hardware bank import of records whose fields tell their slot
// (cutoff p, MG frequency p % 16, MG delay p / 16, DEG1 attack p % 32): its bank-grid name, those
// fields, the import's fixed settings, and no sequence or chord.
inline void expectImportedSlot(Kestrel& k, int p)
{
    const StateRead s = slotValues(k, p);
    ASSERT_EQ(s.valuesRead, Param::Count);
    char name[32];
    std::snprintf(name, sizeof name, "Program %i-%i", p / 8 + 1, p % 8 + 1);
    EXPECT_STREQ(k.GetPresetName(p), name);
    EXPECT_EQ(s.values[Param::VCFCutoff], p);
    EXPECT_EQ(s.values[Param::MGFrequency], p % 16);
    EXPECT_EQ(s.values[Param::MGDelay], p / 16);
    EXPECT_EQ(s.values[Param::DEG1Attack], p % 32);
    EXPECT_EQ(s.values[Param::Volume], 0.5);
    EXPECT_EQ(s.values[Param::GainBoost], 1);
    EXPECT_EQ(s.values[Param::Brightness], 1);
    EXPECT_EQ(s.values[Param::LegacyMode], 1);
    EXPECT_EQ(s.values[Param::Tune], 0);
    EXPECT_TRUE(s.sequence.empty());
    EXPECT_TRUE(s.chord.empty());
}

// After such an import program 17, current before it, is current again and plays its record.
inline void expectProgram17CurrentAgain(Kestrel& k)
{
    EXPECT_EQ(k.GetCurrentPresetIdx(), 17);
    EXPECT_STREQ(k.GetPresetName(17), "Program 3-2");
    EXPECT_EQ(k.GetParam(Param::VCFCutoff)->Value(), 17);
    EXPECT_EQ(k.GetParam(Param::Tune)->Value(), 0);
}

// After a sequence import into program 9 (its cutoff edited to 42 first): the sound, the edit
// included, is kept and stored with the new steps; nothing else moved.
inline void expectOnlyProgram9sSequenceChanged(Kestrel& k, const Snapshot& before, size_t steps)
{
    const Snapshot after = snapshot(k);
    EXPECT_EQ(after.values, before.values);
    EXPECT_EQ(after.chord, before.chord);
    EXPECT_EQ(after.current, 9);
    EXPECT_EQ(after.names, before.names);
    for (int p = 0; p < 64; ++p)
        if (p != 9) {
            EXPECT_EQ(after.slots[p], before.slots[p]) << p;
        }
    const StateRead stored = slotValues(k, 9);
    EXPECT_EQ(stored.values[Param::VCFCutoff], 42);
    EXPECT_EQ(stored.sequence.size(), steps);
}

// An instance prepared at 44100 Hz, with the user's folders and a files folder in scratch.
class ProgramsTest : public ::testing::Test {
protected:
    void SetUp() override { k = fresh(); }
    void TearDown() override { k.reset(); }

    std::unique_ptr<CountingKestrel> fresh() const
    {
        auto instance = std::make_unique<CountingKestrel>();
        instance->prepare();
        return instance;
    }

    std::string file(const char* name) const { return (files / name).string(); }

    play::ScratchHome home{"kestrel-programs-home"};
    kestreltest::ScratchDir scratch{"kestrel-programs"};
    const fs::path files = scratch.path();
    std::unique_ptr<CountingKestrel> k;
};

// A hardware dump refused for its checksum, with the question the editor then asks.
inline void expectDamaged(const DumpResult& result)
{
    EXPECT_FALSE(result);
    EXPECT_TRUE(result.damaged);
    EXPECT_STREQ(result.message, "The checksum does not match: the data may be damaged. Load it anyway?");
    EXPECT_STREQ(result.caption, "Damaged Data");
}

}  // namespace programs
