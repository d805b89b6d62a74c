// The file type's entries for freedesktop desktops, written on every start and removed by
// Unregister. Each row of the registration stops it silently when its write fails.
#include "app/tavix_app.h"

#include <QFile>
#include <QMimeDatabase>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/shell_entries.h"
#include "files/file.h"
#include "platform/document.h"

namespace {

// Files read here are small; anything larger is not what we are looking for.
constexpr size_t kReadLimit = 1 << 20;

enum class ReadStatus { Missing, Read, Failed };
struct ReadResult {
    ReadStatus status;
    std::string bytes;
};

// Reads a regular file of at most kReadLimit bytes through the file layer, which reads
// nothing else and never blocks on a FIFO or device.
ReadResult ReadBoundedRegularFile(const std::string& path)
{
    CFile file;
    CFileException error;
    if (!file.Open(CString(path), CFile::modeRead | CFile::typeBinary, &error)) {
        // Not there, or its folder is not: nothing to read.
        const bool missing = error.m_cause == CFileException::fileNotFound || error.m_cause == CFileException::badPath;
        return {missing ? ReadStatus::Missing : ReadStatus::Failed, {}};
    }
    try {
        std::optional<std::string> bytes = file.ReadToEnd(kReadLimit);
        file.Close();
        if (bytes)
            return {ReadStatus::Read, std::move(*bytes)};
    } catch (const CFileException&) {
    }
    return {ReadStatus::Failed, {}};
}

void MakeFolders(const std::string& folder)
{
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        std::string part = slash == std::string::npos ? folder : folder.substr(0, slash);
        (void)::mkdir(part.c_str(), 0700);
        if (slash == std::string::npos)
            break;
    }
}

// Replaces the file's contents as a whole: a temporary file beside it, synced, renamed over
// it, so a failure leaves the old file as it was. A symlink (a dotfile manager's) is written
// through to its target, and an existing file keeps its permission bits.
bool WriteWholeFile(const std::string& givenPath, const std::string& bytes, mode_t mode = 0644)
{
    std::string path = givenPath;
    if (char* target = ::realpath(givenPath.c_str(), nullptr)) {
        path = target;
        ::free(target);
    }
    if (struct stat existing {}; ::stat(path.c_str(), &existing) == 0) {
        if (!S_ISREG(existing.st_mode))
            return false;
        mode = existing.st_mode & 07777;
        // A file that holds these bytes already is left as it is: no write and sync at every
        // start, and nothing for a desktop watching the folder to read again.
        if (static_cast<size_t>(existing.st_size) == bytes.size()) {
            const ReadResult now = ReadBoundedRegularFile(path);
            if (now.status == ReadStatus::Read && now.bytes == bytes)
                return true;
        }
    }
    const size_t slash = path.find_last_of('/');
    MakeFolders(path.substr(0, slash));
    std::string temporary = path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".XXXXXX";
    int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return false;
    bool ok = ::fchmod(fd, mode) == 0;
    for (size_t written = 0; ok && written < bytes.size();) {
        ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            written += static_cast<size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok)
        ::unlink(temporary.c_str());
    return ok;
}

