#include "SaveDialog.h"

#include <QFileDialog>

bool TSaveDialog::Execute(QWidget* owner)
{
    QFileDialog dialog(owner);
    dialog.setObjectName("SaveDialog");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter("Wav files (*.wav)");
    dialog.setDefaultSuffix("wav");
    // The dialog does not ask before an existing file is chosen: the names written are new ones.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (!InitialDir.empty())
        dialog.setDirectory(QString::fromStdString(InitialDir));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    FileName = dialog.selectedFiles().constFirst().toStdString();
    return true;
}
