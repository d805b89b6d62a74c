#pragma once
// The editor view: the platform's edit view with lines wrapped at the window's edge, the
// font command, and the font file that carries the last chosen font across runs.

#include <QFont>

#include "platform/editview.h"

class CTavixView : public CEditView {
public:
    CTavixView();
    ~CTavixView() override;

    void Create(QWidget* parent) override;
    void OnInitialUpdate() override;

    void OnToolsFont();

    DECLARE_MESSAGE_MAP()
};