bool IsFolder(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool SameFile(const std::string& a, const std::string& b)
{
    struct stat first {}, second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

std::string Env(const char* name, const std::string& fallback = {})
{
    const char* value = std::getenv(name);
    return value && *value ? std::string(value) : fallback;
}

// Where the entries are written: $XDG_DATA_HOME, with its default.
std::string DataHome()
{
    return Env("XDG_DATA_HOME", Env("HOME") + "/.local/share");
}

// What the registration needs of the document template and the environment.
struct FileType {
    std::string id;          // "Tavix.Document"
    std::string name;        // "CGI Document"
    std::string extension;   // ".pl"
    std::string mimeType;
    std::vector<std::string> mimeNames;   // the type, then its aliases
    std::string desktopId;   // id + ".desktop"
    std::string entryPath;
    std::string iconPath;
    std::string userMimeapps;
    std::string templatePath;   // empty when the user has no templates folder of their own
};

std::optional<FileType> DescribeFileType(const CTavixApp& app)
{
    CDocTemplate* docTemplate = app.GetFirstDocTemplate();
    if (!docTemplate)
        return std::nullopt;
    FileType type;
    type.id = docTemplate->GetDocString(DocStringIndex::regFileTypeId);
    type.name = docTemplate->GetDocString(DocStringIndex::regFileTypeName);
    type.extension = docTemplate->GetDocString(DocStringIndex::filterExt);
    if (type.id.empty() || type.extension.empty())
        return std::nullopt;
    // The shared MIME database's type of the extension (for .pl: text/x-perl, which also
    // covers .pm, .pod and .t).
    // Without MIME data (no database where XDG_DATA_DIRS points) the type is invalid, not
    // the default one: it then stays empty, and nothing names it.
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(
        QStringLiteral("x") + QString::fromStdString(type.extension), QMimeDatabase::MatchExtension);
    if (mime.isValid() && !mime.isDefault() && !mime.name().isEmpty()) {
        type.mimeType = mime.name().toStdString();
        type.mimeNames.push_back(type.mimeType);
        for (const QString& alias : mime.aliases())
            type.mimeNames.push_back(alias.toStdString());
    }
    type.desktopId = type.id + ".desktop";
    const std::string dataHome = DataHome();
    const std::string configHome = CWinApp::ConfigHome();
    type.entryPath = dataHome + "/applications/" + type.desktopId;
    type.iconPath = dataHome + "/icons/hicolor/32x32/apps/" + type.id + ".png";
    type.userMimeapps = configHome + "/mimeapps.list";
    const std::string home = Env("HOME");
    ReadResult userDirs = ReadBoundedRegularFile(configHome + "/user-dirs.dirs");
    if (userDirs.status == ReadStatus::Read) {
        std::optional<std::string> folder = shell_entries::TemplatesFolder(userDirs.bytes, home);
        if (folder && IsFolder(*folder) && !SameFile(*folder, home))
            type.templatePath = *folder + "/" + type.name + type.extension;
    }
    return type;
}

// The default application of the type as the lookup order has it: nothing when a file in
// the way cannot be read or parsed, empty when none is named.
std::optional<std::string> EffectiveDefault(const FileType& type)
{
    std::vector<std::string> paths = shell_entries::MimeappsLookupPaths(
        CWinApp::ConfigHome(), Env("XDG_CONFIG_DIRS", "/etc/xdg"), DataHome(),
        Env("XDG_DATA_DIRS", "/usr/local/share:/usr/share"), Env("XDG_CURRENT_DESKTOP"));
    for (const std::string& path : paths) {
        ReadResult file = ReadBoundedRegularFile(path);
        if (file.status == ReadStatus::Missing)
            continue;
        if (file.status == ReadStatus::Failed)
            return std::nullopt;
        for (const std::string& name : type.mimeNames) {
            std::optional<std::string> named = shell_entries::DefaultApplication(file.bytes, name);
            if (!named || !named->empty())
                return named;
        }
    }
    return std::string();
}

// The text without its lines of the empty key ("=Tavix.Document.desktop;") that name the entry.
std::string WithoutEmptyKeyNaming(const std::string& text, const std::string& desktopId)
{
    std::string kept;
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find('\n', start);
        const size_t next = end == std::string::npos ? text.size() : end + 1;
        const std::string_view line(text.data() + start, next - start);
        start = next;
        const size_t first = line.find_first_not_of(" \t");
        if (first != std::string_view::npos && line[first] == '=') {
            const std::string_view value = line.substr(first + 1);
            bool names = false;
            for (size_t from = 0; from <= value.size();) {
                size_t to = value.find_first_of(";\r\n", from);
                if (to == std::string_view::npos)
                    to = value.size();
                std::string_view item = value.substr(from, to - from);
                while (!item.empty() && (item.front() == ' ' || item.front() == '\t'))
                    item.remove_prefix(1);
                while (!item.empty() && (item.back() == ' ' || item.back() == '\t'))
                    item.remove_suffix(1);
                names = names || item == desktopId;
                from = to + 1;
            }
            if (names)
                continue;
        }
        kept.append(line);
    }
    return kept;
}

std::map<std::string, std::string> VersionBlock()
{
    QFile file(QStringLiteral(":/res/version.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return shell_entries::ParseVersionBlock(file.readAll().toStdString());
}

}  // namespace

void CTavixApp::RegisterShellFileTypes(BOOL)
{
    std::optional<FileType> type = DescribeFileType(*this);
    // A type the MIME database does not know gets no entry and no default: an empty key
    // would make GLib reject the user's whole list.
    if (!type || type->mimeType.empty())
        return;
    std::map<std::string, std::string> version = VersionBlock();

    // The type with its name and its open command; desktops know no print verbs, which the
    // launcher's print and printto commands stand for.
    std::optional<std::string> entry = shell_entries::DesktopEntryText(
        {type->name, version["FileDescription"], m_strLauncherPath, type->id, type->mimeNames, version["FILEVERSION"]});
    if (!entry || !WriteWholeFile(type->entryPath, *entry))
        return;

    QFile icon(QStringLiteral(":/res/art/document.png"));
    if (!icon.open(QIODevice::ReadOnly) || !WriteWholeFile(type->iconPath, icon.readAll().toStdString()))
        return;

    // The extension's association, only while no other program holds it.
    std::optional<std::string> owner = EffectiveDefault(*type);
    if (!owner || (!owner->empty() && *owner != type->desktopId))
        return;
    ReadResult userList = ReadBoundedRegularFile(type->userMimeapps);
    if (userList.status == ReadStatus::Failed)
        return;
    std::optional<std::string> updated =
        shell_entries::SetDefaultApplication(userList.bytes, type->mimeType, type->desktopId);
    if (!updated)
        return;
    if (*updated != userList.bytes || userList.status == ReadStatus::Missing)
        if (!WriteWholeFile(type->userMimeapps, *updated))
            return;

    // The empty document of the type for the file manager's "new document" menu; one the
    // user has written in is left as it is.
    if (!type->templatePath.empty()) {
        int fd = ::open(type->templatePath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0)
            ::close(fd);
    }
}

BOOL CTavixApp::Unregister()
{
    m_bWriteProfileAtExit = FALSE;
    bool complete = true;
    auto removed = [](const std::string& path) {
        struct stat info {};
        return (::unlink(path.c_str()) == 0 || errno == ENOENT) && ::lstat(path.c_str(), &info) != 0;
    };
    if (std::optional<FileType> type = DescribeFileType(*this)) {
        complete = removed(type->entryPath) && complete;
        (void)removed(type->iconPath);

        bool ownedExtension = false;
        ReadResult userList = ReadBoundedRegularFile(type->userMimeapps);
        if (userList.status == ReadStatus::Failed) {
            complete = false;
        } else if (userList.status == ReadStatus::Read) {
            // An earlier version wrote the empty key when there was no MIME data.
            const std::string repaired = WithoutEmptyKeyNaming(userList.bytes, type->desktopId);
            ownedExtension = repaired != userList.bytes;
            std::optional<std::string> rest = repaired;
            for (const std::string& name : type->mimeNames) {
                std::optional<std::string> named = shell_entries::DefaultApplication(repaired, name);
                ownedExtension = ownedExtension || (named && *named == type->desktopId);
                if (rest)
                    rest = shell_entries::RemoveDefaultApplication(*rest, name, type->desktopId);
            }
            if (!rest)
                complete = !ownedExtension && complete;
            else if (*rest != userList.bytes && !WriteWholeFile(type->userMimeapps, *rest))
                complete = false;
        }
        // The template goes with the association, and only while nobody has written in it.
        struct stat info {};
        if (ownedExtension && !type->templatePath.empty() && ::lstat(type->templatePath.c_str(), &info) == 0 &&
            S_ISREG(info.st_mode) && info.st_size == 0)
            (void)::unlink(type->templatePath.c_str());
    }
    complete = removed(GetProfilePath()) && complete;
    return complete ? TRUE : FALSE;
}
