// The journal of an in-place write: written before the first overwrite, removed once the
// write is complete, replayed at the next start after a kill.
#include "files/write_journal.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <new>
#include <optional>
#include <unistd.h>

#include "files/file_faults.h"
#include "files/state_folder.h"

namespace write_journal {

namespace {

// Encodes one in-place write as a file, then uses that file to undo the write. Begin stores the
// path, device and inode, both sizes and the hashes of the new bytes, then the old bytes and a
// closing hash. RollBack and Replay both read it through Decode and restore through
// PutOldBytesBack. RollBack restores at once, while Replay first compares the file with the hashes
// and old bytes to find out how far the write got. That comparison relies on an order of writing:
// growth first, then the overwritten part from front to back, then any truncation.
constexpr char kMagic[8] = {'T', 'a', 'v', 'i', 'x', 'W', 'J', '1'};
constexpr char kPrefix[] = "write-";
constexpr char kSuffix[] = ".journal";
constexpr size_t kChunk = 64 * 1024;
// Decode checks a stored path length against this before it allocates, so a garbled length cannot
// ask for a huge string.
constexpr uint64_t kLongestPath = 64 * 1024;

// Returns 0 once every byte is written, else an errno. A short write only advances the pointer,
// and the loop asks for the rest.
int WriteAll(int fd, const char* bytes, size_t count)
{
    while (count > 0) {
        const ssize_t written = file_faults::TakeWriteFault() ? -1 : ::write(fd, bytes, count);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return errno;
        // Zero bytes written sets no errno and would loop forever if retried, so it is reported as
        // a full disk.
        if (written == 0)
            return ENOSPC;
        bytes += written;
        count -= static_cast<size_t>(written);
    }
    return 0;
}

// Like WriteAll but at an explicit offset, so it neither uses nor moves the descriptor's own
// position.
int WriteAllAt(int fd, const char* bytes, size_t count, off_t offset)
{
    while (count > 0) {
        const ssize_t written = ::pwrite(fd, bytes, count, offset);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return errno;
        if (written == 0)
            return ENOSPC;
        bytes += written;
        offset += written;
        count -= static_cast<size_t>(written);
    }
    return 0;
}

// Reads exactly count bytes at offset; false on an error or an early end.
bool ReadAllAt(int fd, char* bytes, size_t count, off_t offset)
{
    while (count > 0) {
        const ssize_t got = ::pread(fd, bytes, count, offset);
        if (got < 0 && errno == EINTR)
            continue;
        // Zero means the file ended before count bytes were read, which is a failure here just as
        // an error is.
        if (got <= 0)
            return false;
        bytes += got;
        offset += got;
        count -= static_cast<size_t>(got);
    }
    return true;
}

// Hashes count bytes of fd from offset; false when they cannot all be read.
bool HashRange(int fd, uint64_t offset, uint64_t count, Hash& hash)
{
    std::vector<char> chunk(kChunk);
    while (count > 0) {
        const size_t take = static_cast<size_t>(std::min<uint64_t>(count, kChunk));
        if (!ReadAllAt(fd, chunk.data(), take, static_cast<off_t>(offset)))
            return false;
        hash.Add(std::string_view(chunk.data(), take));
        offset += take;
        count -= take;
    }
    return true;
}

// Appends the value's eight bytes in the machine's own byte order. Decode reads them back the same
// way, so both must change together.
void PutNumber(std::string& out, uint64_t value)
{
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// The journal's header in memory. Encode and Decode must handle the fields in the same order.
struct Description {
    std::string path;
    // Together with the inode this identifies the file itself, so another file later put at the
    // same path is not mistaken for it.
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t oldSize = 0;
    uint64_t newSize = 0;
    // One hash of the new bytes for each kHashBlock of the overwritten part; the last block may be
    // shorter.
    std::vector<uint64_t> prefixHashes;
    uint64_t growthHash = 0;
    // Hash of the old bytes beyond the new end. It stays 0 when the file does not shrink, and is
    // then not compared, because that range is empty.
    uint64_t oldTailHash = 0;

    // Length of the part that has both old and new bytes, and so of the old bytes kept in the
    // journal. Going from 5 MiB to 3 MiB or from 3 MiB to 5 MiB gives 3 MiB either way.
    uint64_t Overwritten() const { return std::min(oldSize, newSize); }
};

// Builds only the header: magic, path length and path, six numbers, the block hashes, then the
// growth and old tail hashes. Begin appends the old bytes and the closing hash after it.
std::string Encode(const Description& d)
{
    std::string out(kMagic, sizeof kMagic);
    PutNumber(out, d.path.size());
    out += d.path;
    for (uint64_t value : {d.device, d.inode, d.oldSize, d.newSize, kHashBlock, uint64_t(d.prefixHashes.size())})
        PutNumber(out, value);
    for (uint64_t hash : d.prefixHashes)
        PutNumber(out, hash);
    PutNumber(out, d.growthHash);
    PutNumber(out, d.oldTailHash);
    return out;
}

// A journal read back: its description and where its old bytes start; nothing when it is
// not whole (cut short while it was written) or not a journal.
struct Opened {
    Description description;
    uint64_t oldBytesAt = 0;
};

// Reads the header in Encode's order, then checks the exact file size and the closing hash. The
// old bytes stay on disk; only their offset is returned, so that a large journal need not fit in
// memory.
std::optional<Opened> Decode(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    const uint64_t size = static_cast<uint64_t>(info.st_size);
    uint64_t at = 0;
    // Reads the next number and moves past it; fails without moving when fewer than eight bytes
    // remain.
    auto number = [&](uint64_t& value) {
        if (at + sizeof value > size || !ReadAllAt(fd, reinterpret_cast<char*>(&value), sizeof value, static_cast<off_t>(at)))
            return false;
        at += sizeof value;
        return true;
    };
    char magic[sizeof kMagic];
    if (size < sizeof magic || !ReadAllAt(fd, magic, sizeof magic, 0) || std::memcmp(magic, kMagic, sizeof magic) != 0)
        return std::nullopt;
    at = sizeof magic;
    Opened opened;
    Description& d = opened.description;
    uint64_t pathLength = 0;
    if (!number(pathLength) || pathLength == 0 || pathLength > kLongestPath || at + pathLength > size)
        return std::nullopt;
    d.path.resize(pathLength);
    if (!ReadAllAt(fd, d.path.data(), pathLength, static_cast<off_t>(at)))
        return std::nullopt;
    at += pathLength;
    uint64_t block = 0, count = 0;
    // A different block size would make the stored hashes incomparable. The count must be the
    // overwritten length rounded up to blocks: 2.5 MiB needs 3 hashes, and 0 bytes need none.
    if (!number(d.device) || !number(d.inode) || !number(d.oldSize) || !number(d.newSize) || !number(block) ||
        !number(count) || block != kHashBlock || count != (d.Overwritten() + kHashBlock - 1) / kHashBlock)
        return std::nullopt;
    d.prefixHashes.resize(count);
    for (uint64_t& hash : d.prefixHashes)
        if (!number(hash))
            return std::nullopt;
    if (!number(d.growthHash) || !number(d.oldTailHash))
        return std::nullopt;
    opened.oldBytesAt = at;
    // The old bytes, then the hash of everything before it.
    if (size != at + d.Overwritten() + sizeof(uint64_t))
        return std::nullopt;
    Hash whole;
    uint64_t stored = 0;
    // The closing hash covers everything before itself, so the body ends eight bytes before the
    // end of the file.
    const uint64_t body = size - sizeof stored;
    if (!HashRange(fd, 0, body, whole) || !ReadAllAt(fd, reinterpret_cast<char*>(&stored), sizeof stored, static_cast<off_t>(body)) ||
        stored != whole.Value())
        return std::nullopt;
    return opened;
}

// Puts the journal's old bytes back into fd and gives it its old size, synced. 0 or an errno.
int PutOldBytesBack(int journalFd, const Opened& opened, int fd)
{
    std::vector<char> chunk(kChunk);
    const uint64_t count = opened.description.Overwritten();
    for (uint64_t done = 0; done < count;) {
        const size_t take = static_cast<size_t>(std::min<uint64_t>(count - done, kChunk));
        if (!ReadAllAt(journalFd, chunk.data(), take, static_cast<off_t>(opened.oldBytesAt + done)))
            return errno ? errno : EIO;
        if (int osError = WriteAllAt(fd, chunk.data(), take, static_cast<off_t>(done)))
            return osError;
        done += take;
    }
    // Cuts off growth that was already written; the loop above restores only the part that had old
    // bytes.
    if (::ftruncate(fd, static_cast<off_t>(opened.description.oldSize)) != 0)
        return errno;
    // EINVAL means that this kind of file does not support syncing, which is not counted as a
    // failed restore.
    if (::fsync(fd) != 0 && errno != EINVAL)
        return errno;
    return 0;
}

// What the file holds of the overwritten part, block by block: new bytes up to some block,
// at most one block that is neither (the write that a kill stopped), old bytes after it.
struct PrefixState {
    bool consistent = true;
    bool allNew = true;
    bool allOld = true;
};

// Compares each block with the new bytes' hash and with the journal's old bytes. Nothing is
// returned when either file cannot be read, which Replay treats as a reason to try again later.
std::optional<PrefixState> ReadPrefixState(int fd, int journalFd, const Opened& opened)
{
    const Description& d = opened.description;
    PrefixState state;
    bool pastNew = false;
    std::vector<char> mine(kHashBlock), old(kHashBlock);
    for (size_t block = 0; block < d.prefixHashes.size(); ++block) {
        const uint64_t from = block * kHashBlock;
        const size_t take = static_cast<size_t>(std::min<uint64_t>(d.Overwritten() - from, kHashBlock));
        if (!ReadAllAt(fd, mine.data(), take, static_cast<off_t>(from)) ||
            !ReadAllAt(journalFd, old.data(), take, static_cast<off_t>(opened.oldBytesAt + from)))
            return std::nullopt;
        Hash hash;
        hash.Add(std::string_view(mine.data(), take));
        const bool isNew = hash.Value() == d.prefixHashes[block];
        const bool isOld = std::memcmp(mine.data(), old.data(), take) == 0;
        state.allNew = state.allNew && isNew;
        state.allOld = state.allOld && isOld;
        // Still in the leading run of new blocks. The first block that is not new ends the run,
        // and may be old or a mix of both.
        if (isNew && !pastNew)
            continue;
        // Past the run only old blocks fit a write that went front to back. New, new, mixed, old
        // is consistent; new, mixed, mixed is not.
        if (!isOld) {
            if (pastNew)
                state.consistent = false;
        }
        pastNew = true;
    }
    return state;
}

// Decides what became of one write and restores the old bytes only when the file matches a state
// that write could have left. Failures that may pass give Kept, so the journal survives; the
// caller removes it for the other outcomes.
Outcome Replay(const std::string& journalPath)
{
    // O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK keeps a FIFO of that name from blocking
    // the start.
    const int journalFd = ::open(journalPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (journalFd < 0)
        return Outcome::Kept;
    // The deleter closes the descriptor on each of the many returns below, and also when an
    // allocation throws.
    std::unique_ptr<int, void (*)(int*)> closeJournal(new int(journalFd), [](int* fd) { ::close(*fd); delete fd; });
    const std::optional<Opened> opened = Decode(journalFd);
    // A journal is synced whole before the first overwrite: one that is not whole was cut
    // short before the file was touched.
    if (!opened)
        return Outcome::Damaged;
    const Description& d = opened->description;
    const int fd = ::open(d.path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    // The path is gone or now a symbolic link, so the file described is no longer there. Other
    // errors, such as missing permission, may pass.
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR || errno == ELOOP ? Outcome::Unrelated : Outcome::Kept;
    std::unique_ptr<int, void (*)(int*)> closeFile(new int(fd), [](int* open) { ::close(*open); delete open; });
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return Outcome::Kept;
    if (!S_ISREG(info.st_mode) || static_cast<uint64_t>(info.st_dev) != d.device ||
        static_cast<uint64_t>(info.st_ino) != d.inode)
        return Outcome::Unrelated;
    // A running editor holds the file while it writes it.
    struct flock lock {};
    // Start and length stay 0, which locks the whole file. The lock belongs to this open
    // descriptor and goes when it is closed.
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // Only a lock held elsewhere stops the replay. Other failures, such as a file system without
    // locks, let it go on.
    if (::fcntl(fd, F_OFD_SETLK, &lock) != 0 && (errno == EAGAIN || errno == EACCES))
        return Outcome::Kept;

    const uint64_t size = static_cast<uint64_t>(info.st_size);
    // Growing from 100 to 150 bytes may leave any size from 100 to 150, while shrinking from 150
    // to 100 leaves only 150 or 100.
    const bool grows = d.newSize > d.oldSize;
    // Every state the write passes through has one of these sizes.
    const bool possibleSize = grows ? size >= d.oldSize && size <= d.newSize : size == d.oldSize || size == d.newSize;
    if (!possibleSize)
        return Outcome::Unrelated;
    const std::optional<PrefixState> prefix = ReadPrefixState(fd, journalFd, *opened);
    if (!prefix)
        return Outcome::Kept;
    // Tells whether the bytes in [from, to) hash to the expected value. An empty range matches
    // whatever the hash, and an unreadable one does not match.
    auto tailIs = [&](uint64_t from, uint64_t to, uint64_t expected) {
        if (from == to)
            return true;
        Hash hash;
        return HashRange(fd, from, to - from, hash) && hash.Value() == expected;
    };
    // Tested before the half-written states, since a file whose new bytes equal its old ones would
    // fit both.
    const bool complete = size == d.newSize && prefix->allNew && (!grows || tailIs(d.oldSize, d.newSize, d.growthHash));
    if (complete)
        return Outcome::Complete;
    // Growing, either no old byte has changed yet, or the whole growth is in place and the
    // overwriting has begun. Anything else was changed by other means and must not be overwritten
    // with old bytes.
    bool halfWritten = false;
    if (grows) {
        // Before the first overwrite, the growth may stand written in part.
        halfWritten = (prefix->allOld && size >= d.oldSize && size <= d.newSize) ||
                      (prefix->consistent && size == d.newSize && tailIs(d.oldSize, d.newSize, d.growthHash));
    } else {
        // The old tail stays until the last step, the truncation.
        halfWritten = prefix->consistent && size == d.oldSize && tailIs(d.newSize, d.oldSize, d.oldTailHash);
    }
    if (!halfWritten)
        return Outcome::Unrelated;
    // A restore that fails part way keeps the journal, which still holds the old bytes.
    return PutOldBytesBack(journalFd, *opened, fd) == 0 ? Outcome::Restored : Outcome::Kept;
}

}  // namespace

// Folds each byte in with an xor and a multiplication that wraps at 64 bits. The state carries
// over between calls, so how the bytes are split into pieces does not affect the result.
void Hash::Add(std::string_view bytes)
{
    uint64_t state = m_state;
    for (unsigned char byte : bytes) {
        state ^= byte;
        state *= 1099511628211ull;
    }
    m_state = state;
}

// Splits the bytes at block ends and at the old end, whatever the sizes of the pieces. With an old
// size of 1.5 MiB, 2 MiB of new bytes give one full block, one of 0.5 MiB and 0.5 MiB of growth.
void NewBytes::Add(std::string_view bytes)
{
    while (!bytes.empty()) {
        if (m_size >= m_oldSize) {
            m_growth.Add(bytes);
            m_size += bytes.size();
            return;
        }
        // Space left before the nearer of the block's end and the old end, so a block never mixes
        // overwritten bytes with growth.
        const uint64_t room = std::min(kHashBlock - m_blockFill, m_oldSize - m_size);
        const size_t take = static_cast<size_t>(std::min<uint64_t>(room, bytes.size()));
        m_block.Add(bytes.substr(0, take));
        m_blockFill += take;
        m_size += take;
        bytes.remove_prefix(take);
        // The last block also closes at the old end, even when short, because the bytes after it
        // go to the growth hash.
        if (m_blockFill == kHashBlock || m_size == m_oldSize) {
            m_prefix.push_back(m_block.Value());
            m_block = Hash();
            m_blockFill = 0;
        }
    }
}

std::vector<uint64_t> NewBytes::PrefixHashes() const
{
    std::vector<uint64_t> hashes = m_prefix;
    // A block is still open only when the new bytes stop before the old end. It is added to the
    // copy, so more bytes may still follow in Add.
    if (m_blockFill > 0)
        hashes.push_back(m_block.Value());
    return hashes;
}

std::string Folder()
{
    return RecoveryFolder();
}

// newBytes must already have been fed the complete new content, and fd must still hold the old,
// since both go into the header. No byte of fd may be overwritten until this returns 0.
int Journal::Begin(const std::string& path, int fd, const struct stat& fileStat, const NewBytes& newBytes)
{
    errno = 0;
    const std::string folder = Folder();
    if (folder.empty())
        return errno != 0 ? errno : EACCES;
    // The name comes from device and inode, so a file has one journal name however it is reached.
    // At most 47 characters and the NUL are needed.
    char name[96];
    std::snprintf(name, sizeof name, "%s%" PRIx64 "-%" PRIx64 "%s", kPrefix, static_cast<uint64_t>(fileStat.st_dev),
                  static_cast<uint64_t>(fileStat.st_ino), kSuffix);
    std::string journalPath = folder + name;

    Description d;
    d.path = path;
    d.device = static_cast<uint64_t>(fileStat.st_dev);
    d.inode = static_cast<uint64_t>(fileStat.st_ino);
    d.oldSize = static_cast<uint64_t>(fileStat.st_size);
    d.newSize = newBytes.Size();
    d.prefixHashes = newBytes.PrefixHashes();
    d.growthHash = newBytes.GrowthHash();
    // Only a shrinking write has an old tail. Its bytes are not saved, because they stay in the
    // file until the truncation; the hash lets Replay recognise them.
    if (d.oldSize > d.newSize) {
        Hash tail;
        if (!HashRange(fd, d.newSize, d.oldSize - d.newSize, tail))
            return errno ? errno : EIO;
        d.oldTailHash = tail.Value();
    }

    // Everything that needs memory is had before the journal exists, so that nothing can
    // leave one behind half made.
    const std::string header = Encode(d);
    std::vector<char> chunk(kChunk);
    const int journalFd = ::open(journalPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (journalFd < 0)
        return errno;
    // Runs over the header and old bytes in the order they are written, as Decode recomputes it
    // from the file.
    Hash whole;
    whole.Add(header);
    int osError = WriteAll(journalFd, header.data(), header.size());
    for (uint64_t done = 0; osError == 0 && done < d.Overwritten();) {
        const size_t take = static_cast<size_t>(std::min<uint64_t>(d.Overwritten() - done, kChunk));
        if (!ReadAllAt(fd, chunk.data(), take, static_cast<off_t>(done))) {
            osError = errno ? errno : EIO;
            break;
        }
        whole.Add(std::string_view(chunk.data(), take));
        osError = WriteAll(journalFd, chunk.data(), take);
        done += take;
    }
    if (osError == 0) {
        const uint64_t sum = whole.Value();
        osError = WriteAll(journalFd, reinterpret_cast<const char*>(&sum), sizeof sum);
    }
    // The old bytes must be on disk before the caller overwrites them, or a crash could lose both
    // copies.
    if (osError == 0 && ::fsync(journalFd) != 0)
        osError = errno;
    if (::close(journalFd) != 0 && osError == 0 && errno != EINTR)
        osError = errno;
    if (osError == 0) {
        // The journal's name is only durable once its folder is synced.
        const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folderFd < 0 || (::fsync(folderFd) != 0 && errno != EINVAL))
            osError = errno;
        if (folderFd >= 0)
            ::close(folderFd);
    }
    if (osError != 0) {
        ::unlink(journalPath.c_str());
        return osError;
    }
    // Set only on success, so IsActive is true only for a journal that is whole and synced.
    m_path = std::move(journalPath);
    return 0;
}

// Call it only after the new content is synced, since the old bytes are gone afterwards. Does
// nothing when no journal is active.
void Journal::End()
{
    if (!m_path.empty())
        ::unlink(m_path.c_str());
    m_path.clear();
}

// Reads the journal back from disk and checks it like Replay, but without comparing the file's
// state. Without an active journal it returns 0 and leaves fd alone.
int Journal::RollBack(int fd)
{
    if (m_path.empty())
        return 0;
    const int journalFd = ::open(m_path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (journalFd < 0) {
        const int osError = errno;
        m_path.clear();
        return osError;
    }
    int osError;
    try {
        const std::optional<Opened> opened = Decode(journalFd);
        osError = opened ? PutOldBytesBack(journalFd, *opened, fd) : EIO;
    } catch (const std::bad_alloc&) {
        // The journal stays, for the next start.
        osError = ENOMEM;
    }
    ::close(journalFd);
    // After a failure only the path is forgotten, so that a later End cannot remove the journal
    // the next start needs.
    if (osError == 0)
        End();
    else
        m_path.clear();
    return osError;
}

void Journal::Leave()
{
    m_path.clear();
}

// Returns one outcome for each journal found, in name order; a folder that is missing or cannot be
// opened gives an empty list.
std::vector<Outcome> ReplayJournals(const std::string& folderGiven)
{
    const std::string folder = folderGiven.empty() ? Folder() : folderGiven;
    std::vector<Outcome> outcomes;
    if (folder.empty())
        return outcomes;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return outcomes;
    // Names are collected first, so that no journal is removed while the folder is still being
    // read.
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        // The strict length test asks for at least one character between prefix and suffix.
        if (name.size() > std::strlen(kPrefix) + std::strlen(kSuffix) && name.starts_with(kPrefix) &&
            name.ends_with(kSuffix))
            names.emplace_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    const std::string slash = folder.back() == '/' ? "" : "/";
    for (const std::string& name : names) {
        const std::string path = folder + slash + name;
        const Outcome outcome = Replay(path);
        if (outcome != Outcome::Kept)
            ::unlink(path.c_str());
        outcomes.push_back(outcome);
    }
    return outcomes;
}

}  // namespace write_journal
