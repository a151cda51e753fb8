// The main window's controls: four regions top to bottom (header, device area, output options,
// command bar) with every control at its designed place, and the wiring of their events.
#include "UMain.h"

#include "AppEvents.h"
#include "widgets.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QColor Green(0, 128, 0);

template <class W>
W* Named(W* widget, const char* name)
{
    widget->setObjectName(name);
    return widget;
}

// A label at its designed place, as large as its text.
void PlaceLabel(TPanel* panel, QLabel* label, int x, int y, int anchors = akLeft | akTop)
{
    const QSize size = label->sizeHint();
    panel->Place(label, x, y, size.width(), size.height(), anchors);
}

void SetTextColor(QWidget* w, const QColor& color)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, color);
    w->setPalette(p);
}

QFont Styled(QFont font, const char* family, int pixelSize)
{
    if (family)
        font.setFamily(family);
    if (pixelSize)
        font.setPixelSize(pixelSize);
    font.setBold(true);
    return font;
}

TPanel* Region(QWidget* parent, QSize designSize, QFrame::Shadow bevel)
{
    auto* panel = new TPanel(parent, designSize);
    if (bevel != QFrame::Plain)
        panel->setFrameStyle(QFrame::Panel | bevel);
    return panel;
}

// The maker's logo: a small level meter beside the program's name.
QPixmap Logo()
{
    QPixmap logo(180, 46);
    logo.fill(Qt::white);
    QPainter p(&logo);
    p.setRenderHint(QPainter::Antialiasing);
    const int bars[] = {10, 18, 28, 20, 32, 14, 24, 8};
    for (int i = 0; i < 8; ++i)
        p.fillRect(QRectF(14 + i * 6, 23 - bars[i] / 2.0, 4, bars[i]), QColor(40, 90, 170));
    QFont font("Sans Serif");
    font.setPixelSize(22);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(40, 60, 110));
    p.drawText(QRect(66, 0, 114, 46), Qt::AlignVCenter | Qt::AlignLeft, "norvane");
    return logo;
}

QAction* Action(QObject* parent, const char* name, const char* text, const char* hint = nullptr)
{
    auto* action = Named(new QAction(QString::fromUtf8(text), parent), name);
    if (hint)
        action->setToolTip(QString::fromUtf8(hint));
    return action;
}

QTimer* Timer(QObject* parent, const char* name, int interval)
{
    auto* timer = Named(new QTimer(parent), name);
    timer->setInterval(interval);
    timer->start();
    return timer;
}

} // namespace

