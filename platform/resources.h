#pragma once
// The resources compiled in from res/: strings by id, menus, accelerator tables,
// toolbars, dialog templates and pictures. Each file is read once, at first use.

#include <QIcon>
#include <QPixmap>

#include "files/cstring.h"
#include "platform/resource_text.h"

// The string with that id, or an empty string when there is none.
const CString& AfxLoadString(UINT id);
// The string with that id, its first "%1" replaced by the text. The text is a file's name or
// path in the file system's bytes (or UTF-8): it is shown as a window title shows it.
CString AfxFormatString1(UINT id, const CString& text);
// A command's status-bar prompt (the text before "\n") and its tool-tip (the text after).
CString AfxCommandPrompt(UINT id);
CString AfxCommandToolTip(UINT id);

const res::Menu* AfxFindMenu(UINT id);
const res::AcceleratorTable* AfxFindAccelerators(UINT id);
const res::Toolbar* AfxFindToolbar(UINT id);
const res::DialogTemplate* AfxFindDialog(UINT id);

// Pictures by resource id: bitmaps 104, 128, 130 and icons 128, 129.
QPixmap AfxLoadBitmap(UINT id);
QIcon AfxLoadIcon(UINT id);
