// The render call against a plain loop that does one sample at a time what the audio path is
// meant to do: the walk over control ticks, the tick's MIDI and modulation, the per-sample note
// dispatch, the voices one after another, the shared filter stage, brightness and chorus. The
// voices, the note handling and the sequencer are the instrument's own; everything else here is
// written out again, so that the render call's faster forms must give the same samples, bit for
// bit.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "denormals.h"
#include "play_fixture.h"

namespace {

using play::TestKestrel;
using play::TimedMsg;

// Status bytes for the first channel. The scripts OR a channel into the low four bits, so kNoteOn
// | 3 is 0x93, and the handlers look at the high four bits alone.
constexpr int kNoteOn = 0x90;
constexpr int kNoteOff = 0x80;
constexpr int kController = 0xB0;
constexpr int kPitchBend = 0xE0;

// The MIDI input handler, as a host's message reaches it before the block.
void referenceMidiIn(TestKestrel& k, IMidiMsg msg)
{
    if (msg.mStatus < 0x80 || msg.mStatus >= 0xF0) return;  // system messages and data bytes
    int kind = msg.mStatus >> 4;
    const auto queue = [&] { k.midiQueue.Add(msg); };
    const auto adjustOffset = [&] {
        // Moves a message lying beyond the first tick half a tick later. With a tick of 44 samples
        // offset 100 becomes 122, while 44 and below stay as they are. Since these messages act at
        // the start of a tick, this decides which tick they land in.
        if (msg.mOffset > k.tickInterval) msg.mOffset += k.tickInterval / 2;
    };
    // A note-on with velocity 0 means a release. It is rewritten before the switch, 0x93 to 0x83,
    // so that it takes the note-off path and can stop the sequencer there.
    if (kind == 0x9 && msg.mData2 == 0) {
        msg.mStatus = static_cast<uint8_t>(0x80 | (msg.mStatus & 0x0F));
        kind = 0x8;
    }
    switch (kind) {
    case 0x8:
        // Play mode 2 queues notes without regard to the sequencer. In the other modes a release
        // stops a sequence that plays on a note, and is then not queued.
        if (k.playMode == 2)
            queue();
        else if (k.playOnNote && k.seqRunning)
            k.seqRun(false);
        else
            queue();
        break;
    case 0x9:
        if (k.playMode == 2) {
            queue();
        } else if (k.playOnNote && k.seqWaiting) {
            // The key's distance from note 60 is the transposition: key 52 gives -8, key 100 gives
            // +40. It is set before the sequencer starts, so that the first step already has it.
            // The key itself is not queued.
            if (k.seqTransposeOn) k.transposeAmount = msg.mData1 - 60;
            k.seqRun(true);
        } else if (k.seqRunning && k.seqTransposeOn) {
            // While the sequence runs, a further key just moves the transposition and is not heard
            // as a note.
            k.transposeAmount = msg.mData1 - 60;
        } else {
            queue();
        }
        break;
    case 0xB:
        // These two act at once, whatever their offset in the block. The other controllers above
        // 119 fall into the empty branch below and are dropped.
        if (msg.mData1 == 120 || msg.mData1 == 123) {
            k.allNotesOff();
        } else if (msg.mData1 > 119) {
        } else if (k.midiLearnActive) {
            // Learning comes before the test for controller 64, so the sustain pedal can be
            // learned too. The message that is learned is not queued.
            k.setMidiLearnCC(msg.mData1);
        } else if (msg.mData1 == 64) {
            // The pedal keeps its exact offset, because it is dispatched per sample along with the
            // notes and must stay in order with them.
            queue();
        } else {
            adjustOffset();
            queue();
        }
        break;
    case 0xC:
        // A program change is not queued either: the preset is loaded before the block renders,
        // even if the message lies late in it.
        if (!k.ignoreProgramChange) k.RestorePreset(msg.mData1);
        break;
    case 0xD:
    case 0xE:
        adjustOffset();
        queue();
        break;
    default: break;  // poly pressure
    }
}

// The MIDI work of one control tick.
void referenceTickMidi(TestKestrel& k)
{
    // Takes the messages that fall inside this tick and leaves later ones queued. Notes and the
    // pedal move on to noteQueue with their offsets, for referenceSample to play at their own
    // sample; wheel, bend and mapped controllers hold from the start of the tick.
    while (!k.midiQueue.Empty() && k.midiQueue.Peek().mOffset < k.tickInterval) {
        IMidiMsg msg = k.midiQueue.Peek();
        switch (msg.mStatus >> 4) {
        case 0x8:
        case 0x9:
            if (msg.mData2 == 0) msg.mStatus = static_cast<uint8_t>(0x80 | (msg.mStatus & 0x0F));
            k.noteQueue.push_back(msg);
            break;
        case 0xB:
            if (msg.mData1 == 64) {
                k.noteQueue.push_back(msg);
            } else if (msg.mData1 == 1) {
                k.modWheel = msg.mData2 / 127.0;
            } else {
                // An entry outside 0 to 79 means that the controller drives no parameter. A value
                // equal to the present one is skipped, so a repeated message does not set the
                // parameter again.
                const int p = k.midiCCMap[msg.mData1];
                if (p >= 0 && p <= 79 && msg.mData2 / 127.0 != k.GetParam(p)->GetNormalized())
                    k.SetParameterValue(p, msg.mData2 / 127.0);
            }
            break;
        // The two data bytes form a 14-bit number with its centre at 8192, and the factor is
        // 1/8192. Bytes 0 and 64 give 0, bytes 0 and 0 give -bendRange, and 127 and 127 give
        // 8191/8192 of bendRange.
        case 0xE: k.pitchBend = ((msg.mData2 * 128 + msg.mData1) - 8192) * 0.0001220703125 * k.bendRange; break;
        default: break;  // channel pressure
        }
        k.midiQueue.Remove();
    }
    // Makes the remaining offsets relative to the next tick: with a tick of 44 samples, a message
    // at 60 is then at 16.
    k.midiQueue.Flush(k.tickInterval);
}

int voicesInUse(const TestKestrel& k)
{
    // The limits keep the loops over the voices inside the array, whatever polyphony holds.
    return std::clamp(k.polyphony, 0, kMaxVoices);
}

// The order matters. The tick's MIDI comes before the modulation, so a new wheel or bend value
// counts in this tick, and mg must advance before its sine is read. The results then stay fixed
// until the next tick.
void referenceTick(TestKestrel& k)
{
    if (k.seqRunning) k.seqUpdate(k.tickInterval);
    referenceTickMidi(k);
    k.mg.update();
    if (k.mgDelayRamp < 1) k.mgDelayRamp = std::min(k.mgDelayRamp + k.mgDelayStep, 1.0);
    const double c = k.mgDelayRamp * k.mg.sine;
    // The wheel blends the depth from the mgToDCO share towards the full 1537. With mgToDCO 0.5,
    // wheel and wheel depth at 1 give 1537, and a product of 0.5 gives 768.5 * 0.5 + 768.5 =
    // 1152.75. The tuning is added outside the product with c, so the delay ramp does not scale
    // it.
    const double w = k.modWheelToDCO * k.modWheel * 1537;
    const double pitchMod = ((1537 - w) * k.constants->mgToDCO + w) * c + k.tune;
    const double range = k.constants->vcfRange;
    // The same blend for the filter, over vcfRange. The result is kept in the instance because
    // referenceSample adds it to the cutoff at each sample of the tick.
    const double l = k.modWheelToVCF * k.modWheel * range;
    k.vcfMod = ((range - l) * k.constants->mgToVCF + l) * c;
    for (int i = 0; i < voicesInUse(k); ++i) k.voices[i].update(pitchMod, k.vcfMod);
    k.chorus.update();
}

// One sample at position p of its control tick.
void referenceSample(TestKestrel& k, int p, double& left, double& right)
{
    // Runs before the voices, so a note sounds from its own sample on. The loop takes several
    // events due at one sample in their queue order, and <= also takes those already past.
    while (!k.noteQueue.empty() && k.noteQueue.front().mOffset <= p) {
        const IMidiMsg event = k.noteQueue.front();
        k.noteQueue.pop_front();
        switch (event.mStatus >> 4) {
        case 0x8: k.setNoteOff(event.mData1); break;
        case 0x9: k.setNoteOn(event.mData1, event.mData2); break;
        case 0xB: k.setSustain(event.mData2 != 0); break;
        default: break;
        }
    }
    // The shared filter may ring on after the last voice has ended, so it counts as sound too. God
    // Mode does not use that filter.
    bool ringing = !k.godMode && k.vcf.isOn();
    double s = 0;
    for (int i = 0; i < voicesInUse(k); ++i) {
        // Floating-point sums depend on their order, so the voices are added by rising index.
        // Whether a voice is active is asked after it has made its sample.
        s += k.voices[i].process();
        if (k.voices[i].active) ringing = true;
    }
    // When nothing sounds, the envelope, noise, filter and brightness stages are skipped and their
    // state stands still. The chorus further down runs regardless.
    if (ringing) {
        if (k.godMode) {
            s = s * k.outputGain;
        } else {
            k.filterEnvelope.update();
            const double e = k.filterEnvelope.level;
            // The two laws differ in scale: with intensity 0.5 and the envelope at 1, legacy gives
            // 6981.625 and the current law 6144.5. The factors keep their order, since regrouping
            // them could change the last bits.
            const double amount = k.legacyMode ? k.egIntensity * 13825 * 1.01 * e : k.egIntensity * 12289 * e;
            const double n = k.noiseLevel;
            // At level 0 no noise value is drawn at all, so the number of getNoise calls is part
            // of what must match.
            if (n > 0) {
                // Legacy squares the noise level, the current law squares the envelope. With n =
                // 1, e = 0.5 and a velocity gain of 1 the gains are 0.5 and 0.25.
                const double g = k.legacyMode ? e * k.velocityGain * (n * n) : n * (e * e) * k.velocityGain;
                s += k.getNoise() * g;
            }
            // The whole cutoff offset is summed first and then cut to an integer towards zero;
            // cutting the parts one by one could give another number.
            s = k.vcf.process(s, static_cast<int>(k.vcfMod + k.kbdOffset + amount)) * k.outputGain;
        }
        // Both high-pass filters get the same input, taken after the output gain, and this stage
        // applies in God Mode as well.
        if (k.brightness) s = k.highPass16.process(s) + 0.66 * k.highPass500.process(s);
    }
    if (k.chorusOn) {
        // The factor is 1/sqrt(2). In stereo the wet signal goes to the right with its sign
        // turned: d = 0.5 and w = 0.1 give 0.6 left and 0.4 right, where mono gives 0.6 on both
        // sides.
        const double d = s * 0.7071067811865476;
        const double w = k.chorus.process(d);
        left = d + w;
        right = k.stereoChorus ? d - w : d + w;
    } else {
        left = right = s;
    }
}

// Ticks run on across block borders through samplesToTick. With a tick of 44 and a block of 100,
// ticks start at 0, 44 and 88; the last has played 12 samples, so 32 remain, and the next block
// begins at position 12 of that tick.
void referenceBlock(TestKestrel& k, double* left, double* right, int frames)
{
    const DenormalScope denormals;
    if (k.hostSync) k.setupClockFromHost();
    std::fill_n(left, frames, 0.0);
    std::fill_n(right, frames, 0.0);
    int done = 0;
    while (done < frames) {
        const int remaining = frames - done;
        int count;
        int p;
        if (k.samplesToTick > 0) {
            count = std::min(k.samplesToTick, remaining);
            // The position has to be taken before samplesToTick is reduced. Note offsets are
            // compared with it, so a wrong position would shift the notes of a tick split between
            // blocks.
            p = k.tickInterval - k.samplesToTick;
            k.samplesToTick -= count;
        } else {
            referenceTick(k);
            count = std::min(k.tickInterval, remaining);
            p = 0;
            // A tick that just fits leaves samplesToTick at 0, and the next block then starts with
            // a new tick.
            if (k.tickInterval > remaining) k.samplesToTick = k.tickInterval - remaining;
        }
        for (int i = 0; i < count; ++i) referenceSample(k, p + i, left[done + i], right[done + i]);
        done += count;
    }
}

// A parameter change during a scenario, with its time in samples from the start of the render.
struct ParamAt {
    long time;
    int index;
    double plain;
};

// One case for both renders. The block lengths must be positive and at least one must be given, or
// drive could not advance. The changes must be in order of time, since drive does not sort them;
// the MIDI may come in any order.
struct Scenario {
    const char* name;
    double rate;
    std::vector<int> blocks;  // render call lengths, repeated
    std::vector<std::pair<int, double>> sound;
    std::vector<TimedMsg> midi;
    long frames;
    std::vector<ParamAt> changes = {};
    std::function<void(TestKestrel&)> setUp = {};
};

struct Output {
    std::vector<double> left, right;
};

// Plays a scenario through either path with the same settings, block lengths and message offsets,
// so that a difference in the output comes from the rendering or the MIDI input. The instance must
// be freshly prepared.
Output drive(const Scenario& s, TestKestrel& k, bool reference)
{
    for (const auto& [index, plain] : s.sound) k.setPlain(index, plain);
    if (s.setUp) s.setUp(k);
    std::vector<TimedMsg> midi = s.midi;
    // The sort is stable, so messages at the same time keep the order of the script.
    std::stable_sort(midi.begin(), midi.end(), [](const TimedMsg& a, const TimedMsg& b) { return a.time < b.time; });
    Output out{std::vector<double>(static_cast<size_t>(s.frames)), std::vector<double>(static_cast<size_t>(s.frames))};
    size_t nextMsg = 0, nextChange = 0, block = 0;
    for (long start = 0; start < s.frames; ++block) {
        const int n = static_cast<int>(std::min<long>(s.blocks[block % s.blocks.size()], s.frames - start));
        // A change takes effect at the start of the block it falls in, before that block's MIDI:
        // with blocks of 128, one at 9000 is applied at 8960.
        while (nextChange < s.changes.size() && s.changes[nextChange].time < start + n) {
            k.setPlain(s.changes[nextChange].index, s.changes[nextChange].plain);
            ++nextChange;
        }
        for (; nextMsg < midi.size() && midi[nextMsg].time < start + n; ++nextMsg) {
            const TimedMsg& m = midi[nextMsg];
            const IMidiMsg msg(static_cast<int>(m.time - start), static_cast<uint8_t>(m.status),
                               static_cast<uint8_t>(m.data1), static_cast<uint8_t>(m.data2));
            if (reference)
                referenceMidiIn(k, msg);
            else
                k.ProcessMidiMsg(msg);
        }
        double* l = out.left.data() + start;
        double* r = out.right.data() + start;
        if (reference) {
            referenceBlock(k, l, r, n);
        } else {
            double* outputs[2] = {l, r};
            k.ProcessBlock(nullptr, outputs, n);
        }
        start += n;
    }
    return out;
}

// Notes from `first` upward by `stride` semitones (wrapping within the keyboard), one every
// `spacing` samples from `start`, each held `length`, on changing channels and velocities.
std::vector<TimedMsg> notes(long start, int count, long spacing, long length, int first, int stride)
{
    std::vector<TimedMsg> script;
    for (int i = 0; i < count; ++i) {
        // The result stays within 24 to 107. From 48 by steps of 5, the note with i = 11 is 103
        // and the next wraps to 24. A first note below 24 could make the remainder negative.
        const int note = 24 + (first - 24 + stride * i) % 84;
        const long on = start + spacing * i;
        // Velocities run from 40 to 127 and so never reach 0, which would be a release.
        script.push_back({on, kNoteOn | (i % 16), note, 40 + (i * 23) % 88});
        // Every third release is sent as a note-on with velocity 0, so that both forms of note-off
        // are tried.
        script.push_back({on + length, i % 3 == 0 ? (kNoteOn | (i % 16)) : (kNoteOff | (i % 16)), note, 0});
    }
    return script;
}

std::vector<TimedMsg> joined(std::initializer_list<std::vector<TimedMsg>> parts)
{
    // The parts are simply strung together; drive puts them in order of time.
    std::vector<TimedMsg> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Wheel, bend, pressure and a learned controller at offsets before and after the first tick of
// their blocks.
std::vector<TimedMsg> controllers(long start, long end)
{
    std::vector<TimedMsg> script;
    int i = 0;
    for (long t = start; t < end; t += 1733, ++i) {
        script.push_back({t, kController, 1, (i * 37) % 128});
        script.push_back({t + 211, kPitchBend | (i % 4), (i * 53) % 128, (i * 29) % 128});
        // This pressure message and the next two, poly pressure and a clock byte, should leave the
        // sound alone: the reference drops the latter two on input and ignores the first at its
        // tick.
        script.push_back({t + 400, 0xD0, 90, 0});
        script.push_back({t + 401, 0xA0, 60, 90});
        script.push_back({t + 402, 0xF8, 0, 0});
        script.push_back({t + 903, kController, 7, (i * 71) % 128});
    }
    return script;
}

std::vector<Scenario> scenarios()
{
    const std::vector<std::pair<int, double>> filterSweep = {
        {Param::VCFCutoff, 45},      {Param::VCFEGIntensity, 11}, {Param::DEG3Attack, 6},   {Param::DEG3Decay, 12},
        {Param::DEG3BreakPoint, 20}, {Param::DEG3Slope, 9},       {Param::DEG3Sustain, 14}, {Param::DEG3Release, 10},
        {Param::DEG1Attack, 4},      {Param::DEG1Release, 9},     {Param::DEG1Decay, 8},    {Param::DEG1Sustain, 22},
        {Param::VCFKbdTrack, 1},     {Param::Velocity, 0.7},
    };
    // The extra settings go last, and drive applies them in order, so they win over the sweep:
    // "resonance" ends with cutoff 30, not 45.
    const auto with = [&](std::vector<std::pair<int, double>> extra) {
        std::vector<std::pair<int, double>> all = filterSweep;
        all.insert(all.end(), extra.begin(), extra.end());
        return all;
    };
    // Each note lasts 2600 samples and a new one starts every 1400, so neighbours overlap. The
    // last release is at 34900, which leaves room for the tail in 40000 frames.
    const std::vector<TimedMsg> phrase = notes(100, 24, 1400, 2600, 48, 5);
    const auto chordMemory = [](TestKestrel& k) { k.chordMemory = {4, 7, 12}; };

    return {
        {"legacy defaults", 44100, {512}, {}, phrase, 40000},
        {"current laws", 44100, {64}, with({{Param::LegacyMode, 0}}), phrase, 40000},
        {"noise, legacy", 44100, {256}, with({{Param::NoiseLevel, 9}}), phrase, 40000},
        {"noise, current", 48000, {480}, with({{Param::NoiseLevel, 13}, {Param::LegacyMode, 0}}), phrase, 40000},
        {"resonance",
         44100,
         {128},
         with({{Param::VCFResonance, 15}, {Param::VCFCutoff, 30}, {Param::VCFEGPolarity, 1}, {Param::VCFKbdTrack, 2}}),
         phrase,
         40000},
        {"modulation",
         44100,
         {100},
         with({{Param::MGFrequency, 12},
               {Param::MGDelay, 6},
               {Param::MGDCO, 9},
               {Param::MGVCF, 7},
               {Param::ModWheelToDCO, 0.6},
               {Param::ModWheelToVCF, 0.8},
               {Param::Bend, 7}}),
         joined({phrase, controllers(50, 40000)}),
         40000,
         {},
         [](TestKestrel& k) { k.midiCCMap[7] = Param::VCFCutoff; }},
        {"modulation, current",
         48000,
         {333},
         with({{Param::MGFrequency, 15},
               {Param::MGDCO, 15},
               {Param::MGVCF, 12},
               {Param::LegacyMode, 0},
               {Param::ModWheelToDCO, 1}}),
         joined({phrase, controllers(0, 40000)}),
         40000},
        {"stereo chorus, no brightness",
         44100,
         {512},
         with({{Param::Chorus, 1}, {Param::StereoChorus, 1}, {Param::ChorusRate, 0.6}, {Param::Brightness, 0}}),
         phrase,
         40000},
        {"chorus, current",
         44100,
         {77},
         with({{Param::Chorus, 0.4}, {Param::LegacyMode, 0}, {Param::GainBoost, 0}}),
         phrase,
         40000},
        {"two oscillators",
         44100,
         {512},
         with({{Param::DCOMode, 2},
               {Param::DCO2Interval, 7},
               {Param::DCO2Detune, 2.3},
               {Param::DCO2Waveform, 1.3},
               {Param::DCO1Feet4, 0},
               {Param::DEG2Attack, 10},
               {Param::DEG2Sustain, 12},
               {Param::DCO1Octave, 1}}),
         phrase,
         40000},
        {"God Mode",
         44100,
         {256},
         with({{Param::GodMode, 1}, {Param::NoiseLevel, 7}, {Param::VCFResonance, 9}, {Param::DCOMode, 2}}),
         phrase,
         40000},
        {"God Mode, current, chorus",
         48000,
         {96},
         with({{Param::GodMode, 1}, {Param::LegacyMode, 0}, {Param::NoiseLevel, 12}, {Param::Chorus, 1}}),
         phrase,
         40000},
        {"64 voices",
         44100,
         {512},
         with({{Param::Voices, 1}, {Param::NoiseLevel, 4}}),
         joined({notes(0, 90, 150, 9000, 30, 7), {{3000, kController, 64, 127}, {12000, kController, 64, 0}}}),
         30000},
        {"God Mode, 64 voices",
         44100,
         {300},
         with({{Param::Voices, 1}, {Param::GodMode, 1}, {Param::NoiseLevel, 6}}),
         notes(0, 80, 160, 8000, 36, 5),
         30000},
        {"God Mode switched while notes sound",
         44100,
         {128},
         with({{Param::NoiseLevel, 8}}),
         phrase,
         40000,
         {{9000, Param::GodMode, 1}, {21000, Param::GodMode, 0}, {30000, Param::Voices, 1}}},
        {"chords",
         44100,
         {512},
         with({{Param::Mode, 1}, {Param::VCFTrigger, 1}}),
         joined({notes(0, 10, 2000, 3100, 50, 3), {{5000, kController, 64, 127}, {9000, kController, 64, 0}}}),
         30000,
         {},
         chordMemory},
        {"odd blocks",
         44100,
         {1, 37, 100, 5, 333, 4096, 43, 45},
         with({{Param::Chorus, 0.7}, {Param::NoiseLevel, 3}}),
         joined({phrase, controllers(10, 40000)}),
         40000},
        {"odd blocks at 96 kHz",
         96000,
         {7, 191, 1, 96, 1000},
         with({{Param::MGDCO, 6}, {Param::MGFrequency, 10}}),
         phrase,
         40000},
        {"sequencer",
         44100,
         {200},
         with({{Param::SeqFrequency, 200}, {Param::MGDelay, 9}, {Param::MGDCO, 8}}),
         {},
         40000,
         {},
         [](TestKestrel& k) {
             // A chord, a tie, a single note and a rest, so that each kind of step is played. The
             // sequence is filled before seqRun starts it.
             SeqStep a, b, rest, tied;
             a.notes = {{60, 100}, {64, 90}};
             b.notes = {{67, 80}};
             tied.tie = true;
             k.sequence = {a, tied, b, rest};
             k.seqRun(true);
         }},
        {"sequencer transposed beyond the keyboard",
         44100,
         {150},
         with({{Param::SeqPlayOnNote, 1},
               {Param::SeqTranspose, 1},
               {Param::MGDelay, 7},
               {Param::MGDCO, 10},
               {Param::SeqFrequency, 180}}),
         {{500, kNoteOn, 100, 100}, {20000, kNoteOff, 100, 0}, {22000, kNoteOn, 52, 100}, {30000, kNoteOff, 52, 0}},
         40000,
         {},
         [](TestKestrel& k) {
             // Key 100 transposes by +40, which takes this step's note 100 to 140, above the MIDI
             // range of 127. Key 52 gives 92.
             SeqStep step, rest;
             step.notes = {{100, 100}};
             k.sequence = {step, rest};
             k.seqWaiting = true;
         }},
    };
}

// Where two renders first differ, bit for bit; -1 when they agree.
long firstDifference(const std::vector<double>& a, const std::vector<double>& b)
{
    // Comparing the bits is stricter than ==: 0.0 and -0.0 count as different, while two NaNs with
    // the same bits agree.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::bit_cast<uint64_t>(a[i]) != std::bit_cast<uint64_t>(b[i])) return static_cast<long>(i);
    return a.size() == b.size() ? -1 : static_cast<long>(a.size());
}

TEST(RenderReference, RenderCallGivesThePerSampleLoopsSamples)
{
    play::ScratchHome home{"kestrel-reference"};
    // The lane width is shared by all voices in the process, so it is put back at the end. The
    // checks in the loops are EXPECTs, which do not leave the test early.
    const int savedWidth = Voice::laneWidth();
    std::vector<int> widths = {1, 2, Voice::widestLanes()};
    // Drops a neighbouring duplicate: where the widest is 2, the list {1, 2, 2} becomes {1, 2}.
    widths.erase(std::unique(widths.begin(), widths.end()), widths.end());
    for (const int width : widths)
        for (const Scenario& s : scenarios()) {
            // God-Mode voices go side by side as wide as the processor allows, or one at a time.
            Voice::setLaneWidth(width);
            SCOPED_TRACE(testing::Message() << s.name << ", voices " << Voice::laneWidth() << " side by side");
            // A new pair for each width and scenario, so no ringing voice, filter state or setting
            // carries over from the case before.
            TestKestrel real, reference;
            real.prepare(s.rate, 512);
            reference.prepare(s.rate, 512);
            const Output expected = drive(s, reference, true);
            const Output got = drive(s, real, false);
            // Two silent renders would agree as well, so the reference must reach a peak above
            // 0.001 for the comparison to mean anything.
            double peak = 0;
            for (const double v : expected.left) peak = std::max(peak, std::fabs(v));
            EXPECT_GT(peak, 1e-3) << "the scenario sounds";
            for (const auto& [channel, a, b] :
                 {std::tuple{"left", &expected.left, &got.left}, std::tuple{"right", &expected.right, &got.right}}) {
                const long at = firstDifference(*a, *b);
                EXPECT_EQ(at, -1) << channel << " differs first at sample " << at << ": "
                                  << (at >= 0 ? (*a)[static_cast<size_t>(at)] : 0) << " expected, "
                                  << (at >= 0 ? (*b)[static_cast<size_t>(at)] : 0) << " rendered";
            }
        }
    Voice::setLaneWidth(savedWidth);
}

}  // namespace
