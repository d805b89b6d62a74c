#pragma once
// What a main frame asks of the application that owns it.

#include "platform/cmdtarget.h"

class CDocument;

// The last stop of the frame's command route, the opening of files dropped on it, and the
// question about and close of every document before the window goes. CWinApp is the one.
class CFrameOwner : public CCmdTarget {
public:
    // Opens the file into a new window, or activates the window of the document that has it.
    virtual CDocument* OpenDocumentFile(const char* pathName) = 0;
    // Asks about every modified document; FALSE when the user cancelled.
    virtual BOOL SaveAllModified() = 0;
    // Closes every document, oldest first.
    virtual void CloseAllDocuments() = 0;
};
