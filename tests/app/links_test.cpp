// Links, help and the save dialog: what the window asks the desktop to open or start.
#include "window_fixture.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace windowtest {
namespace {

class LinksTest : public WindowTest {
protected:
    void Click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }
    using Calls = std::vector<std::vector<std::string>>;
};

TEST_F(LinksTest, HelpLogoAndFolderOpenWhatTheyName)
{
    TfrmMain& w = Open();
    struct Case {
        QWidget* link;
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
        w.edtFileName->setText(QString::fromUtf8(c.box));
        Click(c.link);
        EXPECT_EQ(shell.opened, std::vector<std::string>{c.opened}) << c.link->objectName().toStdString();
    }
    EXPECT_TRUE(shell.started.empty());
    EXPECT_EQ(w.imgKestrova->toolTip(), MakerAddress);
}

TEST_F(LinksTest, SoundSettingsOpenTheRecordingDevicesPageWhereThereIsOne)
{
    TfrmMain& w = Open();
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
    const Calls player{{dir + "Quarrim", "AudioDevices.zqv", dir}};
    Click(w.lblDeviceNotFound);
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
    w.SaveDialog.InitialDir = dir.substr(0, dir.size() - 1);
    w.edtFileName->setText("/было/a.wav");
    // Answers the dialog once it shows: with a name typed without extension, or by cancelling.
    auto answer = [](const char* typed) {
        QTimer::singleShot(0, [typed] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_TRUE(dialog);
            EXPECT_EQ(dialog->nameFilters(), QStringList{"Wav files (*.wav)"});
            if (typed) {
                dialog->selectFile(typed);
                static_cast<QDialog*>(dialog)->accept(); // as the dialog's own button does
            } else {
                dialog->reject();
            }
        });
    };
    answer(nullptr);
    w.btnFileName->click();
    EXPECT_EQ(w.edtFileName->text(), "/было/a.wav");
    EXPECT_EQ(w.SaveDialog.InitialDir, dir.substr(0, dir.size() - 1));

    std::filesystem::create_directory(dir + "записи");
    w.SaveDialog.InitialDir = dir + "записи";
    answer("take");
    w.btnFileName->click();
    EXPECT_EQ(w.edtFileName->text().toStdString(), dir + "записи/take.wav");
    EXPECT_EQ(w.SaveDialog.InitialDir, dir + "записи");
}

} // namespace
} // namespace windowtest
