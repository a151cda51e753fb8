#pragma once
// The errors window: one line per capture error of the devices, shown on request from the main
// window's link "Есть ошибки". It exists from program start to end; closing only hides it.

#include "controls.h"

#include <string>
#include <vector>

class TfrmErrors : public ui::TForm {
public:
    explicit TfrmErrors(ui::TForm* owner = nullptr);

    void AddLine(const std::string& line);
    void Clear();
    std::vector<std::string> Lines() const;

    ui::TMemo* Memo;
    ui::TButton* btnOK;

private:
    void FormCreate();
    void btnOKClick();
};

extern TfrmErrors* frmErrors;
