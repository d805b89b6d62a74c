// A window that drags the files named on its command line, as a file manager would, when
// the mouse is pressed in it. The end-to-end run drives it with xdotool; it ends when the
// drag is over and prints the action the target took.
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>
#include <cstdio>

namespace {

class DragSource : public QWidget {
public:
    explicit DragSource(QList<QUrl> urls) : m_urls(std::move(urls))
    {
        setWindowTitle(QStringLiteral("tavix-drag-source"));
        resize(200, 200);
    }

protected:
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!(event->buttons() & Qt::LeftButton) || m_started)
            return;
        m_started = true;
        auto* drag = new QDrag(this);
        auto* data = new QMimeData;
        data->setUrls(m_urls);
        drag->setMimeData(data);
        Qt::DropAction action = drag->exec(Qt::CopyAction);
        std::printf("%s\n", action == Qt::CopyAction ? "copied" : "ignored");
        std::fflush(stdout);
        QApplication::quit();
    }

private:
    QList<QUrl> m_urls;
    bool m_started = false;
};

}  // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QList<QUrl> urls;
    for (int index = 1; index < argc; ++index)
        urls.append(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[index])));
    DragSource source(urls);
    source.move(0, 0);
    source.show();
    return QApplication::exec();
}
