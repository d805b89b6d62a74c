/*
 * Turns a RecoveryRecord into the bytes of a recovery file and back, and builds and takes apart
 * the names used in the recovery folder, without touching the disk. Writing goes header, text,
 * trailer; parsing walks one Reader over the same fields in the same order, so a change to the
 * form has to be made on both sides. The header's last field has a fixed width, which lets a
 * writer that learns the text's length late overwrite it in place.
 */
#include "document/recovery_file.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace {

constexpr std::string_view kFirstLine = "Tavix recovery 1\n";
constexpr std::string_view kRecoverySuffix = ".recovery";
constexpr std::string_view kTempSuffix = ".tmp";

void AppendBytesField(std::string& out, std::string_view name, size_t length)
{
    out.append(name).append(" ").append(std::to_string(length)).append("\n");
}

// Reads the record's fields off the front of the bytes, field by field.
class Reader {
public:
    // Keeps only a view: the bytes must outlive the reader and the values it returns, which point
    // into them.
    explicit Reader(std::string_view bytes) : m_rest(bytes) {}

    // The value of the line "<name> <value>\n".
    std::optional<std::string_view> Line(std::string_view name)
    {
        // The first test must come first: it proves that the rest is at least as long as the name,
        // without which the second substr could throw.
        if (m_rest.substr(0, name.size()) != name || m_rest.substr(name.size(), 1) != " ")
            return std::nullopt;
        const size_t end = m_rest.find('\n');
        if (end == std::string_view::npos)
            return std::nullopt;
        // For "form unix\n" the LF is at 9, so the value has 9 - 4 - 1 = 4 bytes.
        std::string_view value = m_rest.substr(name.size() + 1, end - name.size() - 1);
        m_rest.remove_prefix(end + 1);
        return value;
    }

    // The bytes of the field "<name> <n>\n<n bytes>\n".
    std::optional<std::string_view> Bytes(std::string_view name)
    {
        std::optional<std::string_view> length = Line(name);
        size_t count = 0;
        // A count equal to the size is refused too, as the closing LF needs a byte after the
        // value: "abc\n" allows a count of 3 at most. A failure here leaves the length line
        // consumed, so the caller has to give up, not try again.
        if (!length || !Number(*length, count) || count >= m_rest.size() || m_rest[count] != '\n')
            return std::nullopt;
        std::string_view value = m_rest.substr(0, count);
        m_rest.remove_prefix(count + 1);
        return value;
    }

    bool Literal(std::string_view text)
    {
        if (m_rest.substr(0, text.size()) != text)
            return false;
        m_rest.remove_prefix(text.size());
        return true;
    }

    bool AtEnd() const { return m_rest.empty(); }

    template <class Integer>
    static bool Number(std::string_view text, Integer& value)
    {
        if (text.empty() || text.front() == '-')
            return false;
        // The whole text must be digits, so "12x" fails, as does a number too large for the type.
        // Leading zeros are accepted, which the padded text length relies on.
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        return error == std::errc() && end == text.data() + text.size();
    }

private:
    std::string_view m_rest;
};

// No identity is returned both for "none" and for a malformed value; valid tells the two apart.
std::optional<FileIdentity> ParseIdentity(std::string_view text, bool& valid)
{
    valid = true;
    if (text == "none")
        return std::nullopt;
    uintmax_t parts[5] = {};
    for (uintmax_t& part : parts) {
        const size_t blank = text.find(' ');
        // After the last blank the substr takes all that is left. A missing number leaves an empty
        // text, which Number refuses.
        if (!Reader::Number(text.substr(0, blank), part)) {
            valid = false;
            return std::nullopt;
        }
        text = blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1);
    }
    // A sixth number would still be in text here. Nanoseconds must stay below one second.
    if (!text.empty() || parts[4] >= 1000000000) {
        valid = false;
        return std::nullopt;
    }
    FileIdentity identity;
    identity.device = static_cast<dev_t>(parts[0]);
    identity.inode = static_cast<ino_t>(parts[1]);
    identity.size = static_cast<off_t>(parts[2]);
    // Undoes the cast made in RecoveryHeader: a time before 1970, such as -1, is written as a huge
    // unsigned number and becomes -1 again here.
    identity.modified.tv_sec = static_cast<time_t>(parts[3]);
    identity.modified.tv_nsec = static_cast<long>(parts[4]);
    return identity;
}

// Accepts the characters NewOwnerName produces, lower-case hex digits and '-'. With no dot or
// slash in it, an owner can't be confused with the number or suffix after it, nor lead out of the
// folder.
bool IsOwnerName(std::string_view owner)
{
    if (owner.empty())
        return false;
    for (char c : owner)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '-'))
            return false;
    return true;
}

}  // namespace

