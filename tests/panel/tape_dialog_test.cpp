// The tape-load dialog: its fields and switches, the clicks it captures while shown, and its
// OK and CANCEL.

#include <filesystem>
#include <fstream>

#include "panel_fixture.h"
#include "tapereader.h"
#include "tapesignal.h"

using namespace editortest;

namespace {

// Opens the editor and shows the tape dialog before each test, so a test body starts with the
// dialog on screen. The tests share TapeReader::parameters, a static that outlives any one test,
// so its value is kept in saved and put back afterwards.
class TapeDialogTest : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        saved = TapeReader::parameters;
        openEditor();
        dialog = static_cast<IQFTapeLoadDialog*>(k->tapeLoadDialog);
        k->showTapeLoadDialog(File::LoadTapeBank);
    }
    void TearDown() override
    {
        // gtest runs TearDown even after a failed ASSERT, so a test that stops halfway cannot pass
        // its settings on to the next one.
        TapeReader::parameters = saved;
        EditorTest::TearDown();
    }
    // A click at a point relative to the dialog's corner.
    void clickIn(float dx, float dy) { click(798 + dx, 400 + dy); }

    TapeReader::Parameters saved;
    IQFTapeLoadDialog* dialog = nullptr;
};

// The rows run in order and lean on each other: refused text must leave the value of an earlier
// row standing. ".5" stores 0.5, and "0", "-3" and "abc" after it still expect 0.5. "12345678" is
// cut to five characters, 12345, and "9e999", too large for a double, leaves that in place.
TEST_F(TapeDialogTest, TypedValuesAreCutParsedAndKeptOnlyWhenPositive)
{
    TapeReader::parameters = TapeReader::Parameters{};
    const struct {
        int field;  // 1 high-pass, 2 low-pass, 3 threshold
        const char* typed;
        double stored;
    } cases[] = {
        {1, "12345678", 12345}, {2, "2500", 2500}, {3, "100", 10},      {3, ".5", 0.5}, {3, "0", 0.5},
        {3, "-3", 0.5},         {3, "abc", 0.5},   {1, "9e999", 12345}, {1, "", 12345}, {2, nullptr, 2500},
    };
    for (const auto& c : cases) {
        const float fieldTop = c.field == 1 ? 60 : c.field == 2 ? 140 : 220;
        clickIn(300, fieldTop);
        ASSERT_TRUE(ui->IsTextEntryOpen()) << c.field;
        // The entry box is closed first and the completion is then called by hand, so even a null
        // text can reach the dialog.
        ui->EndTextEntry(false);
        dialog->OnTextEntryCompletion(c.typed, 0);
        const TapeReader::Parameters& p = TapeReader::parameters;
        // The completion call names no field, so the value has to land in the one clicked last.
        const double value = c.field == 1 ? p.highpassFrequency : c.field == 2 ? p.lowpassFrequency : p.threshold;
        EXPECT_EQ(value, c.stored) << (c.typed ? c.typed : "null");
    }
}

TEST_F(TapeDialogTest, SwitchesToggleTheSharedSettings)
{
    // The settings are not reset here, so each check compares with the state found, not with a
    // fixed one.
    const bool highpass = TapeReader::parameters.highpassEnabled;
    clickIn(236, 72);
    EXPECT_NE(TapeReader::parameters.highpassEnabled, highpass);
    clickIn(236, 72);
    EXPECT_EQ(TapeReader::parameters.highpassEnabled, highpass);
    const bool lowpass = TapeReader::parameters.lowpassEnabled;
    clickIn(236, 152);
    EXPECT_NE(TapeReader::parameters.lowpassEnabled, lowpass);
}

TEST_F(TapeDialogTest, WhileShownItTakesEveryClickButTheCornerResizer)
{
    const double volume = k->GetParam(Param::Volume)->Value();
    // Three of these points lie left of or above the dialog's corner at 798, 400, so the capture
    // must reach beyond its own box.
    for (auto [x, y] : {std::pair{120.f, 330.f}, {780.f, 300.f}, {1600.f, 700.f}, {5.f, 5.f}})
        EXPECT_EQ(ui->GetMouseControl(x, y), dialog) << x << "," << y;
    click(120, 330);  // the Volume knob lies under the pointer
    EXPECT_EQ(k->GetParam(Param::Volume)->Value(), volume);
    const IRECT corner = ui->GetCornerResizer()->GetRECT();
    ui->OnMouseDblClick((corner.R - 2) * 0.5f, (corner.B - 2) * 0.5f, IMouseMod(true));
    EXPECT_FLOAT_EQ(ui->GetDrawScale(), 1.f) << "the resizer is still served first";

    clickIn(300, 340);  // CANCEL
    EXPECT_TRUE(dialog->IsHidden());
    EXPECT_NE(ui->GetMouseControl(1600, 700), dialog);
}

