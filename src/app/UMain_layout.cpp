// The main window's controls: four regions top to bottom (header, device area, output options,
// command bar) with every control at its designed place, and the wiring of their events.
#include "UMain.h"

namespace {

using namespace ui;
using platform::tr;

// The maker's logo: a small level meter beside the program's name.
void DrawLogo(TImage* logo)
{
    // The heights of the eight bars, in pixels. Each bar is centred on y = 23, the middle of the
    // 46-pixel image, so a height above 46 would be cut off at both edges.
    const int bars[] = {10, 18, 28, 20, 32, 14, 24, 8};
    // Bars are 4 wide at a step of 6. For i = 4 the height is 32, giving x = 14 + 24 = 38 and y =
    // 23 - 16 = 7, so it spans 7 to 39. The last bar ends at x = 60, short of the text at 66.
    for (int i = 0; i < 8; ++i)
        logo->FillRect({14 + i * 6, 23 - bars[i] / 2, 4, bars[i]}, 0x285AAA);
    logo->TextOut({66, 0, 114, 46}, "norvane", {.Family = "Sans Serif", .PixelSize = 22, .Bold = true}, 0x283C6E);
}

} // namespace

// Builds every control once, parents before children, since each constructor takes its parent. It
// must run before ConnectHandlers, which goes through these pointers. Coordinates are relative to
// the parent and belong to the designed window of 540 by 513; the anchors say which edges a
// control follows when the window is resized.
void TfrmMain::CreateControls()
{
    // The regions, top to bottom; the device area takes what the window grows.
    Panel1 = new TPanel(this, "Panel1");
    // The four regions tile the window without gaps: 49, then 49 + 286 = 335, 335 + 137 = 472 and
    // 472 + 41 = 513. A change to one height has to move every region below it.
    Panel1->Place(0, 0, 540, 49, akLeft | akTop | akRight);
    pnlDevices = new TPanel(this, "pnlDevices");
    pnlDevices->Place(0, 49, 540, 286, akLeft | akTop | akRight | akBottom);
    Panel2 = new TPanel(this, "Panel2", TBevel::Raised);
    // Without akTop this panel and the command bar keep their height and travel with the bottom
    // edge, while the device area, tied to both edges, stretches.
    Panel2->Place(0, 335, 540, 137, akLeft | akRight | akBottom);
    Panel6 = new TPanel(this, "Panel6", TBevel::Raised);
    Panel6->Place(0, 472, 540, 41, akLeft | akRight | akBottom);

    // Header.
    Panel1->SetColor(clWhite);
    Label1 = new TLabel(Panel1, "Label1", tr("Утилита для записи звука"));
    Label1->SetFont({.Bold = true});
    Label1->Place(8, 2);
    Label2 = new TLabel(Panel1, "Label2", tr("- запись с нескольких устройств одновременно\n- форматы WAV и mp3"));
    Label2->Place(16, 16);
    lblHelp = new TLinkLabel(Panel1, "lblHelp", tr("Справка"));
    // The zeros leave the size to the caption; they are written out only to reach the anchors
    // argument.
    lblHelp->Place(297, 28, 0, 0, akTop | akRight);
    imgKestrova = new TImage(Panel1, "imgKestrova", 180, 46);
    DrawLogo(imgKestrova);
    imgKestrova->SetHint(MakerAddress);
    // An image is no link label, so the hand that marks it as clickable is set here.
    imgKestrova->SetCursor(TCursor::HandPoint);
    imgKestrova->Place(350, 1, 180, 46, akTop | akRight);

    // Device area: a strip on top, the device panels, and a column on the right.
    Panel3 = new TPanel(pnlDevices, "Panel3");
    Panel3->Place(0, 0, 540, 24, akLeft | akTop | akRight);
    Label7 = new TLabel(Panel3, "Label7", tr("Устройства записи"));
    Label7->Place(8, 6);
    sbxDevices = new TScrollBox(pnlDevices, "sbxDevices");
    // The scroll box and the column beside it share the width, 396 + 144 = 540. Only the box is
    // tied to both sides, so it takes all the width gained and the column stays at 144.
    sbxDevices->Place(0, 24, 396, 262, akLeft | akTop | akRight | akBottom);
    Panel4 = new TPanel(pnlDevices, "Panel4");
    Panel4->Place(396, 24, 144, 262, akTop | akRight | akBottom);
    cbShowAll = new TCheckBox(Panel4, "cbShowAll", tr("Отображать все"));
    cbShowAll->Place(8, 0, 130, 17, akTop | akRight);
    Label3 = new TLabel(Panel4, "Label3", tr("1. Отметьте устройства с которых нужно записывать звук"));
    Label3->SetWordWrap(true);
    Label3->SetTextColor(clGreen);
    // The width is fixed so that the text wraps, and the height is left open. The next step starts
    // at y = 76, which leaves 47 pixels for the wrapped lines, in a translation too.
    Label3->Place(8, 29, 130, 0);
    Label5 = new TLabel(Panel4, "Label5", tr("2. Укажите имя файла"));
    Label5->SetTextColor(clGreen);
    Label5->Place(8, 76);
    Label6 = new TLabel(Panel4, "Label6", tr("3. Нажмите \"Запись\""));
    Label6->SetTextColor(clGreen);
    Label6->Place(8, 97);
    lblDeviceNotFound = new TLinkLabel(Panel4, "lblDeviceNotFound", tr("Нет нужного\nустройства?"));
    lblDeviceNotFound->Place(8, 121);
    lblErrors = new TLinkLabel(Panel4, "lblErrors", tr("Есть ошибки"), clRed);
    // Tied to the bottom, unlike the numbered steps above it, so this link and the sound settings
    // link move down as the window grows.
    lblErrors->Place(8, 159, 0, 0, akRight | akBottom);
    lblErrors->Hide();
    lblSoundSettings = new TLinkLabel(Panel4, "lblSoundSettings", tr("Настройка звука"));
    lblSoundSettings->Place(8, 185, 0, 0, akRight | akBottom);

    // Output options.
    Label8 = new TLabel(Panel2, "Label8", tr("Сохранять в файл(ы)"));
    Label8->Place(8, 8);
    edtFileName = new TEdit(Panel2, "edtFileName");
    // The box ends at 8 + 487 = 495, where the "..." button begins. That button ends at 516, the
    // right margin that the convert button, the work bar and the time label also keep.
    edtFileName->Place(8, 32, 487, 21, akLeft | akTop | akRight);
    ASelectFileName = new TAction(this, "ASelectFileName", "...");
    btnFileName = new TButton(Panel2, "btnFileName", ASelectFileName);
    btnFileName->Place(495, 32, 21, 21, akTop | akRight);
    Panel5 = new TPanel(Panel2, "Panel5", TBevel::Lowered);
    Panel5->Place(8, 56, 321, 33);
    rbSingleFile = new TRadioButton(Panel5, "rbSingleFile", tr("В один файл"));
    rbSingleFile->Place(8, 8, 140, 17);
    rbSingleFile->SetChecked(true);
    rbMultiplyFiles = new TRadioButton(Panel5, "rbMultiplyFiles", tr("В разные файлы"));
    rbMultiplyFiles->Place(160, 8, 150, 17);
    cb48KHz = new TCheckBox(Panel2, "cb48KHz", tr("48 кГц"));
    cb48KHz->Place(340, 55, 80, 17);
    cb24Bit = new TCheckBox(Panel2, "cb24Bit", tr("24 бит"));
    cb24Bit->Place(340, 74, 80, 17);
    lblOpenFolder = new TLinkLabel(Panel2, "lblOpenFolder", tr("Открыть папку"));
    lblOpenFolder->Place(440, 60, 0, 0, akTop | akRight);
    cbMp3 = new TCheckBox(Panel2, "cbMp3", tr("Конвертировать в mp3"));
    cbMp3->Place(8, 100, 142, 17);
    // The position is used directly as an index into BitRates, so the range 0 to 10 must stay
    // within that table.
    sdrBitRate = new TTrackBar(Panel2, "sdrBitRate", 0, 10, 1, 1, true);
    // No change handler is connected yet, so this does not update the label; the caption for the
    // starting position is written out by hand below.
    sdrBitRate->SetPosition(7);
    sdrBitRate->Place(152, 96, 150, 33);
    lblBitRate = new TLabel(Panel2, "lblBitRate", tr("%1 Кб/сек", {"128"}));
    lblBitRate->Place(304, 104);
    Label4 = new TLinkLabel(Panel2, "Label4", "[?]");
    Label4->Place(367, 104);
    AConvert = new TAction(this, "AConvert", tr("Конвертировать"));
    btnConvert = new TButton(Panel2, "btnConvert", AConvert);
    btnConvert->Place(392, 100, 124, 25);

    // Command bar.
    ARecord = new TAction(this, "ARecord", tr("Запись"), tr("Запись"));
    AStopRecord = new TAction(this, "AStopRecord", tr("Стоп"), tr("Остановить запись"));
    APlay = new TAction(this, "APlay", tr("Проиграть"), tr("Проиграть записанный звук"));
    AStopPlay = new TAction(this, "AStopPlay", tr("Стоп"), tr("Остановить воспроизведение"));
    btnRecord = new TButton(Panel6, "btnRecord", ARecord);
    btnStopRecord = new TButton(Panel6, "btnStopRecord", AStopRecord);
    // Both buttons occupy one place. The visibility of their actions, set at the end of this
    // method, decides which one shows, so both must never be visible together.
    for (TButton* b : {btnRecord, btnStopRecord}) {
        b->SetFont({.Bold = true});
        b->Place(8, 8, 89, 25);
    }
    btnPlay = new TButton(Panel6, "btnPlay", APlay);
    btnPlay->Place(104, 8, 89, 25);
    btnStopPlay = new TButton(Panel6, "btnStopPlay", AStopPlay);
    btnStopPlay->Place(104, 8, 89, 25);
    AMark = new TAction(this, "AMark", tr("Метка"), tr("Поставить метку (клавиша M)"));
    btnMark = new TButton(Panel6, "btnMark", AMark);
    // The third button in the same place as the play and stop buttons; its action starts hidden.
    btnMark->Place(104, 8, 89, 25);
    lblRecording = new TLabel(Panel6, "lblRecording", tr("Идет запись ..."));
    lblRecording->SetFont({.Family = "Arial", .PixelSize = 21, .Bold = true});
    lblRecording->SetTextColor(clRed);
    lblRecording->Place(200, 9);
    lblConverting = new TLabel(Panel6, "lblConverting", ConvertingText());
    lblTotaling = new TLabel(Panel6, "lblTotaling", TotalingText());
    // Both status labels start hidden, with the same texts that ShowWorkProgress later puts before
    // the file names.
    for (TLabel* l : {lblConverting, lblTotaling}) {
        l->SetFont({.Family = "Arial", .PixelSize = 15, .Bold = true});
        l->SetTextColor(clGreen);
        l->Hide();
    }
    lblConverting->Place(200, 12);
    // ShowWorkProgress measures the room for file names from the label's left edge to the end of
    // pbrWork, so starting at 224 instead of 200 costs this label 24 pixels of names.
    lblTotaling->Place(224, 12);
    // How far a merge or a conversion is: a thin bar under its label.
    pbrWork = new TProgressBar(Panel6, "pbrWork", 1000);
    pbrWork->Hide();
    pbrWork->Place(200, 33, 316, 5, akLeft | akTop | akRight);
    pbrPlay = new TProgressBar(Panel6, "pbrPlay", 100);
    pbrPlay->SetCursor(TCursor::HandPoint);
    pbrPlay->Place(200, 14, 217, 15, akLeft | akTop | akRight);
    lblTime = new TLabel(Panel6, "lblTime", "00:00:00 | 00:00:00");
    lblTime->SetAlignRight(true);
    // Placed without a size first, so that Width below is that of the widest caption in the
    // current font. The right edge is then put at 516: a text 120 wide gives a box of 128 starting
    // at 388.
    lblTime->Place(0, 0);
    const int timeWidth = lblTime->Width() + 8;
    lblTime->Place(516 - timeWidth, 16, timeWidth, lblTime->Height(), akTop | akRight);
    // While recording: the time left, left of the elapsed time.
    lblTimeLeft = new TLabel(Panel6, "lblTimeLeft", "00:00:00");
    lblTimeLeft->SetAlignRight(true);
    lblTimeLeft->Place(0, 0);
    // The caption "00:00:00" serves as the measure of the elapsed time, whose room is kept free at
    // the right. With a text 60 wide the box runs from 516 - 68 - 112 = 336 to 448.
    const int elapsedWidth = lblTimeLeft->Width() + 8;
    lblTimeLeft->Place(516 - elapsedWidth - 112, 16, 112, lblTime->Height(), akTop | akRight);
    lblTimeLeft->Hide();

    SaveDialog.Filter = "Wav files (*.wav)|*.wav";
    SaveDialog.DefaultExt = "wav";

    // Timers, and the designed state: idle, nothing ticked, nothing recorded.
    tmrDevices = new TTimer(this, "tmrDevices", 2000);
    tmrRebuild = new TTimer(this, "tmrRebuild", 1);
    // The one timer switched off here: it is meant to fire only after a click that asks for a
    // rebuild, so that the panels are not replaced inside that click's own handler.
    tmrRebuild->SetEnabled(false);
    tmrUpdateVolume = new TTimer(this, "tmrUpdateVolume", 500);
    tmrProgress = new TTimer(this, "tmrProgress", 200);
    tmrLevels = new TTimer(this, "tmrLevels", 50);
    // Availability is set on the actions, not on the buttons made from them. This leaves the
    // record and play buttons showing but disabled, and their stop buttons hidden.
    ARecord->SetEnabled(false);
    AStopRecord->SetVisible(false);
    APlay->SetEnabled(false);
    AStopPlay->SetVisible(false);
    AMark->SetVisible(false);
    AConvert->SetEnabled(false);
    lblRecording->Hide();
}

