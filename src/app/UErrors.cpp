#include "UErrors.h"

#include "AppEvents.h"
#include "widgets.h"

#include "platform/exception.h"

#include <QPlainTextEdit>
#include <QPushButton>

TfrmErrors* frmErrors = nullptr;

TfrmErrors::TfrmErrors(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint)
{
    setObjectName("frmErrors");
    setWindowTitle("Внимание");
    setFixedSize(392, 216);

    auto* client = new TPanel(this, QSize(392, 216));
    Memo = new QPlainTextEdit("Memo", client);
    Memo->setObjectName("Memo");
    Memo->setReadOnly(true);
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono("Courier New");
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(13);
    Memo->setFont(mono);
    client->Place(Memo, 8, 8, 376, 161, akLeft | akTop | akRight | akBottom);

    btnOK = new QPushButton("OK", client);
    btnOK->setObjectName("btnOK");
    client->Place(btnOK, 311, 183, 73, 25, akRight | akBottom);
    connect(btnOK, &QPushButton::clicked, this, [this] { Guarded([this] { btnOKClick(); }); });
    Guarded([this] { FormCreate(); });
}

void TfrmErrors::FormCreate()
try {
    Memo->clear();
} NV_TRAIL("UErrors.@90-960@: ")

void TfrmErrors::btnOKClick()
try {
    accept();
} NV_TRAIL("UErrors.@89-543@: ")

void TfrmErrors::AddLine(const QString& line)
{
    Memo->appendPlainText(line);
}

void TfrmErrors::Clear()
{
    Memo->clear();
}

QStringList TfrmErrors::Lines() const
{
    const QString text = Memo->toPlainText();
    return text.isEmpty() ? QStringList() : text.split('\n');
}

void TfrmErrors::ShowOver(QWidget* mainWindow)
{
    if (mainWindow)
        move(mainWindow->frameGeometry().center() - rect().center());
    show();
    raise();
    activateWindow();
}