void TfrmMain::CreateControls()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Header.
    Panel1 = Named(Region(this, {540, 49}, QFrame::Plain), "Panel1");
    Panel1->setFixedHeight(49);
    Panel1->setAutoFillBackground(true);
    QPalette white = Panel1->palette();
    white.setColor(QPalette::Window, Qt::white);
    Panel1->setPalette(white);
    Label1 = Named(new QLabel("Утилита для записи звука", Panel1), "Label1");
    Label1->setFont(Styled(font(), nullptr, 0));
    PlaceLabel(Panel1, Label1, 8, 2);
    Label2 = Named(new QLabel("- запись с нескольких устройств одновременно\n- форматы WAV и mp3", Panel1), "Label2");
    PlaceLabel(Panel1, Label2, 16, 16);
    lblHelp = Named(new TLinkLabel("Справка", Panel1), "lblHelp");
    PlaceLabel(Panel1, lblHelp, 297, 28, akTop | akRight);
    imgKestrova = Named(new TClickLabel({}, Panel1), "imgKestrova");
    imgKestrova->setPixmap(Logo());
    imgKestrova->setAlignment(Qt::AlignCenter);
    imgKestrova->setToolTip(MakerAddress);
    Panel1->Place(imgKestrova, 350, 1, 180, 46, akTop | akRight);
    layout->addWidget(Panel1);

    // Device area: a strip on top, the device panels, and a column on the right.
    pnlDevices = Named(new QWidget(this), "pnlDevices");
    auto* devicesLayout = new QVBoxLayout(pnlDevices);
    devicesLayout->setContentsMargins(0, 0, 0, 0);
    devicesLayout->setSpacing(0);
    Panel3 = Named(Region(pnlDevices, {540, 24}, QFrame::Plain), "Panel3");
    Panel3->setFixedHeight(24);
    Label7 = Named(new QLabel("Устройства записи", Panel3), "Label7");
    PlaceLabel(Panel3, Label7, 8, 6);
    devicesLayout->addWidget(Panel3);
    auto* middle = new QHBoxLayout;
    middle->setSpacing(0);
    sbxDevices = Named(new QScrollArea(pnlDevices), "sbxDevices");
    sbxDevices->setFrameShape(QFrame::NoFrame);
    sbxDevices->setWidgetResizable(true);
    sbxDevices->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sbxDevicesContent = Named(new QWidget, "sbxDevicesContent");
    sbxDevices->setWidget(sbxDevicesContent);
    middle->addWidget(sbxDevices, 1);
    Panel4 = Named(Region(pnlDevices, {144, 262}, QFrame::Plain), "Panel4");
    Panel4->setFixedWidth(144);
    cbShowAll = Named(new QCheckBox("Отображать все", Panel4), "cbShowAll");
    Panel4->Place(cbShowAll, 8, 0, 130, 17, akTop | akRight);
    Label3 = Named(new QLabel("1. Отметьте устройства с которых нужно записывать звук", Panel4), "Label3");
    Label3->setWordWrap(true);
    SetTextColor(Label3, Green);
    Panel4->Place(Label3, 8, 29, 130, Label3->heightForWidth(130));
    Label5 = Named(new QLabel("2. Укажите имя файла", Panel4), "Label5");
    SetTextColor(Label5, Green);
    PlaceLabel(Panel4, Label5, 8, 76);
    Label6 = Named(new QLabel("3. Нажмите \"Запись\"", Panel4), "Label6");
    SetTextColor(Label6, Green);
    PlaceLabel(Panel4, Label6, 8, 97);
    lblDeviceNotFound = Named(new TLinkLabel("Нет нужного\nустройства?", Panel4), "lblDeviceNotFound");
    PlaceLabel(Panel4, lblDeviceNotFound, 8, 121);
    lblErrors = Named(new TLinkLabel("Есть ошибки", Panel4, Qt::red), "lblErrors");
    PlaceLabel(Panel4, lblErrors, 8, 159, akRight | akBottom);
    lblErrors->hide();
    lblSoundSettings = Named(new TLinkLabel("Настройка звука", Panel4), "lblSoundSettings");
    PlaceLabel(Panel4, lblSoundSettings, 8, 185, akRight | akBottom);
    middle->addWidget(Panel4);
    devicesLayout->addLayout(middle, 1);
    layout->addWidget(pnlDevices, 1);

    // Output options.
    Panel2 = Named(Region(this, {540, 137}, QFrame::Raised), "Panel2");
    Panel2->setFixedHeight(137);
    Label8 = Named(new QLabel("Сохранять в файл(ы)", Panel2), "Label8");
    PlaceLabel(Panel2, Label8, 8, 8);
    edtFileName = Named(new QLineEdit(Panel2), "edtFileName");
    Panel2->Place(edtFileName, 8, 32, 487, 21, akLeft | akTop | akRight);
    btnFileName = Named(new QPushButton(Panel2), "btnFileName");
    Panel2->Place(btnFileName, 495, 32, 21, 21, akTop | akRight);
    Panel5 = Named(Region(Panel2, {321, 33}, QFrame::Sunken), "Panel5");
    Panel2->Place(Panel5, 8, 56, 321, 33);
    rbSingleFile = Named(new QRadioButton("В один файл", Panel5), "rbSingleFile");
    Panel5->Place(rbSingleFile, 8, 8, 140, 17);
    rbSingleFile->setChecked(true);
    rbMultiplyFiles = Named(new QRadioButton("В разные файлы", Panel5), "rbMultiplyFiles");
    Panel5->Place(rbMultiplyFiles, 160, 8, 150, 17);
    lblOpenFolder = Named(new TLinkLabel("Открыть папку", Panel2), "lblOpenFolder");
    PlaceLabel(Panel2, lblOpenFolder, 440, 60, akTop | akRight);
    cbMp3 = Named(new QCheckBox("Конвертировать в mp3", Panel2), "cbMp3");
    Panel2->Place(cbMp3, 8, 100, 142, 17);
    sdrBitRate = Named(new QSlider(Qt::Horizontal, Panel2), "sdrBitRate");
    sdrBitRate->setRange(0, 10);
    sdrBitRate->setSingleStep(1);
    sdrBitRate->setPageStep(1);
    sdrBitRate->setTickPosition(QSlider::TicksBelow);
    sdrBitRate->setValue(7);
    Panel2->Place(sdrBitRate, 152, 96, 150, 33);
    lblBitRate = Named(new QLabel("128 Кб/сек", Panel2), "lblBitRate");
    PlaceLabel(Panel2, lblBitRate, 304, 104);
    Label4 = Named(new TLinkLabel("[?]", Panel2), "Label4");
    PlaceLabel(Panel2, Label4, 367, 104);
    btnConvert = Named(new QPushButton(Panel2), "btnConvert");
    Panel2->Place(btnConvert, 392, 100, 124, 25);
    layout->addWidget(Panel2);

    // Command bar.
    Panel6 = Named(Region(this, {540, 41}, QFrame::Raised), "Panel6");
    Panel6->setFixedHeight(41);
    btnRecord = Named(new QPushButton(Panel6), "btnRecord");
    btnStopRecord = Named(new QPushButton(Panel6), "btnStopRecord");
    for (QPushButton* b : {btnRecord, btnStopRecord}) {
        b->setFont(Styled(font(), nullptr, 0));
        Panel6->Place(b, 8, 8, 89, 25);
    }
    btnPlay = Named(new QPushButton(Panel6), "btnPlay");
    Panel6->Place(btnPlay, 104, 8, 89, 25);
    btnStopPlay = Named(new QPushButton(Panel6), "btnStopPlay");
    Panel6->Place(btnStopPlay, 104, 8, 89, 25);
    lblRecording = Named(new QLabel("Идет запись ...", Panel6), "lblRecording");
    lblRecording->setFont(Styled(font(), "Arial", 21));
    SetTextColor(lblRecording, Qt::red);
    PlaceLabel(Panel6, lblRecording, 200, 9);
    lblConverting = Named(new QLabel(ConvertingText, Panel6), "lblConverting");
    lblTotaling = Named(new QLabel(TotalingText, Panel6), "lblTotaling");
    for (QLabel* l : {lblConverting, lblTotaling}) {
        l->setFont(Styled(font(), "Arial", 15));
        SetTextColor(l, Green);
        l->hide();
    }
    PlaceLabel(Panel6, lblConverting, 200, 12);
    PlaceLabel(Panel6, lblTotaling, 224, 12);
    // How far a merge or a conversion is: a thin bar under its label.
    pbrWork = Named(new QProgressBar(Panel6), "pbrWork");
    pbrWork->setTextVisible(false);
    pbrWork->setRange(0, 1000);
    pbrWork->setValue(0);
    pbrWork->hide();
    Panel6->Place(pbrWork, 200, 33, 316, 5, akLeft | akTop | akRight);
    pbrPlay = Named(new QProgressBar(Panel6), "pbrPlay");
    pbrPlay->setTextVisible(false);
    pbrPlay->setRange(0, 100);
    pbrPlay->setValue(0);
    pbrPlay->setCursor(Qt::PointingHandCursor);
    Panel6->Place(pbrPlay, 200, 14, 217, 15, akLeft | akTop | akRight);
    lblTime = Named(new QLabel("00:00:00 | 00:00:00", Panel6), "lblTime");
    lblTime->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    const int timeWidth = lblTime->sizeHint().width() + 8;
    Panel6->Place(lblTime, 516 - timeWidth, 16, timeWidth, lblTime->sizeHint().height(), akTop | akRight);
    layout->addWidget(Panel6);

    // Timers and actions.
    tmrDevices = Timer(this, "tmrDevices", 2000);
    tmrUpdateVolume = Timer(this, "tmrUpdateVolume", 500);
    tmrProgress = Timer(this, "tmrProgress", 200);
    ARecord = Action(this, "ARecord", "Запись", "Запись");
    AStopRecord = Action(this, "AStopRecord", "Стоп", "Остановить запись");
    APlay = Action(this, "APlay", "Проиграть", "Проиграть записанный звук");
    AStopPlay = Action(this, "AStopPlay", "Стоп", "Остановить воспроизведение");
    AConvert = Action(this, "AConvert", "Конвертировать");
    ASelectFileName = Action(this, "ASelectFileName", "...");
    // As designed: idle, nothing ticked, nothing recorded.
    ARecord->setEnabled(false);
    AStopRecord->setVisible(false);
    APlay->setEnabled(false);
    AStopPlay->setVisible(false);
    AConvert->setEnabled(false);
    lblRecording->hide();
    BindAction(btnRecord, ARecord);
    BindAction(btnStopRecord, AStopRecord);
    BindAction(btnPlay, APlay);
    BindAction(btnStopPlay, AStopPlay);
    BindAction(btnConvert, AConvert);
    BindAction(btnFileName, ASelectFileName);
}

