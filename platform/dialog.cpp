#include "platform/dialog.h"

#include "platform/modal.h"

int CDialog::DoModal()
{
    return AfxRunDialog(*this);
}

int CDialog::RunQtDialog()
{
    return IDCANCEL;
}
