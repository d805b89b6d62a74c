// The compiled-in resources, each file read and parsed once at first use, and the lookups by
// id.
#include "platform/resources.h"

#include <QFile>

#include "files/display_name.h"
#include "platform/stdids.h"

namespace {

// A file that can't be opened gives an empty text. The parsers turn that into an empty table or
// list, so lookups find nothing and no error is raised.
std::string ReadResourceFile(const char* name)
{
    QFile file(QStringLiteral(":/res/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().toStdString();
}

// The static is built on the first call and kept until the program ends. A malformed file throws
// res::ParseError out of that call, and the next call then tries again.
const res::StringTable& Strings()
{
    static const res::StringTable table = res::ParseStringTable(ReadResourceFile("strings.txt"));
    return table;
}

// The pointer goes into the caller's static list, which is not changed once built, so it stays
// valid. Ids are unique because the parsers refuse duplicates.
template <typename T>
const T* FindById(const std::vector<T>& items, UINT id)
{
    for (const T& item : items)
        if (item.id == id)
            return &item;
    return nullptr;
}

}  // namespace

const CString& AfxLoadString(UINT id)
{
    static const CString empty;
    // Holds the CString made from each table text, so that a reference can be returned. A std::map
    // doesn't move its entries when others are added, so earlier references stay good.
    static std::map<UINT, CString> cache;
    auto found = Strings().find(id);
    if (found == Strings().end())
        return empty;
    auto [entry, inserted] = cache.try_emplace(id, found->second);
    return entry->second;
}

CString AfxFormatString1(UINT id, const CString& text)
{
    // A copy, so that replacing the marker leaves the cached string as it was.
    CString result = AfxLoadString(id);
    if (size_t marker = result.find("%1"); marker != std::string::npos)
        result.replace(marker, 2, DisplayNameOf(text).toStdString());
    return result;
}

CString AfxCommandPrompt(UINT id)
{
    const CString& text = AfxLoadString(id);
    // Without a newline find gives npos, and substr then takes the whole text.
    return CString(text.substr(0, text.find('\n')));
}

CString AfxCommandToolTip(UINT id)
{
    const CString& text = AfxLoadString(id);
    size_t newline = text.find('\n');
    // A string with no second part has no tool-tip: "Open a file\nOpen" gives "Open", "Open a
    // file" gives an empty result.
    if (newline == std::string::npos)
        return {};
    return CString(text.substr(newline + 1, 79));
}

const res::Menu* AfxFindMenu(UINT id)
{
    static const std::vector<res::Menu> menus = res::ParseMenus(ReadResourceFile("menus.txt"));
    return FindById(menus, id);
}

const res::AcceleratorTable* AfxFindAccelerators(UINT id)
{
    static const std::vector<res::AcceleratorTable> tables =
        res::ParseAccelerators(ReadResourceFile("accelerators.txt"));
    return FindById(tables, id);
}

const res::Toolbar* AfxFindToolbar(UINT id)
{
    static const std::vector<res::Toolbar> toolbars = res::ParseToolbars(ReadResourceFile("toolbar.txt"));
    return FindById(toolbars, id);
}

const res::DialogTemplate* AfxFindDialog(UINT id)
{
    static const std::vector<res::DialogTemplate> dialogs = res::ParseDialogs(ReadResourceFile("dialogs.txt"));
    return FindById(dialogs, id);
}

QPixmap AfxLoadBitmap(UINT id)
{
    switch (id) {
    case 104: return QPixmap(QStringLiteral(":/res/art/splash.png"));
    case 128: return QPixmap(QStringLiteral(":/res/art/toolbar.png"));
    case 130: return QPixmap(QStringLiteral(":/res/art/about_banner.png"));
    // An unknown id gives a null pixmap, which callers can test with isNull().
    default: return {};
    }
}

// Icon 128 gets two image files, from which QIcon picks by the size asked for. An unknown id gives
// a null icon.
QIcon AfxLoadIcon(UINT id)
{
    QIcon icon;
    switch (id) {
    case 128:
        icon.addFile(QStringLiteral(":/res/art/mainframe.png"));
        icon.addFile(QStringLiteral(":/res/art/mainframe16.png"));
        break;
    case 129:
        icon.addFile(QStringLiteral(":/res/art/document.png"));
        break;
    default:
        break;
    }
    return icon;
}
