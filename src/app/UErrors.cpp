/*
 * Builds the errors window around a memo that collects lines through AddLine and keeps them until
 * Clear.
 */
#include "UErrors.h"

#include "AppEvents.h"

#include "platform/system/exception.h"
#include "platform/system/language.h"

using namespace ui;

// May be null, so ReportLine tests it before adding a line.
TfrmErrors* frmErrors = nullptr;

TfrmErrors::TfrmErrors(TForm* owner) : TForm("frmErrors", TFormStyle::Dialog, owner)
{
    SetCaption(platform::tr("Внимание"));
    // Equal least and largest sizes keep the window from being resized.
    SetSizeLimits(392, 216, 392, 216);
    Resize(392, 216);
    Memo = new TMemo(this, "Memo");
    Memo->Place(8, 8, 376, 161, akLeft | akTop | akRight | akBottom);
    btnOK = new TButton(this, "btnOK", "OK");
    btnOK->Place(311, 183, 73, 25, akRight | akBottom);
    btnOK->OnClick = [this] { btnOKClick(); };
    // Comes after the controls are made, because FormCreate uses Memo.
    Guarded([this] { FormCreate(); });
}

void TfrmErrors::FormCreate()
try {
    Memo->Clear();
} NV_TRAIL("UErrors.@90-960@: ")

void TfrmErrors::btnOKClick()
try {
    Hide();
} NV_TRAIL("UErrors.@89-543@: ")

void TfrmErrors::AddLine(const std::string& line)
{
    Memo->Add(line);
}

void TfrmErrors::Clear()
{
    Memo->Clear();
}

std::vector<std::string> TfrmErrors::Lines() const
{
    return Memo->Lines();
}
