#pragma once
// The journal of an in-place write: before the first old byte of a file is overwritten, the
// old bytes that will be overwritten go to a journal file in the recovery folder, synced; it
// goes once the write is complete. A journal that a kill left behind puts the old bytes back
// at the next start, when the file still holds the half-written state it describes.

#include <cstdint>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace write_journal {

// The new bytes' hashes are kept per block of this size, so that a file stopped part way
// can be told from one changed by someone else.
constexpr uint64_t kHashBlock = 1024 * 1024;

// A 64-bit hash folded over bytes in order, a piece at a time.
class Hash {
public:
    void Add(std::string_view bytes);
    uint64_t Value() const { return m_state; }

private:
    uint64_t m_state = 14695981039346656037ull;
};

// What is known of the new bytes before the write: fed them in order, it counts them and
// hashes the part that overwrites old bytes, per block, and the part beyond the old end.
class NewBytes {
public:
    explicit NewBytes(uint64_t oldSize) : m_oldSize(oldSize) {}
    void Add(std::string_view bytes);

    uint64_t Size() const { return m_size; }
    // The hashes of the blocks of [0, min(old size, new size)).
    std::vector<uint64_t> PrefixHashes() const;
    // The hash of the bytes beyond the old end (none when the file does not grow).
    uint64_t GrowthHash() const { return m_growth.Value(); }

private:
    uint64_t m_oldSize;
    uint64_t m_size = 0;
    std::vector<uint64_t> m_prefix;
    Hash m_block;
    uint64_t m_blockFill = 0;
    Hash m_growth;
};

// One in-place write's journal, from Begin until End or RollBack.
class Journal {
public:
    Journal() = default;
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    // Writes and syncs the journal of the write of fd (the file at path, as fileStat shows
    // it) to the new bytes described; the old bytes are read from fd. 0 or the errno of the
    // failure, and then no journal is left.
    int Begin(const std::string& path, int fd, const struct stat& fileStat, const NewBytes& newBytes);
    bool IsActive() const { return !m_path.empty(); }
    // The write is complete and synced: the journal goes.
    void End();
    // The write failed part way: the old bytes go back into fd, its old size too, and the
    // journal goes. 0 or the errno of the failure, and then the journal stays for the next start.
    int RollBack(int fd);
    // Keeps the journal for the next start, as a kill would.
    void Leave();

    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// The folder of the journals (the recovery folder), "" when there is none.
std::string Folder();

// What the next start did with one journal.
enum class Outcome {
    Restored,       // the old bytes are back in the file
    Complete,       // the write had finished: only the journal went
    Unrelated,      // the file is not in a state the write left, or is gone: left alone
    Damaged,        // the journal was cut short while it was written, before any overwrite
    Kept,           // the file cannot be had now (another process holds it): tried again later
};

// Goes through the journals in folder (Folder() when empty); each is removed unless Kept.
std::vector<Outcome> ReplayJournals(const std::string& folder = {});

}  // namespace write_journal
