// Files dropped on a window: the drag's local files, taken before the widget sees them.
#include "files/file_drop.h"

#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWidget>

namespace {

// The local files of a drag, as the file system's bytes, in the order given; other URLs are
// left out.
std::vector<CString> DroppedFiles(const QMimeData* data)
{
    std::vector<CString> files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            files.emplace_back(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString());
    return files;
}

// Takes drags of files on a window: they are handed on and never reach the widget, so an edit
// control does not insert their names as text.
class FileDropFilter : public QObject {
public:
    FileDropFilter(QObject* parent, QObject* context, DroppedFilesHandler handler)
        : QObject(parent), m_context(context), m_handler(std::move(handler))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (event->type() == QEvent::DragEnter)
                m_dragFiles = DroppedFiles(drag->mimeData());
            if (m_dragFiles.empty())
                return false;
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
            return true;
        }
        case QEvent::DragLeave:
            m_dragFiles.clear();
            return false;
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            std::vector<CString> files = DroppedFiles(drop->mimeData());
            // An X drag source may no longer hand out its data once it has dropped; the
            // files read from the same drag on entering stand in for it then.
            if (files.empty())
                files = std::move(m_dragFiles);
            m_dragFiles.clear();
            if (files.empty())
                return false;
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            // Opened after the drop has been answered, so the drag source is not kept
            // waiting by a file error's message box.
            if (m_context)
                QTimer::singleShot(0, m_context, [handler = m_handler, files] { handler(files); });
            return true;
        }
        default:
            return false;
        }
    }

private:
    QPointer<QObject> m_context;
    DroppedFilesHandler m_handler;
    std::vector<CString> m_dragFiles;   // of the drag now over the window
};

}  // namespace

void AcceptFileDrops(QWidget* widget, QObject* context, DroppedFilesHandler handler)
{
    widget->installEventFilter(new FileDropFilter(widget, context, std::move(handler)));
}

void RefuseFileDrops(QWidget* widget)
{
    for (FileDropFilter* filter : widget->findChildren<FileDropFilter*>(Qt::FindDirectChildrenOnly))
        delete filter;
}