// Needs all controls to exist, as it dereferences each one it wires. Assigning an event replaces
// whatever handler it had.
void TfrmMain::ConnectHandlers()
{
    // The controls run every handler guarded: what escapes it goes to the error log.
    auto on = [this](std::function<void()>& event, void (TfrmMain::*handler)()) {
        // The inner function copies the window pointer and the handler, so it stays valid after
        // this method returns, but it must not be called once the window is gone.
        event = [this, handler] { (this->*handler)(); };
    };
    on(lblHelp->OnClick, &TfrmMain::lblHelpClick);
    on(Label4->OnClick, &TfrmMain::Label4Click);
    on(imgKestrova->OnClick, &TfrmMain::imgKestrovaClick);
    on(lblOpenFolder->OnClick, &TfrmMain::lblOpenFolderClick);
    on(lblSoundSettings->OnClick, &TfrmMain::lblSoundSettingsClick);
    on(lblDeviceNotFound->OnClick, &TfrmMain::lblDeviceNotFoundClick);
    on(lblErrors->OnClick, &TfrmMain::lblErrorsClick);
    on(cbShowAll->OnClick, &TfrmMain::cbShowAllClick);
    on(cbMp3->OnClick, &TfrmMain::cbMp3Click);
    on(cb48KHz->OnClick, &TfrmMain::RecordFormatClick);
    on(cb24Bit->OnClick, &TfrmMain::RecordFormatClick);
    on(sdrBitRate->OnChange, &TfrmMain::sdrBitRateChange);
    // Both radio buttons share one handler, which gets no sender and so has to read the choice
    // from the buttons themselves. The two format boxes above are wired the same way.
    on(rbSingleFile->OnClick, &TfrmMain::rbSingleFileClick);
    on(rbMultiplyFiles->OnClick, &TfrmMain::rbSingleFileClick);
    on(ARecord->OnExecute, &TfrmMain::ARecordExecute);
    on(AStopRecord->OnExecute, &TfrmMain::AStopRecordExecute);
    on(APlay->OnExecute, &TfrmMain::APlayExecute);
    on(AStopPlay->OnExecute, &TfrmMain::AStopPlayExecute);
    on(AMark->OnExecute, &TfrmMain::AMarkExecute);
    // Set directly, because the helper takes only handlers without arguments or result; this one
    // passes the letter and returns the handler's answer. The mouse and message events below carry
    // arguments too.
    OnLetterKey = [this](char letter) { return FormLetterKey(letter); };
    on(AConvert->OnExecute, &TfrmMain::AConvertExecute);
    on(ASelectFileName->OnExecute, &TfrmMain::ASelectFileNameExecute);
    on(tmrDevices->OnTimer, &TfrmMain::tmrDevicesTimer);
    on(tmrRebuild->OnTimer, &TfrmMain::tmrRebuildTimer);
    on(tmrUpdateVolume->OnTimer, &TfrmMain::tmrUpdateVolumeTimer);
    on(tmrProgress->OnTimer, &TfrmMain::tmrProgressTimer);
    on(tmrLevels->OnTimer, &TfrmMain::tmrLevelsTimer);
    on(sbxDevices->OnResize, &TfrmMain::sbxDevicesResize);
    pbrPlay->OnMouseDown = [this](int X) { pbrPlayMouseDown(X); };
    OnMessage = [this](uint32_t message, uintptr_t wParam, intptr_t lParam) {
        WMCaptureMessage(message, wParam, lParam);
    };
}
