// Links, help and the save dialog: what the window asks the desktop to open or start.
#include "window_fixture.h"

namespace windowtest {
namespace {

// Each test opens the main window, clicks a control and compares what the fixture's shell
// recorded: targets opened in one list, programs started in another. Both lists grow until
// cleared, so a test that clicks more than once clears them in between.
class LinksTest : public WindowTest {
protected:
    void Click(ui::TControl* w) { w->Click(); }
    using Calls = std::vector<std::vector<std::string>>;
};

TEST_F(LinksTest, HelpLogoAndFolderOpenWhatTheyName)
{
    TfrmMain& w = Open();
    // A row holds the control clicked, the text put in the file name box beforehand and the one
    // target expected. With "/записи/take.wav" in the box the file name drops off and "/записи"
    // opens; "часть/take" is relative, so its folder part lands below Records.
    struct Case {
        ui::TControl* link;
        const char* box; // the file name box
        std::string opened;
    } cases[] = {
        {w.lblHelp, "", dir + "help/index.html"},
        {w.Label4, "", dir + "help/record.html#mp3"},
        {w.imgKestrova, "", MakerAddress},
        // The folder the next recording goes to: a bare or relative name and an empty box go below
        // the records folder.
        {w.lblOpenFolder, "/записи/take.wav", "/записи"},
        {w.lblOpenFolder, "take.wav", dir + "Records"},
        {w.lblOpenFolder, "", dir + "Records"},
        {w.lblOpenFolder, "часть/take", dir + "Records/часть"},
    };
    for (const Case& c : cases) {
        shell.opened.clear();
        // Set for every row, so that no row sees the text left by the one before.
        w.edtFileName->SetText(c.box);
        Click(c.link);
        EXPECT_EQ(shell.opened, std::vector<std::string>{c.opened}) << c.link->Name();
    }
    // Nothing clears this list in the loop, so it covers all the rows at once.
    EXPECT_TRUE(shell.started.empty());
    EXPECT_EQ(w.imgKestrova->Hint(), MakerAddress);
}

// In English the help links open the English pages (help/en/), which exist for every Russian one.
TEST_F(LinksTest, InEnglishTheHelpLinksOpenTheEnglishPages)
{
    platform::SetLanguage("en");
    TfrmMain& w = Open();
    // A braced list in a range-for needs elements of one type: the three controls must share a
    // pointer type for the pairs to match.
    for (const auto& [link, page] : {std::pair{w.lblHelp, "index.html"}, std::pair{w.Label4, "record.html#mp3"},
                                     std::pair{w.lblDeviceNotFound, "devices.html"}}) {
        shell.opened.clear();
        Click(link);
        EXPECT_EQ(shell.opened, std::vector<std::string>{dir + "help/en/" + page}) << link->Name();
    }
    // A failed EXPECT does not leave the test, so the language is set back even after a mismatch
    // above.
    platform::SetLanguage("ru");
    // This reads the help pages of the source tree, not the test's own folder. The walk does not
    // descend into subfolders, and "en" itself is passed over for want of the .html extension.
    for (const auto& page : std::filesystem::directory_iterator(NV_SOURCE_DIR "/help")) {
        if (page.path().extension() == ".html") {
            EXPECT_TRUE(std::filesystem::exists(std::string(NV_SOURCE_DIR "/help/en/") + page.path().filename().string()))
                << page.path().filename();
        }
    }
}

TEST_F(LinksTest, SoundSettingsOpenTheRecordingDevicesPageWhereThereIsOne)
{
    TfrmMain& w = Open();
    // The first list names the programs that can start, the second the attempts expected in order,
    // failed ones included. Each attempt is the program, its arguments and the working folder,
    // here empty. With only gnome-control-center installed, pavucontrol is still tried first.
    struct Case {
        std::vector<std::string> installed;
        Calls started;
    } cases[] = {
        {{"pavucontrol"}, {{"pavucontrol", "--tab=4", ""}}},
        {{"gnome-control-center"}, {{"pavucontrol", "--tab=4", ""}, {"gnome-control-center", "sound", ""}}},
        {{}, {{"pavucontrol", "--tab=4", ""}, {"gnome-control-center", "sound", ""}}},
    };
    for (const Case& c : cases) {
        shell.installed = c.installed;
        shell.started.clear();
        Click(w.lblSoundSettings);
        EXPECT_EQ(shell.started, c.started);
    }
    EXPECT_TRUE(shell.opened.empty());
}

TEST_F(LinksTest, DeviceMissingStartsTheSiblingPlayerOrOpensTheDevicesPage)
{
    TfrmMain& w = Open();
    // The program, its argument and its working folder, as one recorded start.
    const Calls player{{dir + "Quarrim", "AudioDevices.zqv", dir}};
    Click(w.lblDeviceNotFound);
    // The start is attempted and recorded although the program is not installed; its failure is
    // what leads to the help page.
    EXPECT_EQ(shell.started, player);
    EXPECT_EQ(shell.opened, std::vector<std::string>{dir + "help/devices.html"});

    shell.installed = {dir + "Quarrim"};
    shell.started.clear();
    shell.opened.clear();
    Click(w.lblDeviceNotFound);
    EXPECT_EQ(shell.started, player);
    EXPECT_TRUE(shell.opened.empty());
}

TEST_F(LinksTest, TheSaveDialogFillsTheBoxAndAddsTheExtension)
{
    TfrmMain& w = Open();
    // The test folder's path ends with a slash, which is cut off here: "/tmp/t/" would become
    // "/tmp/t".
    w.SaveDialog.InitialDir = dir.substr(0, dir.size() - 1);
    w.edtFileName->SetText("/было/a.wav");
    EXPECT_EQ(w.SaveDialog.Filter, "Wav files (*.wav)|*.wav");
    EXPECT_EQ(w.SaveDialog.DefaultExt, "wav");
    // Answers the dialog once it shows: with a name typed without extension, or by cancelling.
    ui::TSaveDialog::AnswerNext({});
    w.btnFileName->Click();
    // Cancelling leaves both the box and the dialog's folder as they were.
    EXPECT_EQ(w.edtFileName->Text(), "/было/a.wav");
    EXPECT_EQ(w.SaveDialog.InitialDir, dir.substr(0, dir.size() - 1));

    std::filesystem::create_directory(dir + "записи");
    w.SaveDialog.InitialDir = dir + "записи";
    ui::TSaveDialog::AnswerNext("take");
    w.btnFileName->Click();
    // The typed "take" gets the dialog's folder in front and the default extension behind.
    EXPECT_EQ(w.edtFileName->Text(), dir + "записи/take.wav");
    EXPECT_EQ(w.SaveDialog.InitialDir, dir + "записи");
}

} // namespace
} // namespace windowtest
