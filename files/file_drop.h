#pragma once
// Files dropped on a window: taken from the drag before the widget sees it, and handed on.

#include <functional>
#include <vector>

#include "files/cstring.h"

class QObject;
class QWidget;

using DroppedFilesHandler = std::function<void(const std::vector<CString>& files)>;

// Makes the widget take drags that carry local files; each drop's files, in order, go to
// the handler after the drop has been answered, while context lives. Drags without files are
// left to the widget.
void AcceptFileDrops(QWidget* widget, QObject* context, DroppedFilesHandler handler);
// Ends what AcceptFileDrops began on that widget.
void RefuseFileDrops(QWidget* widget);
