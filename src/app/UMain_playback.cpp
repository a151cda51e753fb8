// Playback of the result files: one hidden media player per file, all playing together, with a
// seekable progress bar and the elapsed and total time.
#include "UMain.h"

#include "platform/exception.h"

void TfrmMain::CreatePlayers() {}

void TfrmMain::FreePlayers()
try {
    ResultFiles.clear();
} NV_TRAIL("UMain.@125-365@: ")

void TfrmMain::APlayExecute()
try {
} NV_TRAIL("UMain.@121-672@: ")

void TfrmMain::AStopPlayExecute()
try {
} NV_TRAIL("UMain.@122-227@: ")

void TfrmMain::pbrPlayMouseDown(int)
try {
} NV_TRAIL("UMain.@123-570@: ")

void TfrmMain::tmrProgressTimer()
try {
} NV_TRAIL("UMain.@124-254@: ")
