#pragma once
// The system's own resource and command ids.

#include "files/types.h"

constexpr UINT IDR_MAINFRAME = 128;
constexpr UINT IDR_TAVIXTYPE = 129;
constexpr UINT IDD_ABOUTBOX = 100;
constexpr UINT IDD_EXTENSION = 131;
constexpr UINT IDD_START_FOLDER = 132;
constexpr UINT IDD_GOTO_LINE = 133;
constexpr UINT IDB_SPLASH = 104;
constexpr UINT IDB_TOOLBAR = 128;
constexpr UINT IDB_ABOUT_BANNER = 130;

constexpr UINT IDC_EDIT_VALUE = 1000;
constexpr UINT IDC_BROWSE = 1001;

constexpr UINT ID_MODE_WINDOWS = 32771;
constexpr UINT ID_MODE_UNIX = 32772;
constexpr UINT ID_MODE_WINDOWS_BAR = 32773;
constexpr UINT ID_MODE_UNIX_BAR = 32774;
constexpr UINT ID_TOOLS_EXTENSION = 32775;
constexpr UINT ID_TOOLS_START_FOLDER = 32776;
constexpr UINT ID_TOOLS_FONT = 32777;
// The readings of the Mode menu's submenu, in its order.
constexpr UINT ID_MODE_READING_CP932 = 32778;
constexpr UINT ID_MODE_READING_EUCJP = 32779;
constexpr UINT ID_MODE_READING_UTF8 = 32780;
constexpr UINT ID_SEARCH_GOTO_LINE = 32781;

// The status-bar panes of the active document: its reading, and the caret's line and column.
// Their strings give the panes' widths.
constexpr UINT ID_INDICATOR_READING = 32790;
constexpr UINT ID_INDICATOR_POSITION = 32791;

// Messages of the document's loading and saving; %1 is the file's path.
constexpr UINT IDS_FILE_CHANGED_ON_DISK = 150;
constexpr UINT IDS_FILE_TOO_LARGE = 151;
// The question about changes a crash left unsaved; %1 is the file's path or the title.
constexpr UINT IDS_RECOVER_CHANGES = 160;
// The caret's place in the position pane; %1 is the line, %2 the column, both from 1.
constexpr UINT IDS_CARET_POSITION = 170;
