// The merge of per-device files into one and the conversion to MP3, from the window.
#include "UMain.h"

#include "platform/exception.h"

std::string TfrmMain::MergeResults()
{
    return {};
}

void TfrmMain::ConvertFiles(std::vector<TResultFile>&) {}

void TfrmMain::AConvertExecute() {}

void TfrmMain::UpdateBitRateLabel()
try {
} NV_TRAIL("UMain.@120-193@: ")

void TfrmMain::sdrBitRateChange()
try {
    UpdateBitRateLabel();
} NV_TRAIL("UMain.@119-60@: ")
