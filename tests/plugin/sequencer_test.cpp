#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "play_fixture.h"

namespace {

using play::ScratchHome;

constexpr int kNoteOn = 0x90;
constexpr int kNoteOff = 0x80;

// One message that left through the MIDI output, at its time on the test's timeline.
struct Sent {
    long time;
    int status, note, velocity;
};

// A Kestrel whose MIDI output is recorded and whose host time the test scripts: the
// timeline position follows the render calls.
class SeqKestrel : public play::TestKestrel {
public:
    bool SendMidiMsg(const IMidiMsg& msg) override
    {
        sent.push_back({position + msg.mOffset, msg.mStatus, msg.mData1, msg.mData2});
        return true;
    }

    // The musical position runs as at 120 beats per minute, whatever tempo is reported.
    void setTime(double samplePos, double tempo, bool playing)
    {
        mTimeInfo.mSamplePos = samplePos;
        mTimeInfo.mPPQPos = samplePos >= 0 ? samplePos / GetSampleRate() * 2 : -1.0;
        mTimeInfo.mTempo = tempo;
        mTimeInfo.mTransportIsRunning = playing;
    }

    // Renders `frames` samples in render calls of `block`; while `hosted`, each call gets
    // the host time of its first sample.
    void run(long frames, int block)
    {
        for (long done = 0; done < frames;) {
            const int n = static_cast<int>(std::min<long>(block, frames - done));
            if (hosted) setTime(static_cast<double>(position), tempo, transport);
            render(n);
            position += n;
            done += n;
        }
    }
    // The host moves its position (a loop or a locate) before the next render call.
    void locate(long to) { position = to; }

    std::vector<Sent> noteOns() const
    {
        std::vector<Sent> ons;
        for (const Sent& s : sent)
            if ((s.status & 0xF0) == kNoteOn && s.velocity > 0) ons.push_back(s);
        return ons;
    }
    std::vector<long> noteOnTimes() const
    {
        std::vector<long> times;
        for (const Sent& s : noteOns()) times.push_back(s.time);
        return times;
    }

    // What the sequencer queued for the instrument, in queue order (drains the queue).
    std::vector<IMidiMsg> takeQueued()
    {
        std::vector<IMidiMsg> queued;
        while (!midiQueue.Empty()) {
            queued.push_back(midiQueue.Peek());
            midiQueue.Remove();
        }
        return queued;
    }

    std::vector<Sent> sent;
    long position = 0;
    bool hosted = false;
    bool transport = false;
    double tempo = 120;
};

SeqStep chord(std::initializer_list<int> notes, int velocity = 100)
{
    SeqStep step;
    for (const int n : notes) step.notes.push_back(SeqNote{n, velocity});
    return step;
}

SeqStep tie()
{
    SeqStep step;
    step.tie = true;
    return step;
}

class SequencerTest : public ::testing::Test {
protected:
    std::unique_ptr<SeqKestrel> make(double rate = 44100.0, int blockSize = 512)
    {
        auto k = std::make_unique<SeqKestrel>();
        k->prepare(rate, blockSize);
        k->midiThru = true;
        return k;
    }
    // Host clock at the given division (Seq. Frequency's normalised value picks it).
    static void hostClock(SeqKestrel& k, int division)
    {
        k.setPlain(Param::SeqClock, 2);
        IParam* frequency = k.GetParam(Param::SeqFrequency);
        frequency->SetNormalized((division + 0.5) / 19.0);
        k.OnParamChange(Param::SeqFrequency);
        k.hosted = true;
    }
    // What the front panel does to begin recording.
    static void beginRecording(SeqKestrel& k)
    {
        k.enableSeqRec(true);
        k.sequencePresent = false;
        k.savedPlayMode = k.playMode;
        k.playMode = 2;
        k.seqRecordBegin();
    }
    static void key(SeqKestrel& k, int note, bool down)
    {
        k.midi(down ? kNoteOn : kNoteOff, note, down ? 100 : 0);
        k.render(64);
    }