TEST_F(TapeDialogTest, HoverLightsOkAndCancel)
{
    // This call bypasses clickIn, so the corner is added by hand.
    dialog->OnMouseOver(798 + 100, 400 + 340, IMouseMod());
    EXPECT_TRUE(dialog->okHovered);
    EXPECT_FALSE(dialog->cancelHovered);
    dialog->OnMouseOut();
    EXPECT_FALSE(dialog->okHovered);
}

TEST_F(TapeDialogTest, OkOpensAWavAndReportsTheImport)
{
    platform.fileAnswer.clear();
    clickIn(100, 340);  // OK, panel cancelled
    ASSERT_EQ(platform.prompts.size(), 1u);
    EXPECT_EQ(platform.prompts[0].extensions, "wav");
    // A cancelled file panel closes the dialog without a message, unlike the failed load below,
    // which keeps it open.
    EXPECT_TRUE(dialog->IsHidden());
    EXPECT_TRUE(dialogs.shown.empty());

    const std::filesystem::path noise = std::filesystem::path(getenv("HOME")) / "noise.wav";
    {
        // The inner block closes the stream, so the bytes are in the file before the dialog reads
        // it.
        std::ofstream f(noise, std::ios::binary);
        // RIFF at offset 0 and WAVE at offset 8 look like a WAV header, but no usable chunk
        // follows, so the load itself has to fail.
        f << "RIFF....WAVEjunk";
    }
    // The cancelled panel hid the dialog, so it must be shown again before the next click.
    k->showTapeLoadDialog(File::LoadTapeSequence);
    platform.fileAnswer = noise.string();
    clickIn(100, 340);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, "Cannot load file!");
    EXPECT_EQ(dialogs.shown[0].caption, "Error");
    EXPECT_FALSE(dialog->IsHidden()) << "another try with other settings";
    EXPECT_EQ(std::string(k->homePath.Get()), noise.parent_path().string()) << "the next panel opens there";
}

// A recording whose checksum does not match: the dialog asks; No (or a box that could not be
// shown) loads nothing and keeps the dialog for another try with other settings; Yes loads it.
TEST_F(TapeDialogTest, ADamagedTapeLoadsOnlyAfterYesAndNoKeepsTheDialog)
{
    // A Poly/EX-800 stream of empty records whose checksum is one off.
    std::vector<uint8_t> stream(1636, 0);
    stream[0] = stream[1] = 0x5A;
    // This last byte alone spoils the checksum.
    stream.back() = 0x01;
    const std::string path = (std::filesystem::path(getenv("HOME")) / "damaged.wav").string();
    tapesignal::writeTape(path, stream);
    const std::string name = k->GetPresetName(0);
    // A successful load gives this name, so it must not be there beforehand or the last check
    // would prove nothing.
    ASSERT_NE(name, "Program 1-1");

    platform.fileAnswer = path;
    const RecordingDialogs::Box question{"The checksum does not match: the data may be damaged. Load it anyway?",
                                         "Damaged Data", kMsgBoxYesNo};
    // The second click needs no new showTapeLoadDialog call, because a refusal leaves the dialog
    // open.
    for (const EMsgBoxResult answer : {kMsgBoxResultNo, kMsgBoxNoResult}) {
        dialogs.answer = answer;
        dialogs.shown.clear();
        clickIn(100, 340);  // OK
        EXPECT_EQ(dialogs.shown, std::vector{question}) << answer;
        EXPECT_FALSE(dialog->IsHidden());
        EXPECT_EQ(k->GetPresetName(0), name);
    }
    dialogs.answer = kMsgBoxResultYes;
    dialogs.shown.clear();
    clickIn(100, 340);
    // The order counts: the question comes first, and the success message only after Yes.
    EXPECT_EQ(dialogs.shown, (std::vector<RecordingDialogs::Box>{question,
                                                                 {"Poly/EX-800 Tape data was successfully loaded.",
                                                                  "Poly/EX-800 Tape Data Loaded", kMsgBoxOK}}));
    EXPECT_TRUE(dialog->IsHidden());
    EXPECT_STREQ(k->GetPresetName(0), "Program 1-1");
}

TEST_F(TapeDialogTest, ValuesOfAnySizeFormatWhole)
{
    TapeReader::parameters.highpassFrequency = 250000;
    TapeReader::parameters.threshold = 1e300;
    // The getters return the length of the text they format: 250000 has 6 digits, and 1e300 has
    // 301 before the decimal point. The values are set directly because typed text is cut to five
    // characters.
    EXPECT_EQ(dialog->getHPFrequency(), 6);
    EXPECT_STREQ(dialog->hpText, "250000");
    EXPECT_EQ(dialog->getThreshold(), 301);
}

}  // namespace