void TfrmMain::ConnectHandlers()
{
    // Every handler runs guarded: what escapes it goes to the error log.
    auto on = [this](auto* sender, auto signal, auto handler) {
        connect(sender, signal, this, [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
    };
    on(lblHelp, &TClickLabel::clicked, &TfrmMain::lblHelpClick);
    on(Label4, &TClickLabel::clicked, &TfrmMain::Label4Click);
    on(imgKestrova, &TClickLabel::clicked, &TfrmMain::imgKestrovaClick);
    on(lblOpenFolder, &TClickLabel::clicked, &TfrmMain::lblOpenFolderClick);
    on(lblSoundSettings, &TClickLabel::clicked, &TfrmMain::lblSoundSettingsClick);
    on(lblDeviceNotFound, &TClickLabel::clicked, &TfrmMain::lblDeviceNotFoundClick);
    on(lblErrors, &TClickLabel::clicked, &TfrmMain::lblErrorsClick);
    on(cbShowAll, &QCheckBox::toggled, &TfrmMain::cbShowAllClick);
    on(cbMp3, &QCheckBox::toggled, &TfrmMain::cbMp3Click);
    on(sdrBitRate, &QSlider::valueChanged, &TfrmMain::sdrBitRateChange);
    // A radio button's click is its becoming selected.
    for (QRadioButton* rb : {rbSingleFile, rbMultiplyFiles})
        connect(rb, &QRadioButton::toggled, this, [this](bool checked) {
            if (checked)
                Guarded([this] { rbSingleFileClick(); });
        });
    on(ARecord, &QAction::triggered, &TfrmMain::ARecordExecute);
    on(AStopRecord, &QAction::triggered, &TfrmMain::AStopRecordExecute);
    on(APlay, &QAction::triggered, &TfrmMain::APlayExecute);
    on(AStopPlay, &QAction::triggered, &TfrmMain::AStopPlayExecute);
    on(AConvert, &QAction::triggered, &TfrmMain::AConvertExecute);
    on(ASelectFileName, &QAction::triggered, &TfrmMain::ASelectFileNameExecute);
    on(tmrDevices, &QTimer::timeout, &TfrmMain::tmrDevicesTimer);
    on(tmrUpdateVolume, &QTimer::timeout, &TfrmMain::tmrUpdateVolumeTimer);
    on(tmrProgress, &QTimer::timeout, &TfrmMain::tmrProgressTimer);
    sbxDevicesContent->installEventFilter(this);
    pbrPlay->installEventFilter(this);
}
