#pragma once
// The errors window: one line per capture error of the devices, shown on request from the main
// window's link "Есть ошибки". It exists from program start to end; closing only hides it.

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

class TfrmErrors : public QDialog {
public:
    explicit TfrmErrors(QWidget* parent = nullptr);

    void AddLine(const QString& line);
    void Clear();
    QStringList Lines() const;
    // Shows the window without blocking the main window, centred on it and above other windows.
    void ShowOver(QWidget* mainWindow);

    QPlainTextEdit* Memo;
    QPushButton* btnOK;

private:
    void FormCreate();
    void btnOKClick();
};

extern TfrmErrors* frmErrors;
