#pragma once
// The framework's modal dialog, laid out from a dialog template of the resources.

#include "platform/cmdtarget.h"

class CDialog : public CCmdTarget {
public:
    explicit CDialog(UINT templateId) : m_nIDTemplate(templateId) {}
    ~CDialog() override = default;

    // Runs the dialog modally through the modal seam; IDOK or IDCANCEL.
    virtual int DoModal();
    // The Qt dialog itself: what the seam's Qt side runs.
    virtual int RunQtDialog();

    UINT m_nIDTemplate;
};
