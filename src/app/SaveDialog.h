#pragma once
// The save dialog for the output file: WAV files, "wav" added to a name typed without extension, and
// an initial folder that the window sets from the settings and from the last choice.

#include <string>

class QWidget;

class TSaveDialog {
public:
    std::string InitialDir; // empty: the dialog's own choice
    std::string FileName;   // the chosen full name after Execute returned true

    // Runs the dialog; false when the user cancelled.
    bool Execute(QWidget* owner);
};