std::string RecoveryHeader(const RecoveryRecord& record, size_t textLength)
{
    std::string out(kFirstLine);
    AppendBytesField(out, "path", record.path.size());
    out.append(record.path).append("\n");
    AppendBytesField(out, "title", record.title.size());
    out.append(record.title).append("\n");
    out.append(record.unixForm ? "form unix\n" : "form windows\n");
    if (const std::optional<FileIdentity>& id = record.identity) {
        out.append("identity ")
            .append(std::to_string(static_cast<uintmax_t>(id->device))).append(" ")
            .append(std::to_string(static_cast<uintmax_t>(id->inode))).append(" ")
            .append(std::to_string(static_cast<uintmax_t>(id->size))).append(" ")
            .append(std::to_string(static_cast<uintmax_t>(id->modified.tv_sec))).append(" ")
            .append(std::to_string(static_cast<uintmax_t>(id->modified.tv_nsec))).append("\n");
    } else {
        out.append("identity none\n");
    }
    // Must stay the last field: RecoveryStore::WriteStream finds the digits by counting back from
    // the header's end.
    out.append("text ").append(RecoveryLengthField(textLength)).append("\n");
    return out;
}

std::string RecoveryLengthField(size_t textLength)
{
    std::string digits = std::to_string(textLength);
    // 42 becomes eighteen zeros and "42". The min keeps the unsigned subtraction from wrapping
    // should the digits outnumber the field.
    return std::string(kRecoveryLengthDigits - std::min(digits.size(), kRecoveryLengthDigits), '0') + digits;
}

std::string_view RecoveryTrailer()
{
    // The first LF closes the text field, the rest is the last line.
    return "\nend\n";
}

std::string RecoveryFileBytes(const RecoveryRecord& record)
{
    std::string out = RecoveryHeader(record, record.text.size());
    out.append(record.text).append(RecoveryTrailer());
    return out;
}

std::optional<RecoveryRecord> ParseRecoveryFile(std::string_view bytes)
{
    Reader reader(bytes);
    RecoveryRecord record;
    if (!reader.Literal(kFirstLine))
        return std::nullopt;
    std::optional<std::string_view> path = reader.Bytes("path");
    // Each field is read only if the one before it was, so the single test of form below also
    // covers path and title.
    std::optional<std::string_view> title = path ? reader.Bytes("title") : std::nullopt;
    std::optional<std::string_view> form = title ? reader.Line("form") : std::nullopt;
    if (!form || (*form != "unix" && *form != "windows"))
        return std::nullopt;
    std::optional<std::string_view> identity = reader.Line("identity");
    // Stays false when the identity line is missing, which stops the parse at the text field.
    bool identityValid = false;
    if (identity)
        record.identity = ParseIdentity(*identity, identityValid);
    std::optional<std::string_view> text = identityValid ? reader.Bytes("text") : std::nullopt;
    // Bytes has already taken the LF that begins the trailer, so only "end\n" is left. Bytes after
    // it make the file invalid.
    if (!text || !reader.Literal("end\n") || !reader.AtEnd())
        return std::nullopt;
    // The values are copied out of the views here, so the record doesn't depend on bytes
    // afterwards.
    record.path = *path;
    record.title = *title;
    record.unixForm = *form == "unix";
    record.text = *text;
    return record;
}

std::string RecoveryLockName(std::string_view owner)
{
    return std::string(owner) + ".lock";
}

std::string RecoveryFileName(std::string_view owner, unsigned number)
{
    return std::string(owner) + "." + std::to_string(number) + std::string(kRecoverySuffix);
}

std::optional<std::string> RecoveryOwnerOf(std::string_view fileName)
{
    if (fileName.size() <= kRecoverySuffix.size() || !fileName.ends_with(kRecoverySuffix))
        return std::nullopt;
    fileName.remove_suffix(kRecoverySuffix.size());
    // "1a-2b.7.recovery" is now "1a-2b.7": the last dot parts the owner "1a-2b" from the number 7.
    const size_t dot = fileName.rfind('.');
    unsigned number = 0;
    if (dot == std::string_view::npos || !Reader::Number(fileName.substr(dot + 1), number))
        return std::nullopt;
    std::string_view owner = fileName.substr(0, dot);
    if (!IsOwnerName(owner))
        return std::nullopt;
    return std::string(owner);
}

std::optional<std::string> RecoveryLockOwnerOf(std::string_view fileName)
{
    constexpr std::string_view suffix = ".lock";
    if (!fileName.ends_with(suffix))
        return std::nullopt;
    // A bare ".lock" leaves an empty owner, which IsOwnerName refuses.
    fileName.remove_suffix(suffix.size());
    if (!IsOwnerName(fileName))
        return std::nullopt;
    return std::string(fileName);
}

std::optional<std::string> RecoveryTempOwnerOf(std::string_view fileName)
{
    if (!fileName.starts_with(".") || !fileName.ends_with(kTempSuffix))
        return std::nullopt;
    fileName.remove_prefix(1);
    fileName.remove_suffix(kTempSuffix.size());
    return RecoveryOwnerOf(fileName);
}