    ScratchHome home;
};

TEST_F(SequencerTest, InternalClockStepsOnWholeCountedSamples)
{
    struct Case {
        double rate;
        int block;
        std::vector<long> times;
    };
    // 5512.5 samples at 44100 Hz: the counter restarts at every step, so steps come every
    // 5513 samples (counted samples 1, 5514, 11027). A block of 5510 ends inside the tick
    // that plays the second step: its output message goes out with the next block.
    for (const Case& c : {Case{44100, 512, {0, 5513, 11026}}, Case{44100, 5510, {0, 5513, 11026}},
                          Case{48000, 480, {0, 6000, 12000}}, Case{48000, 1000, {0, 6000, 12000}}}) {
        auto k = make(c.rate, c.block);
        k->sequence = {chord({60})};
        k->seqRun(true);
        ASSERT_TRUE(k->seqRunning);
        k->run(c.times.back() + 1, c.block);
        EXPECT_EQ(k->noteOnTimes(), c.times) << c.rate << " Hz, blocks of " << c.block;
    }
}

TEST_F(SequencerTest, StepSoundsWhereItsOutputMessageSays)
{
    // Ticks of 44 samples do not divide blocks of 100: the output offset counts from the
    // render call, the instrument's from the tick; both must meet on the same sample.
    auto k = make(44100, 100);
    play::warmUp(*k);
    k->sent.clear();
    k->sequence = {SeqStep{}, chord({60})};
    k->seqRun(true);
    std::vector<double> left;
    for (long t = 0; t < 6000; t += 100) {
        const auto block = k->render(100).first;
        left.insert(left.end(), block.begin(), block.end());
        k->position += 100;
    }
    ASSERT_EQ(k->noteOnTimes(), std::vector<long>{5513});
    EXPECT_EQ(play::firstAudible(left), 5513);
}

TEST_F(SequencerTest, HostClockFollowsTransportAndPosition)
{
    auto k = make(48000, 480);
    hostClock(*k, 9);  // "1/4"
    k->sequence = {chord({60}), chord({64}), chord({67})};
    k->locate(30000);
    k->transport = true;
    k->run(480, 480);
    EXPECT_EQ(k->seqPeriod, 24000);
    EXPECT_TRUE(k->seqRunning);
    EXPECT_EQ(k->seqNextStepTime, 48000) << "the first grid point after 30000";

    // The counter reaches 48000 on the sample at 47999; then every period.
    k->run(19680, 480);  // to 50160
    k->run(24000, 480);
    auto ons = k->noteOns();
    ASSERT_EQ(ons.size(), 2u);
    EXPECT_EQ(ons[0].time, 47999);
    EXPECT_EQ(ons[0].note, 60);
    EXPECT_EQ(ons[1].time, 71999);
    EXPECT_EQ(ons[1].note, 64);

    // A jump back restarts at step 0 on the grid: position 960 is followed by 24000.
    k->sent.clear();
    k->locate(960);
    k->run(24000, 480);
    ons = k->noteOns();
    ASSERT_EQ(ons.size(), 1u);
    EXPECT_EQ(ons[0].time, 23999);
    EXPECT_EQ(ons[0].note, 60);

    // A forward jump past the due time (48000) steps at once, in order, and the due time
    // moves on by whole periods.
    k->sent.clear();
    k->locate(100000);
    k->run(480, 480);
    ons = k->noteOns();
    ASSERT_EQ(ons.size(), 1u);
    EXPECT_EQ(ons[0].time, 100000);
    EXPECT_EQ(ons[0].note, 64);
    EXPECT_EQ(k->seqNextStepTime, 120000);

    // The transport stops: everything is released and no step plays.
    k->sent.clear();
    k->transport = false;
    k->run(480, 480);
    EXPECT_FALSE(k->seqRunning);
    EXPECT_TRUE(k->seqWaiting);
    EXPECT_TRUE(k->gatedNotes().empty());
    k->run(48000, 480);
    EXPECT_TRUE(k->noteOns().empty());
}

TEST_F(SequencerTest, HostClockCountsFromWhereTheTickBegins)
{
    // At 44100 Hz with blocks of 512 the ticks (44) straddle the blocks; a tick that began
    // in the previous block has counted its samples already, and the grid stays exact.
    auto k = make(44100, 512);
    hostClock(*k, 15);  // "1/16": 5512.5 samples
    k->sequence = {chord({60})};
    k->transport = true;
    k->run(44000, 512);
    const std::vector<long> times = k->noteOnTimes();
    ASSERT_EQ(times.size(), 8u);
    for (size_t i = 0; i < times.size(); ++i) {
        const double due = std::ceil(i * 5512.5);
        EXPECT_EQ(times[i], static_cast<long>(due) - (i == 0 ? 0 : 1)) << "step " << i;
    }
}

TEST_F(SequencerTest, AbsurdHostTemposReturn)
{
    struct Case {
        double tempo;
        bool steps;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const Case c :
         {Case{0, true}, Case{-10, true}, Case{1e20, false}, Case{1e300, false}, Case{nan, false}, Case{inf, false}}) {
        // The work runs on its own thread: a hang fails the test instead of blocking it.
        auto k = make(48000, 480);
        hostClock(*k, 19);  // "1/64": the shortest period
        k->sequence = {chord({60})};
        k->transport = true;
        k->tempo = c.tempo;
        k->locate(30000);
        auto done = std::make_shared<std::atomic<bool>>(false);
        SeqKestrel* raw = k.get();
        std::thread worker([raw, done] {
            raw->run(48000, 480);
            raw->locate(200000);  // a forward jump
            raw->run(4800, 480);
            raw->locate(0);  // and back
            raw->run(4800, 480);
            done->store(true);
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done->load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (!done->load()) {
            ADD_FAILURE() << "tempo " << c.tempo << " does not return";
            worker.detach();
            k.release();  // still in use by the hung thread
            continue;
        }
        worker.join();
        EXPECT_EQ(!k->noteOns().empty(), c.steps) << "tempo " << c.tempo;

        // A sane tempo brings the clock back.
        k->sent.clear();
        k->tempo = 120;
        k->run(48000, 480);
        EXPECT_FALSE(k->noteOns().empty()) << "after tempo " << c.tempo;
    }
}

TEST_F(SequencerTest, StepEventsAtOneOffset)
{
    auto k = make();
    k->sequence = {chord({60, 64, 67}, 90)};
    k->seqRunning = true;
    k->midiQueue.Clear();
    k->seqNextStep(7);
    const std::vector<IMidiMsg> queued = k->takeQueued();
    ASSERT_EQ(queued.size(), 6u);
    const int expected[6][3] = {{kNoteOff, 60, 0}, {kNoteOff, 64, 0}, {kNoteOff, 67, 0},
                                {kNoteOn, 60, 90}, {kNoteOn, 64, 90}, {kNoteOn, 67, 90}};
    for (size_t i = 0; i < queued.size(); ++i) {
        EXPECT_EQ(queued[i].mOffset, 7) << i;
        EXPECT_EQ(queued[i].mStatus, expected[i][0]) << i;
        EXPECT_EQ(queued[i].mData1, expected[i][1]) << i;
        EXPECT_EQ(queued[i].mData2, expected[i][2]) << i;
    }
    EXPECT_EQ(k->seqStepIndex, 0) << "one step repeats";

    // The note-offs belong to the last step that sounded, found over the ties; an index
    // beyond a shorter sequence restarts at step 0.
    k->sequence = {chord({50}), tie(), chord({52}), tie()};
    k->seqStepIndex = 9;
    k->seqNextStep(0);
    std::vector<IMidiMsg> first = k->takeQueued();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].mStatus, kNoteOff);
    EXPECT_EQ(first[0].mData1, 52);
    EXPECT_EQ(first[1].mData1, 50);
    EXPECT_EQ(k->seqStepIndex, 1);
    k->seqNextStep(0);
    EXPECT_TRUE(k->takeQueued().empty()) << "a tie sends nothing";
    EXPECT_EQ(k->seqStepIndex, 2);

    // An empty sequence switches playback off.
    k->sequence.clear();
    k->seqNextStep(0);
    EXPECT_FALSE(k->seqRunning);
}

TEST_F(SequencerTest, TiesHoldTheChord)
{
    auto k = make(48000, 480);
    k->sequence = {chord({69}), tie(), tie()};
    k->seqRun(true);
    k->run(17999, 480);
    EXPECT_EQ(k->gatedNotes(), std::vector<int>{69}) << "held through both ties";
    k->run(18001, 480);
    std::vector<Sent> expected = {
        {0, kNoteOff, 69, 0}, {0, kNoteOn, 69, 100}, {18000, kNoteOff, 69, 0}, {18000, kNoteOn, 69, 100}};
    ASSERT_EQ(k->sent.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(k->sent[i].time, expected[i].time) << i;
        EXPECT_EQ(k->sent[i].status, expected[i].status) << i;
        EXPECT_EQ(k->sent[i].note, expected[i].note) << i;
    }
}

TEST_F(SequencerTest, IncomingNoteTransposes)
{
    auto k = make(48000, 480);
    k->setPlain(Param::SeqTranspose, 1);
    k->sequence = {chord({64})};
    k->seqRun(true);
    k->run(480, 480);
    k->sent.clear();
    k->midi(kNoteOn, 72, 100);
    k->run(6000, 480);
    EXPECT_EQ(k->transposeAmount, 12);
    EXPECT_EQ(k->gatedNotes(), std::vector<int>{76}) << "note 72 itself is not played";
    // MIDI Thru passes the key on; the step's note-offs are an all-notes-off, so only
    // note-ons follow.
    ASSERT_EQ(k->sent.size(), 2u);
    EXPECT_EQ(k->sent[0].note, 72);
    EXPECT_EQ(k->sent[1].status, kNoteOn);
    EXPECT_EQ(k->sent[1].note, 76);
    EXPECT_EQ(k->sent[1].time, 6000);
}

TEST_F(SequencerTest, TransposedNotesOutsideMidiStayOffTheOutput)
{
    auto k = make();
    k->seqTransposeOn = true;
    k->transposeAmount = 12;
    k->sequence = {chord({INT32_MAX, 120, 100, -20})};
    k->seqRunning = true;
    k->midiQueue.Clear();
    k->seqNextStep(0);
    // The instrument receives the low eight bits of each number, as always.
    const std::vector<IMidiMsg> queued = k->takeQueued();
    std::vector<int> notes;
    for (const IMidiMsg& m : queued) notes.push_back(m.mData1);
    EXPECT_EQ(notes, (std::vector<int>{static_cast<int>((INT32_MAX + int64_t{12}) & 0xFF), 132, 112, 248}));
    k->render(64);  // the output messages leave with a render call
    const auto ons = k->noteOns();
    ASSERT_EQ(ons.size(), 1u);
    EXPECT_EQ(ons[0].note, 112);
}

TEST_F(SequencerTest, StepTransposedBeyondTheKeyboardHoldsItsKey)
{
    // Note 100 starts a one-note step of note 100 and transposes it by 40: note 140 sounds, is
    // a held key like any other (so the MG delay starts again), and stays off the output.
    auto k = make();
    k->setPlain(Param::SeqPlayOnNote, 1);
    k->setPlain(Param::SeqTranspose, 1);
    k->setPlain(Param::MGDelay, 9);
    k->sequence = {chord({100})};
    k->seqWaiting = true;
    k->run(440, 64);
    ASSERT_EQ(k->mgDelayRamp, 1.0);
    k->midi(kNoteOn, 100, 100);
    k->run(64, 64);
    EXPECT_EQ(k->transposeAmount, 40);
    EXPECT_EQ(k->gatedNotes(), std::vector<int>{140});
    EXPECT_TRUE(k->pressedKeys.contains(140));
    EXPECT_EQ(k->pressedKeys.size(), 1);
    EXPECT_LT(k->mgDelayRamp, 0.001) << "the MG delay restarted";
    ASSERT_EQ(k->sent.size(), 1u);
    EXPECT_EQ(k->sent[0].note, 100) << "only the key itself passes through";
}

TEST_F(SequencerTest, PlayOnNoteStartsAndStops)
{
    auto k = make();
    k->setPlain(Param::SeqPlayOnNote, 1);
    k->sequence = {chord({60}), chord({62})};
    k->seqWaiting = true;
    EXPECT_STREQ(k->getSeqState(), "WAITING FOR NOTE...");
    k->midi(kNoteOn, 50, 100);
    k->render(6000);
    EXPECT_STREQ(k->getSeqState(), "RUNNING");
    EXPECT_EQ(k->seqStepIndex, 0) << "two steps played";
    k->midi(kNoteOff, 50, 0);
    k->render(64);
    EXPECT_FALSE(k->seqRunning);
    EXPECT_TRUE(k->seqWaiting);
    EXPECT_TRUE(k->gatedNotes().empty());
    k->midi(kNoteOn, 50, 100);
    k->render(64);
    EXPECT_EQ(k->gatedNotes(), std::vector<int>{60}) << "starts again at step 0";

    // Stopping does not touch the waiting flag; an empty sequence never runs.
    k->seqRun(false);
    EXPECT_TRUE(k->seqWaiting);
    k->sequence.clear();
    k->seqRun(true);
    EXPECT_FALSE(k->seqRunning);
    k->playMode = 2;
    EXPECT_STREQ(k->getSeqState(), "RECORDING");
}

TEST_F(SequencerTest, RecordsChordsTiesAndRests)
{
    auto k = make();
    beginRecording(*k);
    ASSERT_EQ(k->sequence.size(), 1u);

    // C, E and G together: one step, closed by the last release.
    for (const int n : {60, 64, 67}) key(*k, n, true);
    for (const int n : {60, 64}) key(*k, n, false);
    EXPECT_EQ(k->sequence.size(), 1u);
    key(*k, 67, false);
    ASSERT_EQ(k->sequence.size(), 2u);
    ASSERT_EQ(k->sequence[0].notes.size(), 3u);
    EXPECT_EQ(k->sequence[0].notes[1].note, 64);
    EXPECT_EQ(k->sequence[0].notes[1].velocity, 100);
    EXPECT_EQ(k->seqStepIndex, 1);

    // No key held: the empty step stays as a rest.
    k->seqRecordTieOrRest();
    ASSERT_EQ(k->sequence.size(), 3u);
    EXPECT_FALSE(k->sequence[1].tie);
    EXPECT_TRUE(k->sequence[1].notes.empty());

    // Held over a recorded note: a tie; pressed again while held, a rest.
    key(*k, 62, true);
    k->seqRecordTieOrRest();
    k->seqRecordTieOrRest();
    key(*k, 62, false);
    ASSERT_EQ(k->sequence.size(), 6u);
    EXPECT_EQ(k->sequence[2].notes.size(), 1u);
    EXPECT_TRUE(k->sequence[3].tie);
    EXPECT_FALSE(k->sequence[4].tie);
    EXPECT_TRUE(k->sequence[4].notes.empty());

    // Switching recording off trims the open empty step and restores the play mode.
    k->enableSeqRec(false);
    EXPECT_EQ(k->sequence.size(), 5u);
    EXPECT_EQ(k->playMode, 0);
    EXPECT_FALSE(k->seqRecordEnabled);
}

// A key struck again and again while another is held adds a note each time, up to one note
// per key: what a state can hold.
TEST_F(SequencerTest, ARecordedStepTakesAtMostOneNotePerKey)
{
    auto k = make();
    beginRecording(*k);
    key(*k, 48, true);
    for (int i = 0; i < 200; ++i) {
        key(*k, 60, true);
        key(*k, 60, false);
    }
    key(*k, 48, false);
    ASSERT_EQ(k->sequence.size(), 2u);
    EXPECT_EQ(k->sequence[0].notes.size(), size_t{kMostNotes});
}

TEST_F(SequencerTest, ClosingTheThousandthStepEndsRecording)
{
    auto k = make();
    k->setPlain(Param::Mode, 1);
    beginRecording(*k);
    const SeqStep* storage = k->sequence.data();
    for (int i = 0; i < Kestrel::kMaxRecordedSteps; ++i) {
        k->midi(kNoteOn, 40 + i % 50, 100);
        k->midi(kNoteOff, 40 + i % 50, 0, 1);
        k->render(44);
    }
    EXPECT_EQ(k->sequence.size(), 1000u);
    EXPECT_EQ(k->seqStepIndex, 0);
    EXPECT_FALSE(k->seqRecordEnabled);
    EXPECT_EQ(k->playMode, 1) << "play mode restored";
    ASSERT_EQ(k->sequence[0].notes.size(), 1u);
    EXPECT_EQ(k->sequence[0].notes[0].note, 40);
    EXPECT_EQ(k->sequence[999].notes[0].note, 40 + 999 % 50);
    // The room reserved when recording was enabled took every step: no allocation.
    EXPECT_EQ(k->sequence.data(), storage);
    for (const SeqStep& step : k->sequence) ASSERT_GE(step.notes.capacity(), size_t{Kestrel::kRecordedNoteRoom});

    // A tie or rest at the limit ends recording too and leaves step 0 alone.
    auto r = make();
    beginRecording(*r);
    key(*r, 60, true);
    key(*r, 60, false);
    while (r->seqStepIndex < Kestrel::kMaxRecordedSteps - 1) r->seqRecordTieOrRest();
    ASSERT_EQ(r->sequence.size(), 1000u);
    r->seqRecordTieOrRest();
    EXPECT_FALSE(r->seqRecordEnabled);
    EXPECT_EQ(r->seqStepIndex, 0);
    EXPECT_FALSE(r->sequence[0].tie);
    EXPECT_EQ(r->sequence[0].notes.size(), 1u);
    EXPECT_EQ(r->sequence.size(), 999u) << "the open empty step is trimmed";
}

TEST_F(SequencerTest, EraseStep)
{
    struct Case {
        const char* name;
        std::vector<SeqStep> before;
        int index;
        size_t size;
        int indexAfter;
    };
    SeqStep tiedWithNotes = chord({62});
    tiedWithNotes.tie = true;
    for (const Case& c : {Case{"empty", {}, 0, 0, 0}, Case{"one step", {chord({60, 64})}, 0, 1, 0},
                          Case{"three steps", {chord({60}), tiedWithNotes, chord({64})}, 2, 2, 1}}) {
        auto k = make();
        k->sequence = c.before;
        k->seqStepIndex = c.index;
        k->seqRecordEraseStep();
        EXPECT_EQ(k->sequence.size(), c.size) << c.name;
        EXPECT_EQ(k->seqStepIndex, c.indexAfter) << c.name;
        if (!k->sequence.empty()) {
            EXPECT_TRUE(k->sequence.back().notes.empty()) << c.name;
            EXPECT_EQ(k->sequence.back().tie, c.before[c.size - 1].tie) << c.name << ": the tie flag stays";
        }
    }
}

TEST_F(SequencerTest, RenderCallThatWaitedForTheEngineCountsAndPlays)
{
    // While the main thread holds the engine (replacing the sequence, say) a render call
    // waits for it, then counts and plays its block as any other.
    auto k = make();
    k->sequence = {chord({60})};
    k->seqRun(true);
    std::atomic<bool> holding{false}, rendering{false};
    std::thread holder([&] {
        const Synth::EngineLock lock(*k);
        holding.store(true);
        while (!rendering.load()) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    });
    while (!holding.load()) std::this_thread::yield();
    rendering.store(true);
    k->render(512);
    holder.join();
    EXPECT_GT(k->seqClock, 0);
    EXPECT_EQ(k->gatedNotes(), std::vector<int>{60});
}

TEST_F(SequencerTest, SequenceReplacedWhileRendering)
{
    // A state restore swaps the sequence from the main thread while the audio thread plays
    // it at its fastest; the sanitizer build sees any overlap.
    auto source = make();
    std::vector<IByteChunk> chunks(3);
    for (int i = 0; i < 3; ++i) {
        source->sequence.clear();
        for (int s = 0; s < 1 + i * 7; ++s) source->sequence.push_back(chord({40 + s, 50 + i}));
        ASSERT_TRUE(source->SerializeState(chunks[static_cast<size_t>(i)]));
    }
    auto k = make(48000, 64);
    k->setPlain(Param::SeqFrequency, 240);
    k->sequence = {chord({60})};
    k->seqRun(true);
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        while (!stop.load()) k->render(64);
    });
    for (int i = 0; i < 300; ++i) k->unserializeState(chunks[static_cast<size_t>(i % 3)], 0, true, false);
    stop.store(true);
    audio.join();
    EXPECT_EQ(k->sequence.size(), 1u + (299 % 3) * 7);
}

}  // namespace
